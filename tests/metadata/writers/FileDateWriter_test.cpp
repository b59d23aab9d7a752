#include "support/FileDatesOnDisk.h"
#include "support/TestSupport.h"

#include "metadata/writers/FileDateWriter.h"
#include "platform/FilePath.h"
#include "platform/files/AppleDoubleBlob.h"
#include "platform/files/FileAttributes.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// 2009-02-13 23:31:30.123456789 UTC, a modification time with every nanosecond set.
constexpr FileTime oldModification{1234567890, 123456789};
const Date oldCreation = Date::fromUnixSeconds(1100000000); // 2004-11-09, as stored in the Mac attributes
const Date newCreation = Date::fromUnixSeconds(1300000000); // 2011-03-13
const Date newModification = Date::fromUnixSeconds(1400000000.5);

// file.txt with the old dates (the creation date only where asked).
QString fileWithOldDates(const TempDir &dir, bool withStoredCreationDate = true)
{
    return makeDatedFile(dir, QStringLiteral("file.txt"), withStoredCreationDate ? std::optional(oldCreation) : std::nullopt,
                         oldModification.seconds, std::uint32_t(oldModification.nanoseconds), "content\n");
}

struct timespec changeTime(const QString &path)
{
    struct stat st {};
    ::stat(nativePath(path).constData(), &st);
    return st.st_ctim;
}

bool sameTime(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The date ranges the tests rely on are those of ext4.
bool isOnExt4(const TempDir &dir)
{
    struct statfs fs {};
    return ::statfs(nativePath(dir.path()).constData(), &fs) == 0 && fs.f_type == EXT4_SUPER_MAGIC;
}

} // namespace

TEST(FileDateWriter, SetsWhatIsGivenAndKeepsTheOtherDateExactly)
{
    struct Row {
        const char *name;
        std::optional<Date> creation;
        std::optional<Date> modification;
        Date expectedCreation;
        std::optional<FileTime> expectedModification; // exact; absent: compare with `modification`
    };
    const std::vector<Row> rows{
        {"only a creation date", newCreation, std::nullopt, newCreation, oldModification},
        {"only a modification date", std::nullopt, newModification, oldCreation, std::nullopt},
        {"both dates", newCreation, newModification, newCreation, std::nullopt},
    };
    // Each row once as a caller that read nothing, once with what the caller read when it planned.
    for (const Row &row : rows) {
        for (const bool readBefore : {false, true}) {
            SCOPED_TRACE(row.name);
            SCOPED_TRACE(readBefore ? "attributes read before" : "nothing read before");
            TempDir dir;
            const QString path = fileWithOldDates(dir);
            const std::optional<FileAttributeSet> before = readBefore ? FileAttributes::read(path) : std::nullopt;
            EXPECT_TRUE(FileDateWriter::shared().setDates(path, row.creation, row.modification, nullptr,
                                                          before ? &*before : nullptr));

            const std::optional<FileAttributeSet> after = FileAttributes::read(path);
            ASSERT_TRUE(after);
            ASSERT_TRUE(after->creationDate);
            EXPECT_EQ(row.expectedCreation, after->creationDateValue().value());
            if (row.expectedModification) {
                EXPECT_EQ(*row.expectedModification, after->modificationDate);
            } else {
                EXPECT_NEAR(row.modification->unixSeconds(), after->modificationDateValue().unixSeconds(), 1e-6);
            }
        }
    }
}

// The attributes a caller read when it planned are what a lone modification date is checked against, as
// long as the item has not changed since; a changed item is read again.
TEST(FileDateWriter, AModificationDateIsCheckedAgainstTheAttributesReadBeforeWhileTheItemIsUnchanged)
{
    TempDir dir;
    const QString path = fileWithOldDates(dir, false); // no stored creation date to write back
    std::optional<FileAttributeSet> before = FileAttributes::read(path);
    ASSERT_TRUE(before);
    before->lockedInMacAttributes = true; // as if it had been locked when it was read
    QString error;
    EXPECT_FALSE(FileDateWriter::shared().setDates(path, std::nullopt, newModification, &error, &*before));
    EXPECT_TRUE(error.contains(QStringLiteral("locked"))) << error.toStdString();
    EXPECT_EQ(oldModification, FileAttributes::read(path)->modificationDate);

    // Any change moves the status change date (by the clock's tick): the item is then read afresh.
    const QByteArray name = nativePath(path);
    while (FileAttributes::read(path)->statusChangeDate == before->statusChangeDate)
        ASSERT_EQ(0, ::chmod(name.constData(), 0640));
    EXPECT_TRUE(FileDateWriter::shared().setDates(path, std::nullopt, newModification, &error, &*before))
        << error.toStdString();
    EXPECT_NEAR(newModification.unixSeconds(), FileAttributes::read(path)->modificationDateValue().unixSeconds(), 1e-6);
}

TEST(FileDateWriter, NothingGivenTouchesNothing)
{
    TempDir dir;
    const QString path = fileWithOldDates(dir);
    const struct timespec before = changeTime(path);
    EXPECT_TRUE(FileDateWriter::shared().setDates(path, std::nullopt, std::nullopt));
    EXPECT_TRUE(sameTime(before, changeTime(path)));
    EXPECT_TRUE(FileDateWriter::shared().setDates(dir.filePath(QStringLiteral("missing")), std::nullopt, std::nullopt));
}

TEST(FileDateWriter, AModificationDateDoesNotTurnAReportedCreationDateIntoAStoredOne)
{
    TempDir dir;
    const QString path = fileWithOldDates(dir, false);
    const std::optional<FileAttributeSet> before = FileAttributes::read(path);
    ASSERT_TRUE(before);
    EXPECT_TRUE(FileDateWriter::shared().setDates(path, std::nullopt, newModification));
    const std::optional<FileAttributeSet> after = FileAttributes::read(path);
    ASSERT_TRUE(after);
    EXPECT_EQ(MacAttributesState::absent, after->macAttributes);
    EXPECT_EQ(before->creationDateSource, after->creationDateSource);
}

TEST(FileDateWriter, ARefusedChangeLeavesTheFileAsItWas)
{
    struct Row {
        const char *name;
        std::optional<Date> creation;
        std::optional<Date> modification;
        bool lock;
    };
    const std::vector<Row> rows{
        // The Mac attributes hold creation dates from 1931 to 2068 only.
        {"a creation date before 1931", Date::fromUnixSeconds(-1500000000), newModification, false},
        {"a creation date after 2068", Date::fromUnixSeconds(3200000000.0), newModification, false},
        {"a locked file, both dates", newCreation, newModification, true},
        {"a locked file, modification only", std::nullopt, newModification, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const QString path = fileWithOldDates(dir);
        if (row.lock) {
            ASSERT_TRUE(FileAttributes::setLocked(path, true));
        }
        const std::optional<FileAttributeSet> before = FileAttributes::read(path);
        const struct timespec changedBefore = changeTime(path);

        EXPECT_FALSE(FileDateWriter::shared().setDates(path, row.creation, row.modification));

        const std::optional<FileAttributeSet> after = FileAttributes::read(path);
        ASSERT_TRUE(before && after);
        EXPECT_EQ(before->modificationDate, after->modificationDate);
        EXPECT_EQ(before->creationDateValue(), after->creationDateValue());
        EXPECT_TRUE(sameTime(changedBefore, changeTime(path))) << "something was written";
        if (row.lock)
            FileAttributes::setLocked(path, false);
    }
}

TEST(FileDateWriter, AMissingItemFails)
{
    TempDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing"));
    EXPECT_FALSE(FileDateWriter::shared().setDates(missing, newCreation, newModification));
    EXPECT_FALSE(FileDateWriter::shared().setDates(missing, newCreation, std::nullopt));
    EXPECT_FALSE(FileDateWriter::shared().setDates(missing, std::nullopt, newModification));
}

TEST(FileDateWriter, ANameWhoseBytesAreNotUtf8IsWritten)
{
    TempDir dir;
    const QByteArray name = nativePath(dir.path()) + "/\xff\xfe";
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const QString path = pathFromNative(name);

    ASSERT_TRUE(FileDateWriter::shared().setDates(path, newCreation, newModification));
    struct stat st {};
    ASSERT_EQ(0, ::lstat(name.constData(), &st));
    EXPECT_EQ(1400000000, st.st_mtim.tv_sec);
    EXPECT_EQ(500000000, st.st_mtim.tv_nsec);
    EXPECT_GT(::lgetxattr(name.constData(), AppleDoubleBlob::attributeName, nullptr, 0), 0);
    const std::optional<FileAttributeSet> attributes = FileAttributes::read(path);
    ASSERT_TRUE(attributes && attributes->creationDate);
    EXPECT_EQ(1300000000, attributes->creationDate->seconds);

    // Only the modification date given: the stored creation date is read back from the same name.
    ASSERT_TRUE(FileDateWriter::shared().setDates(path, std::nullopt, Date::fromUnixSeconds(1500000000)));
    ASSERT_EQ(0, ::lstat(name.constData(), &st));
    EXPECT_EQ(1500000000, st.st_mtim.tv_sec);
    const std::optional<FileAttributeSet> again = FileAttributes::read(path);
    ASSERT_TRUE(again && again->creationDate);
    EXPECT_EQ(1300000000, again->creationDate->seconds);
}

// ext4 takes a modification date after 2446 without complaint and stores 2446: the writer reads the date
// back and reports the file instead of answering that the date was set.
TEST(FileDateWriter, ADateTheFileSystemDidNotKeepIsAFailure)
{
    TempDir dir;
    const QString path = fileWithOldDates(dir, false);
    const FileTime year2600{19880899200, 0}; // 2600-01-01 00:00:00 UTC
    const struct timespec probe[2] = {{0, UTIME_OMIT}, {time_t(year2600.seconds), 0}};
    const QString probePath = dir.filePath(QStringLiteral("probe"));
    QFile(probePath).open(QIODevice::WriteOnly);
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, nativePath(probePath).constData(), probe, 0));
    if (FileAttributes::read(probePath)->modificationDate == year2600) {
        GTEST_SKIP() << "this file system keeps dates in 2600";
    }

    QString error;
    EXPECT_FALSE(FileDateWriter::shared().setDates(path, std::nullopt, year2600.toDate(), &error));
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("modification date"))) << error.toStdString();
    // A date the file system holds still succeeds, and one just written and read back is not refused.
    EXPECT_TRUE(FileDateWriter::shared().setDates(path, newCreation, newModification, &error)) << error.toStdString();
    EXPECT_TRUE(FileDateWriter::shared().setDates(path, Date::fromUnixSeconds(-2082844800), std::nullopt, &error))
        << error.toStdString();
    EXPECT_FALSE(FileAttributes::read(path)->creationDate);
}

// ext4 keeps modification dates from 1901-12-13 to 2446-05-10 (2038 with small inodes) and silently stores
// the nearest one it can; the Mac attributes keep creation dates from 1931 to 2068 only. A date outside is
// refused before anything is written: both dates, the stored creation date included, stay as they were.
TEST(FileDateWriter, ADateTheStoreCannotHoldIsRefusedBeforeWriting)
{
    TempDir dir;
    if (!isOnExt4(dir)) {
        GTEST_SKIP() << "the test folder " << dir.path().toStdString() << " is not on ext4";
    }

    const Date year1850 = Date::fromUnixSeconds(-3786825600.0); // 1850-01-01 00:00:00 UTC
    const Date year2500 = Date::fromUnixSeconds(16725225600.0); // 2500-01-01 00:00:00 UTC
    struct Row {
        const char *name;
        std::optional<Date> creation;
        std::optional<Date> modification;
        const char *reason;
    };
    const std::vector<Row> rows{
        {"modification date 1850", std::nullopt, year1850, "modification date"},
        {"modification date 2500", std::nullopt, year2500, "modification date"},
        {"modification date 2500 with a good creation date", newCreation, year2500, "modification date"},
        {"creation date 1850", year1850, std::nullopt, "creation date"},
        {"creation date 1850 with a good modification date", year1850, newModification, "creation date"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = fileWithOldDates(dir);
        const std::optional<FileAttributeSet> before = FileAttributes::read(path);
        const struct timespec changedBefore = changeTime(path);

        QString error;
        EXPECT_FALSE(FileDateWriter::shared().setDates(path, row.creation, row.modification, &error));
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromLatin1(row.reason))) << error.toStdString();

        const std::optional<FileAttributeSet> after = FileAttributes::read(path);
        ASSERT_TRUE(before && after);
        EXPECT_EQ(oldModification, after->modificationDate);
        EXPECT_EQ(CreationDateSource::macAttributes, after->creationDateSource);
        EXPECT_EQ(oldCreation, after->creationDateValue());
        EXPECT_TRUE(sameTime(changedBefore, changeTime(path))) << "something was written";
        ASSERT_TRUE(QFile::remove(path));
    }
    // Nothing of the check is left in the folder, and the removal of a creation date still works.
    const QString path = fileWithOldDates(dir);
    EXPECT_EQ(QStringList{QStringLiteral("file.txt")},
              QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    const Date removed = Date::fromUnixSeconds(double(FileAttributes::macEpochUnixSeconds));
    EXPECT_TRUE(FileDateWriter::shared().setDates(path, removed, removed));
    EXPECT_FALSE(FileAttributes::read(path)->creationDate);
    EXPECT_EQ(FileAttributes::macEpochUnixSeconds, FileAttributes::read(path)->modificationDate.seconds);
}

// Sets the modification date of the file given (Unix seconds) as the user given (when started as root), and
// prints the writer's error.
VARNELLE_CHILD_ENTRY(setModificationDateAsUser)
{
    const uid_t user = arguments.value(1).toUInt();
    if (::geteuid() == 0 && (::setgid(user) != 0 || ::setuid(user) != 0))
        return 3;
    QString error;
    const bool set = FileDateWriter::shared().setDates(arguments.value(0), std::nullopt,
                                                       Date::fromUnixSeconds(arguments.value(2).toDouble()), &error);
    std::fputs(qPrintable(error), stdout);
    return set ? 0 : 1;
}

// In a folder where the file system cannot be asked beforehand (this user may not write it), the date is
// written, read back, and found not kept: both old dates are put back.
TEST(FileDateWriter, ADateTheFileSystemDidNotKeepIsTakenBack)
{
    TempDir dir;
    if (!isOnExt4(dir)) {
        GTEST_SKIP() << "the test folder " << dir.path().toStdString() << " is not on ext4";
    }
    constexpr uid_t user = 1234;
    const QString folder = dir.filePath(QStringLiteral("closed"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QByteArray folderName = nativePath(folder);
    ASSERT_EQ(0, ::chmod(nativePath(dir.path()).constData(), 0755));

    for (const char *seconds : {"-3786825600", "16725225600"}) { // 1850-01-01, 2500-01-01
        SCOPED_TRACE(seconds);
        ASSERT_EQ(0, ::chmod(folderName.constData(), 0755));
        QFile::remove(folder + QStringLiteral("/file.txt"));
        ASSERT_TRUE(QFile::rename(fileWithOldDates(dir), folder + QStringLiteral("/file.txt")));
        const QString path = folder + QStringLiteral("/file.txt");
        if (::geteuid() == 0) {
            ASSERT_EQ(0, ::chown(nativePath(path).constData(), user, user));
        }
        ASSERT_EQ(0, ::chmod(folderName.constData(), 0555));

        QByteArray out;
        const int status = runProgram(testProgramPath(),
                                      childProgramArguments(QStringLiteral("setModificationDateAsUser"),
                                                            {path, QString::number(user), QString::fromLatin1(seconds)}),
                                      &out);
        EXPECT_EQ(1, status) << out.toStdString();
        EXPECT_TRUE(out.contains("it stored")) << out.toStdString();
        const std::optional<FileAttributeSet> after = FileAttributes::read(path);
        ASSERT_TRUE(after);
        EXPECT_EQ(oldModification, after->modificationDate);
        EXPECT_EQ(oldCreation, after->creationDateValue());
        EXPECT_EQ(QStringList{QStringLiteral("file.txt")},
                  QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
    ASSERT_EQ(0, ::chmod(folderName.constData(), 0755));
}
