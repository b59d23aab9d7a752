// The owner of a file they keep read-only, an ordinary user (root writes any file whatever its mode), has
// its Mac attributes written with write permission for the writes alone: when the change is taken back,
// because the file system did not keep the modification date, the attributes and the mode are as they were.
// An item whose set-group-id bit its owner's change of mode would clear is left as it is.

#include "FilesTestHelpers.h"
#include "support/TestSupport.h"

#include "platform/FilePath.h"
#include "platform/files/FileAttributes.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

constexpr std::int64_t unix2500 = 16725225600; // 2500-01-01 00:00:00 UTC

std::uint32_t permissionsOf(const QString &path)
{
    struct stat st {};
    return ::lstat(nativePath(path).constData(), &st) == 0 ? std::uint32_t(st.st_mode & 07777) : 0xFFFF;
}

} // namespace

// Whether the item can take a creation date, then the answer of setting its creation date to 2021 and its
// modification date to the Unix seconds given, each on a line.
VARNELLE_CHILD_ENTRY(setDatesOfReadOnlyFile)
{
    std::printf("%d\n", int(FileAttributes::canTakeCreationDate(arguments.value(0))));
    QString error;
    const bool set = FileAttributes::setDates(arguments.value(0), dateFromUnix(unix2021),
                                              FileTime{arguments.value(1).toLongLong(), 0}, &error);
    std::printf("%s\n", qPrintable(error));
    return set ? 0 : 1;
}

TEST(OwnerWriteAccess, AChangeTakenBackLeavesTheAttributesAndTheModeAsTheyWere)
{
    TempDir dir;
    const QString probe = dir.filePath(QStringLiteral("probe"));
    makeFile(probe, 1);
    if (FileAttributes::setModificationDate(probe, FileTime{unix2500, 0})) {
        GTEST_SKIP() << "the file system of " << dir.path().toStdString() << " keeps the year 2500";
    }
    // The user may not write the folder, so the file system cannot be asked beforehand with a scratch file
    // there: the date is written, read back and found not kept.
    const QString folder = dir.filePath(QStringLiteral("closed"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/file");
    makeFile(path, 4);
    QString error;
    ASSERT_TRUE(FileAttributes::setDates(path, dateFromUnix(unix2010), FileTime{unix2010, 0}, &error))
        << error.toStdString();
    const std::optional<QByteArray> blob = rawAttribute(path, blobName);
    giveToUnprivilegedUser(dir.path());
    ASSERT_EQ(0, ::chmod(nativePath(path).constData(), 0444));
    ASSERT_EQ(0, ::chmod(nativePath(folder).constData(), 0555));

    QByteArray out;
    const int status = runUnprivilegedChild(QStringLiteral("setDatesOfReadOnlyFile"), {path, QString::number(unix2500)}, &out);
    ASSERT_EQ(0, ::chmod(nativePath(folder).constData(), 0755));
    EXPECT_EQ(1, status) << out.toStdString();
    EXPECT_TRUE(out.startsWith("1\n")) << "the owner's read-only file can take a creation date: " << out.toStdString();
    EXPECT_TRUE(out.contains("it stored")) << out.toStdString();
    EXPECT_EQ(permissionsOf(path), 0444u);
    EXPECT_EQ(rawAttribute(path, blobName), blob);
    EXPECT_EQ(modificationTimeOf(path), (FileTime{unix2010, 0}));
}

// Sets the label of the item given; prints the error.
VARNELLE_CHILD_ENTRY(labelReadOnlyItem)
{
    QString error;
    const bool set = FileAttributes::setLabel(arguments.value(0), 2, &error);
    std::printf("%s\n", qPrintable(error));
    return set ? 0 : 1;
}

// A change of mode by a user outside the item's group would clear its set-group-id bit for good: such an
// item is not opened up, and the change is refused instead.
TEST(OwnerWriteAccess, AModeThatCouldNotBeGivenBackWholeIsNotChanged)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root makes an item whose group its owner is not in";
    }
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("shared"));
    makeFile(path, 4);
    giveToUnprivilegedUser(dir.path());
    ASSERT_EQ(0, ::chown(nativePath(path).constData(), 65534, 0));
    ASSERT_EQ(0, ::chmod(nativePath(path).constData(), 02444));

    QByteArray out;
    EXPECT_EQ(1, runUnprivilegedChild(QStringLiteral("labelReadOnlyItem"), {path}, &out)) << out.toStdString();
    EXPECT_TRUE(out.contains("Permission denied")) << out.toStdString();
    EXPECT_EQ(permissionsOf(path), 02444u);
    EXPECT_FALSE(rawAttribute(path, blobName));
}
