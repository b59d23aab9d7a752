/*
 * Takes a snapshot of a file's or folder's metadata, destroys that metadata, restores it from the
 * snapshot and compares the result with what was there before. Access lists are set and read with
 * the setfacl and getfacl programs, so the expected values do not come from the code being tested.
 * The order in each test matters: metadata is set up first, then recorded, and only then lost.
 * Restoring returns a list of what could not be put back, and an empty list means success.
 */
#include "FilesTestHelpers.h"
#include "support/TestSupport.h"

#include "platform/FilePath.h"
#include "platform/files/AttributeSnapshot.h"
#include "platform/files/FileAttributes.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// Returns an access list as getfacl prints it. Leaving out the header drops the file name and
// owner, so that only the list itself is compared, and numeric ids avoid a lookup of accounts that
// need not exist. An empty result for the default list means the folder has none. If the program
// fails, the test is marked as failed and the text is empty.
QByteArray aclText(const QString &path, bool defaults = false)
{
    QList<QByteArray> command{"getfacl", "--omit-header", "--numeric"};
    if (defaults)
        command << "--default";
    command << "--" << nativePath(path);
    const std::optional<QByteArray> out = runWithBytes(command);
    EXPECT_TRUE(out);
    return out.value_or(QByteArray());
}

// Merges entries into the access list, or into the default list of a folder when asked. The path
// is passed as raw bytes, since a name that is not valid UTF-8 would not survive conversion to
// text. Callers must check the result, because nothing is reported here.
bool setAcl(const QString &path, const QString &aclText, bool defaults = false)
{
    QList<QByteArray> command{"setfacl"};
    if (defaults)
        command << "-d";
    command << "-m" << aclText.toUtf8() << "--" << nativePath(path);
    return runWithBytes(command).has_value();
}

// Uses lstat so that a symbolic link is described itself and not its target.
struct stat lstatOf(const QString &path)
{
    struct stat st {};
    ::lstat(nativePath(path).constData(), &st);
    return st;
}

// Replaces the file by a new one with the same name, as a rewrite renamed over the original does.
void rewrite(const QString &path)
{
    // The temporary name is in the same folder, which keeps the rename within one file system. The
    // new file has its own inode and so starts without the old one's extended attributes, access
    // list or mode. A failed assertion leaves only this helper, not the test that called it.
    const QString temporary = path + QStringLiteral(".tmp");
    ASSERT_TRUE(writeFile(temporary, "rewritten"));
    ASSERT_EQ(::rename(nativePath(temporary).constData(), nativePath(path).constData()), 0);
}

} // namespace

TEST(AttributeSnapshot, RestoresEverythingARewriteLoses)
{
    TempDir dir;
    // Names that break careless handling: one that starts with a dash like an option, one with a
    // line break, and one with a byte that is not valid UTF-8.
    const QString names[] = {
        QStringLiteral("photo.jpg"),
        QStringLiteral("-dash and space.jpg"),
        QStringLiteral("new\nline.jpg"),
        pathFromNative("bytes-\xff.jpg"),
    };
    // Giving a file to another owner needs privileges, so that part runs only as root. Otherwise
    // owner and group are still compared, but they are simply those of the user running the test.
    const bool root = ::geteuid() == 0;
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString path = dir.filePath(name);
        ASSERT_TRUE(writeFile(path, "data"));
        ASSERT_TRUE(FileAttributes::setHFSCodes(path, 0x4A504547, 0x38424946));
        ASSERT_TRUE(FileAttributes::setCreationDate(path, dateFromUnix(1614953109)));
        ASSERT_TRUE(setRawAttribute(path, "user.xdg.origin.url", "https://example.org/a.jpg"));
        // The length is given because the value starts with a NUL, at which a plain C string would
        // end. The empty attribute below covers the opposite case: it must come back as present
        // and empty, not as missing.
        ASSERT_TRUE(setRawAttribute(path, "user.binary", QByteArray("\x00\x01\xff", 3)));
        ASSERT_TRUE(setRawAttribute(path, "user.empty", QByteArray()));
        ASSERT_EQ(::chmod(nativePath(path).constData(), 04751), 0);
        ASSERT_TRUE(setAcl(path, QStringLiteral("u:12345:rw,g:54321:r")));
        if (root) {
            ASSERT_EQ(::lchown(nativePath(path).constData(), 65534, 65533), 0);
        }
        // The nanosecond digits are filled to the last place, so a restore that rounds to seconds
        // or microseconds is noticed. The times are set after the write, which would otherwise
        // replace the modification time.
        const FileTime atime{1300000000, 111111111};
        const FileTime mtime{1400000000, 987654321};
        ASSERT_TRUE(setTimes(path, atime, mtime));
        // The mode is read back because it need not be 04751 any more. setfacl puts the mask into
        // the group bits: r-x of the group, rw for the user entry and r for the group entry make
        // rwx, so 04751 becomes 04771. On Linux a change of owner also clears the set-user-ID bit
        // of an executable file.
        const struct stat before = lstatOf(path);
        const QByteArray aclBefore = aclText(path);
        const QByteArray blobBefore = *rawAttribute(path, "user.org.netatalk.Metadata");
        // The creation date also went into Samba's DOS attributes, which SMB clients are served from.
        const QByteArray dosBefore = rawAttribute(path, "user.DOSATTRIB").value_or(QByteArray());
        ASSERT_FALSE(dosBefore.isEmpty());

        QString error;
        const auto snapshot = AttributeSnapshot::take(path, &error);
        ASSERT_TRUE(snapshot) << error.toStdString();
        // The five are the three set by hand, the Netatalk metadata and the DOS attributes. The
        // access list is kept in a field of its own and is not counted here.
        EXPECT_EQ(snapshot->extendedAttributes.size(), 5u);

        rewrite(path);
        // Makes sure the rewrite really lost something. Without this, a restore that does nothing
        // could pass.
        EXPECT_FALSE(rawAttribute(path, "user.xdg.origin.url").has_value());

        const QStringList lost = snapshot->restore(path);
        EXPECT_TRUE(lost.isEmpty()) << lost.join(QLatin1Char('\n')).toStdString();
        const struct stat after = lstatOf(path);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(aclText(path), aclBefore);
        EXPECT_EQ(rawAttribute(path, "user.xdg.origin.url"), QByteArray("https://example.org/a.jpg"));
        EXPECT_EQ(rawAttribute(path, "user.binary"), QByteArray("\x00\x01\xff", 3));
        // The left side is an optional, so a missing attribute does not compare equal to an empty
        // value.
        EXPECT_EQ(rawAttribute(path, "user.empty"), QByteArray());
        EXPECT_EQ(rawAttribute(path, "user.org.netatalk.Metadata"), blobBefore);
        EXPECT_EQ(rawAttribute(path, "user.DOSATTRIB"), dosBefore);
        EXPECT_EQ(accessTimeOf(path), atime);
        EXPECT_EQ(modificationTimeOf(path), mtime);
        const auto attributes = FileAttributes::read(path);
        ASSERT_TRUE(attributes);
        EXPECT_EQ(attributes->hfsCreatorCode, 0x38424946u);
        EXPECT_EQ(attributes->creationDate->seconds, 1614953109);
    }
    // Looks the file up by its raw bytes, without the path conversion used above. A conversion
    // that was wrong in the same way in both directions would otherwise go unnoticed.
    struct stat st {};
    EXPECT_EQ(0, ::lstat((nativePath(dir.path()) + "/bytes-\xff.jpg").constData(), &st));
}

TEST(AttributeSnapshot, RestoresTheAccessListsOfAFolder)
{
    TempDir dir;
    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkdir(folder));
    // A folder can have two lists: one for access to itself and a default one that new items in it
    // inherit. They get different users here, so mixing them up would show.
    ASSERT_TRUE(setAcl(folder, QStringLiteral("u:12345:rwx")));
    ASSERT_TRUE(setAcl(folder, QStringLiteral("u:23456:rx"), true));
    const QByteArray access = aclText(folder);
    const QByteArray defaults = aclText(folder, true);
    ASSERT_FALSE(defaults.isEmpty());
    const auto snapshot = AttributeSnapshot::take(folder);
    ASSERT_TRUE(snapshot);
    EXPECT_FALSE(snapshot->defaultAcl.isEmpty());

    // Removes both lists at once. The check after it ensures that the default list found later
    // came from the restore.
    ASSERT_EQ(runProgram(QStringLiteral("setfacl"), {QStringLiteral("-b"), QStringLiteral("--"), folder}), 0);
    ASSERT_TRUE(aclText(folder, true).isEmpty());
    EXPECT_TRUE(snapshot->restore(folder).isEmpty());
    EXPECT_EQ(aclText(folder), access);
    EXPECT_EQ(aclText(folder, true), defaults);

    // A folder that had no default list loses one added since.
    const QString plain = dir.filePath(QStringLiteral("plain"));
    ASSERT_TRUE(QDir().mkdir(plain));
    // The snapshot records that there was no default list. Restoring has to treat that as a state
    // to bring back, by removing the list, and not as nothing to do.
    const auto plainSnapshot = AttributeSnapshot::take(plain);
    ASSERT_TRUE(plainSnapshot);
    ASSERT_TRUE(setAcl(plain, QStringLiteral("u:23456:rx"), true));
    EXPECT_TRUE(plainSnapshot->restore(plain).isEmpty());
    EXPECT_TRUE(aclText(plain, true).isEmpty());
}

TEST(AttributeSnapshot, ReportsWhatCouldNotBePutBack)
{
    TempDir dir;
    const QString source = dir.filePath(QStringLiteral("source.jpg"));
    ASSERT_TRUE(writeFile(source, "data"));
    ASSERT_TRUE(setRawAttribute(source, "user.xdg.referrer.url", "https://example.org/"));
    const auto snapshot = AttributeSnapshot::take(source);
    ASSERT_TRUE(snapshot);

    // A symbolic link cannot hold user extended attributes: the restore names the one it lost.
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(source, link));
    const QStringList lost = snapshot->restore(link);
    ASSERT_EQ(lost.size(), 1) << lost.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lost.first().startsWith(QLatin1String("extended attribute user.xdg.referrer.url: ")))
        << lost.first().toStdString();
    // A failed attribute does not end the restore: the time is still set, and on the link itself,
    // not on the file it points to.
    EXPECT_EQ(modificationTimeOf(link), snapshot->modificationTime);

    // When the item is gone, the result is one line about the item and not a line for each piece
    // of metadata that could not be written.
    const QStringList missing = snapshot->restore(dir.filePath(QStringLiteral("gone")));
    ASSERT_EQ(missing.size(), 1);
    EXPECT_TRUE(missing.first().startsWith(QLatin1String("the item: ")));

    QString error;
    EXPECT_FALSE(AttributeSnapshot::take(dir.filePath(QStringLiteral("gone")), &error));
    EXPECT_TRUE(error.contains(QLatin1String("gone")));
}

// Two snapshots of an unchanged file are equal, whatever the memory they were taken in held before: the
// access list's stored form has gaps, which must not carry leftover bytes into the comparison.
TEST(AttributeSnapshot, TwoSnapshotsOfTheSameFileAreEqual)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(writeFile(path, "data"));
    ASSERT_TRUE(setAcl(path, QStringLiteral("u:4321:rw,g:8765:r")));
    std::vector<std::optional<AttributeSnapshot>> snapshots;
    // Three different fill patterns, so leftover bytes in the gaps would differ from one snapshot
    // to the next. The memory has to be filled and released directly before each snapshot, or the
    // new buffer would be less likely to land in it. Comparing the first with the second and the
    // second with the third covers the three.
    for (const char fill : {'\xaa', '\x55', '\x0f'}) {
        // Memory of the size the stored form takes, filled and given back, so a new buffer may reuse it.
        for (int size = 16; size <= 512; size += 4)
            QByteArray(size, fill).detach();
        snapshots.push_back(AttributeSnapshot::take(path));
        ASSERT_TRUE(snapshots.back());
    }
    EXPECT_EQ(snapshots[0]->accessAcl, snapshots[1]->accessAcl);
    EXPECT_EQ(snapshots[1]->accessAcl, snapshots[2]->accessAcl);
}
