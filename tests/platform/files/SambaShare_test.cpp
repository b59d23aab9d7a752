// Against a real Samba serving a temporary folder to SMB clients the way Linux file servers serve Macs:
// what Varnelle sets is what a Mac is served, and what a Mac sets over SMB is what Varnelle reads.
#include "FilesTestHelpers.h"
#include "SambaServer.h"
#include "support/TestSupport.h"

#include "platform/FilePath.h"
#include "platform/files/AppleDoubleBlob.h"
#include "platform/files/DosAttributes.h"
#include "platform/files/FileAttributes.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>

#include <unistd.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

const char *const smbCreate2010 = "Sat Jan  2 03:04:05 2010 UTC";

// The AFP_AfpInfo stream a Mac reads and writes: "AFP\0", version 1.0, a reserved word, the backup date
// ("not set"), the 32 bytes of Finder information, then 12 bytes of ProDOS information and padding.
QByteArray afpInfoStream(const QByteArray &finderInfo)
{
    QByteArray out = QByteArray::fromHex("41465000" "00000100" "00000000" "80000000");
    out += finderInfo.leftJustified(32, '\0', true);
    out += QByteArray(12, '\0');
    return out;
}

// One line of smbclient's "allinfo" answer, without its label: "create_time:    Sat Jan  2 ...".
QString allinfoValue(const QByteArray &answer, const QString &label)
{
    const QRegularExpression line(QStringLiteral("^%1:\\s*(.*)$").arg(QRegularExpression::escape(label)),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromLocal8Bit(answer));
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

} // namespace

class SambaShareTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        share = dir.filePath(QStringLiteral("share"));
        ASSERT_TRUE(QDir().mkpath(share));
        server = std::make_unique<SambaServer>(dir.filePath(QStringLiteral("samba")), share);
        if (!server->isRunning()) {
            // As root (as CI runs) smbd must run; elsewhere it may lack what it needs to switch users.
            if (::geteuid() != 0 || server->problem().contains(QStringLiteral("not installed"))) {
                GTEST_SKIP() << "smbd cannot run here: " << server->problem().toStdString();
            }
            FAIL() << server->problem().toStdString();
        }
    }

    QString shared(const QString &name) const { return share + QLatin1Char('/') + name; }

    QByteArray smb(const QStringList &commands)
    {
        QString error;
        const std::optional<QByteArray> answer = server->client(commands, &error);
        EXPECT_TRUE(answer) << error.toStdString();
        return answer.value_or(QByteArray());
    }

    // The AFP_AfpInfo stream of a shared file as a Mac reads it.
    QByteArray afpStream(const QString &name)
    {
        const QString local = dir.filePath(name + QStringLiteral(".afpinfo"));
        smb({QStringLiteral("get \"%1:AFP_AfpInfo\" \"%2\"").arg(name, local)});
        return fileBytes(local);
    }

    TempDir dir;
    QString share;
    std::unique_ptr<SambaServer> server;
};

// Pins the version Samba writes for a new file, and checks that a value Varnelle makes has its shape.
TEST_F(SambaShareTest, DosAttributesOfANewFileAreWhatVarnelleWrites)
{
    const QString local = dir.filePath(QStringLiteral("upload.txt"));
    ASSERT_TRUE(writeFile(local, "uploaded"));
    smb({QStringLiteral("put \"%1\" made-by-samba.txt").arg(local)});
    const QString bySamba = shared(QStringLiteral("made-by-samba.txt"));
    const QByteArray fixture = rawAttribute(bySamba, DosAttributes::attributeName).value_or(QByteArray());
    RecordProperty("SambaNewFileDosAttrib", fixture.toHex().toStdString());
    QString problem;
    const std::optional<DosAttributes> samba = DosAttributes::parse(fixture, &problem);
    ASSERT_TRUE(samba) << problem.toStdString() << " in " << fixture.toHex().toStdString();
    EXPECT_EQ(samba->version(), DosAttributes::newValueVersion);
    EXPECT_EQ(samba->validFlags(), DosAttributes::attributesValid | DosAttributes::createTimeValid);
    EXPECT_EQ(samba->attributes(), 0x20u); // archive
    const FileTime birth = birthTimeOf(bySamba).value_or(FileTime{});
    EXPECT_EQ(samba->createTime(), (FileTime{birth.seconds, birth.nanoseconds / 100 * 100}));
    EXPECT_EQ(samba->bytes(), fixture);

    const QString byVarnelle = shared(QStringLiteral("made-by-varnelle.txt"));
    ASSERT_TRUE(writeFile(byVarnelle, "data"));
    ASSERT_TRUE(FileAttributes::setCreationDate(byVarnelle, dateFromUnix(unix2010)));
    const std::optional<DosAttributes> ours =
        DosAttributes::parse(rawAttribute(byVarnelle, DosAttributes::attributeName).value_or(QByteArray()));
    ASSERT_TRUE(ours);
    EXPECT_EQ(ours->version(), samba->version());
    EXPECT_EQ(ours->validFlags(), samba->validFlags());
    EXPECT_EQ(ours->bytes().size(), fixture.size());
}

TEST_F(SambaShareTest, WhatVarnelleSetsIsWhatTheMacIsServed)
{
    const QString locked = shared(QStringLiteral("photo.jpg"));
    const QString open = shared(QStringLiteral("notes.txt"));
    ASSERT_TRUE(writeFile(locked, "data"));
    ASSERT_TRUE(writeFile(open, "data"));
    for (const QString &path : {locked, open}) {
        QString error;
        MacAttributeChanges changes;
        changes.creationDate = dateFromUnix(unix2010);
        changes.hfsTypeCode = 0x4A504547;    // JPEG
        changes.hfsCreatorCode = 0x38424946; // 8BIF
        changes.label = 5;
        changes.extensionHidden = true;
        changes.invisible = true;
        ASSERT_TRUE(FileAttributes::apply(path, changes, &error)) << error.toStdString();
    }
    ASSERT_TRUE(FileAttributes::setLocked(locked, true));

    const QByteArray info = smb({QStringLiteral("allinfo photo.jpg"), QStringLiteral("allinfo notes.txt")});
    const qsizetype second = info.indexOf("altname: notes.txt");
    ASSERT_GT(second, 0) << info.toStdString();
    const QByteArray lockedInfo = info.left(second);
    const QByteArray openInfo = info.mid(second);
    EXPECT_EQ(allinfoValue(lockedInfo, QStringLiteral("create_time")), QLatin1String(smbCreate2010));
    EXPECT_EQ(allinfoValue(openInfo, QStringLiteral("create_time")), QLatin1String(smbCreate2010));
    EXPECT_TRUE(allinfoValue(lockedInfo, QStringLiteral("attributes")).startsWith(QLatin1Char('R')))
        << lockedInfo.toStdString();
    EXPECT_FALSE(allinfoValue(openInfo, QStringLiteral("attributes")).contains(QLatin1Char('R')))
        << openInfo.toStdString();

    const QByteArray stream = afpStream(QStringLiteral("photo.jpg"));
    ASSERT_EQ(stream.size(), 60) << stream.toHex().toStdString();
    EXPECT_EQ(stream.mid(16, 4), QByteArray("JPEG"));
    EXPECT_EQ(stream.mid(20, 4), QByteArray("8BIF"));
    EXPECT_EQ(qFromBigEndian<quint16>(stream.constData() + 24), 0x4000 | 0x0010 | (5 << 1));
}

TEST_F(SambaShareTest, WhatTheMacSetsOverSmbIsWhatVarnelleReads)
{
    const QString path = shared(QStringLiteral("from a mac.txt"));
    ASSERT_TRUE(writeFile(path, "data"));
    smb({QStringLiteral("utimes \"from a mac.txt\" 2010:01:02-03:04:05 -1 -1 -1"),
         QStringLiteral("setmode \"from a mac.txt\" +r")});

    FileAttributeSet a = FileAttributes::read(path).value_or(FileAttributeSet{});
    EXPECT_EQ(a.creationDate, (FileTime{unix2010, 0}));
    EXPECT_EQ(a.creationDateSource, CreationDateSource::dosAttributes);
    EXPECT_TRUE(a.immutable);
    EXPECT_TRUE(a.lockedInDosAttributes);
    QString error;
    EXPECT_FALSE(FileAttributes::setLabel(path, 2, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("locked"))) << error.toStdString();

    // Unlocked in Varnelle, it is no longer read-only over SMB, and keeps its creation date.
    ASSERT_TRUE(FileAttributes::setLocked(path, false, &error)) << error.toStdString();
    const QByteArray info = smb({QStringLiteral("allinfo \"from a mac.txt\"")});
    EXPECT_FALSE(allinfoValue(info, QStringLiteral("attributes")).contains(QLatin1Char('R'))) << info.toStdString();
    EXPECT_EQ(allinfoValue(info, QStringLiteral("create_time")), QLatin1String(smbCreate2010));
}

// A Mac that clears the Finder information (or deletes the AFP_AfpInfo stream, which smbclient cannot do)
// makes Samba delete the whole blob, creation date included; the date Varnelle also wrote into the DOS
// attributes remains.
TEST_F(SambaShareTest, CreationDateSurvivesAMacClearingTheFinderInformation)
{
    const QString zeros = dir.filePath(QStringLiteral("zero-afpinfo"));
    ASSERT_TRUE(writeFile(zeros, afpInfoStream(QByteArray())));
    const QString path = shared(QStringLiteral("cleared.txt"));
    ASSERT_TRUE(writeFile(path, "data"));
    QString error;
    ASSERT_TRUE(FileAttributes::setCreationDate(path, dateFromUnix(unix2010), &error)) << error.toStdString();
    ASSERT_TRUE(FileAttributes::setHFSCodes(path, 0x54455854, 0x74747874, &error)) << error.toStdString();
    ASSERT_EQ(afpStream(QStringLiteral("cleared.txt")).mid(16, 4), QByteArray("TEXT"));

    smb({QStringLiteral("put \"%1\" \"cleared.txt:AFP_AfpInfo\"").arg(zeros)});
    EXPECT_FALSE(rawAttribute(path, AppleDoubleBlob::attributeName)) << "Samba kept the blob";
    const FileAttributeSet a = FileAttributes::read(path).value_or(FileAttributeSet{});
    EXPECT_EQ(a.creationDate, (FileTime{unix2010, 0}));
    EXPECT_EQ(a.creationDateSource, CreationDateSource::dosAttributes);
    const QByteArray info = smb({QStringLiteral("allinfo cleared.txt")});
    EXPECT_EQ(allinfoValue(info, QStringLiteral("create_time")), QLatin1String(smbCreate2010));
}
