/*
 * Drives FileAttributes on real files, folders and links and checks each change from two sides,
 * through the decoded read and through the raw blob bytes or the file's own times. Most tests are
 * tables whose rows get a fresh file, put it into a known state with raw attributes and times,
 * call one setter and compare. Where one file serves several steps, the expected bytes are worked
 * out from the first state, so leftovers of an earlier step show. Two rules run through the tests:
 * a change touches only its own bytes of a blob, and a refused change leaves both blob and
 * modification date as they were.
 */
#include "FilesTestHelpers.h"
#include "support/TestSupport.h"

#include "platform/FilePath.h"
#include "platform/files/AppleDoubleBlob.h"
#include "platform/files/FileAttributes.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <sys/xattr.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {


// Unix seconds of a few dates that matter.
constexpr std::int64_t unix1904 = -2082844800;          // 1904-01-01 00:00:00
// The blob's 32-bit seconds count from 2000-01-01, and the lowest value is taken as the mark for
// no date. The first date that fits is therefore one second later: 946684800 - 2147483647 =
// -1200798847.
constexpr std::int64_t earliest = -1200798847;          // 1931-12-13 20:45:53
// The highest 32-bit value is an ordinary date: 946684800 + 2147483647 = 3094168447.
constexpr std::int64_t latest = 3094168447;             // 2068-01-19 03:14:07

} // namespace

// Adds nothing to FolderTest; the name of its own lets a test filter pick these tests apart from
// the DOS ones.
class FileAttributesTest : public test::FolderTest {};

// Each row starts without a blob, so what check sees was put there by that one setter, and what it
// did not set must read as its default.
TEST_F(FileAttributesTest, MacAttributesRoundTripThroughTheBlob)
{
    struct Row {
        const char *name;
        std::function<bool(const QString &, QString *)> set;
        std::function<void(const FileAttributeSet &)> check;
    };
    const Row rows[] = {
        {"type and creator", [](auto &p, auto *e) { return FileAttributes::setHFSCodes(p, 0x4A504547, 0x38424946, e); },
         [](const FileAttributeSet &a) {
             EXPECT_EQ(a.hfsTypeCode, 0x4A504547u);
             EXPECT_EQ(a.hfsCreatorCode, 0x38424946u);
         }},
        {"creator only", [](auto &p, auto *e) { return FileAttributes::setHFSCodes(p, std::nullopt, 0x2D2D2D2D, e); },
         [](const FileAttributeSet &a) {
             // A type passed as nullopt is left alone, and in a blob made just now that means
             // zero.
             EXPECT_EQ(a.hfsTypeCode, 0u);
             EXPECT_EQ(a.hfsCreatorCode, 0x2D2D2D2Du);
         }},
        {"extension hidden", [](auto &p, auto *e) { return FileAttributes::setExtensionHidden(p, true, e); },
         [](const FileAttributeSet &a) {
             EXPECT_TRUE(a.extensionHidden);
             // The whole flag word is compared, so a stray second bit would fail too.
             EXPECT_EQ(a.finderFlags, 0x0010);
         }},
        {"invisible", [](auto &p, auto *e) { return FileAttributes::setInvisible(p, true, e); },
         [](const FileAttributeSet &a) {
             EXPECT_TRUE(a.invisible);
             EXPECT_EQ(a.finderFlags, 0x4000);
         }},
        {"locked", [](auto &p, auto *e) { return FileAttributes::setLocked(p, true, e); },
         [](const FileAttributeSet &a) {
             EXPECT_TRUE(a.immutable);
             EXPECT_TRUE(a.lockedInMacAttributes);
             // setLocked writes the lock into the blob and leaves the kernel's immutable flag
             // alone, which could be set only with a special capability.
             EXPECT_FALSE(a.immutableFlag);
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = makeFile(QString::fromLatin1(row.name));
        // Without this check a blob left from elsewhere could make the setter look as if it had
        // worked.
        EXPECT_EQ(readOrFail(path).macAttributes, MacAttributesState::absent);
        QString error;
        ASSERT_TRUE(row.set(path, &error)) << error.toStdString();
        const FileAttributeSet a = readOrFail(path);
        EXPECT_EQ(a.macAttributes, MacAttributesState::present);
        // A new blob has the same size whichever attribute it was made for: the full layout is
        // written at once, not just the entry that changed.
        EXPECT_EQ(rawAttribute(path, blobName).value_or(QByteArray()).size(), 402);
        row.check(a);
    }
}

// The label is held in bits 1 to 3 of the Finder flags, mask 0x000E. The eight labels are set in
// turn on one file, which also tests that old bits are cleared: going from label 1 to 2 must turn
// 0xFFF3 into 0xFFF5, while merely adding bits would give 0xFFF7.
TEST_F(FileAttributesTest, LabelChangesOnlyItsThreeBits)
{
    const QString path = makeFile();
    // Every other flag bit set by another program, and Finder info bytes beyond the flags.
    const QByteArray original = handMadeBlob({{AppleDoubleBlob::finderInfoId, finderInfo(1, 2, 0xFFF1), 0}});
    ASSERT_TRUE(setRawAttribute(path, blobName, original));
    for (int label = 0; label <= 7; ++label) {
        SCOPED_TRACE(label);
        QString error;
        ASSERT_TRUE(FileAttributes::setLabel(path, label, &error)) << error.toStdString();
        const FileAttributeSet a = readOrFail(path);
        EXPECT_EQ(a.label, label);
        // Label 5, for instance, is 5 << 1 = 0x0A and gives 0xFFFB; label 0 leaves 0xFFF1.
        EXPECT_EQ(a.finderFlags, 0xFFF1 | (label << 1));
        EXPECT_TRUE(a.extensionHidden);
        EXPECT_TRUE(a.invisible);
        QByteArray expected = original;
        // The flags are at offset 46: 26 bytes of header, 12 for the single entry's descriptor,
        // then 8 for type and creator. All other bytes are expected as in the original.
        expected.replace(26 + 12 + 8, 2, bigEndian16(std::uint16_t(0xFFF1 | (label << 1))));
        EXPECT_EQ(rawAttribute(path, blobName)->toHex(), expected.toHex());
    }
    QString error;
    // Three bits hold at most 7; a label of 8 would spill into the bit 0x0010 that hides the
    // extension, so it has to be refused.
    EXPECT_FALSE(FileAttributes::setLabel(path, 8, &error));
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
}

// The entries stand in an order of their own, with gaps of 1 and 4 bytes, a comment entry and 17
// bytes after the end. Reading must go by the entry table and not by fixed offsets.
TEST_F(FileAttributesTest, BlobOfAnotherProgramReadsCorrectly)
{
    const QString path = makeFile();
    const QByteArray blob =
        handMadeBlob({{AppleDoubleBlob::afpFileInfoId, afpInfo(0x0100), 1},
                      {AppleDoubleBlob::commentId, QByteArray("comment"), 0},
                      {AppleDoubleBlob::fileDatesId, fileDates(std::int32_t(unix2021 - 946684800), 7, 8, 9), 4},
                      {AppleDoubleBlob::finderInfoId, finderInfo(0x54455854, 0x52394D31, 0x000A | 0x0010), 0}},
                     QByteArray(17, 'x'));
    ASSERT_TRUE(setRawAttribute(path, blobName, blob));
    const FileAttributeSet a = readOrFail(path);
    EXPECT_EQ(a.macAttributes, MacAttributesState::present);
    EXPECT_EQ(a.hfsTypeCode, 0x54455854u);
    EXPECT_EQ(a.hfsCreatorCode, 0x52394D31u);
    // The flags are 0x001A. Bits 1 to 3 hold 0x0A, and 0x0A >> 1 is 5; the remaining 0x10 is the
    // hidden extension.
    EXPECT_EQ(a.label, 5);
    EXPECT_TRUE(a.extensionHidden);
    EXPECT_FALSE(a.invisible);
    EXPECT_TRUE(a.immutable); // delete-inhibit
    // The assertion comes before the access below because reading through an empty optional is
    // undefined.
    ASSERT_TRUE(a.creationDate);
    EXPECT_EQ(a.creationDate->seconds, unix2021);
    EXPECT_EQ(a.creationDateSource, CreationDateSource::macAttributes);
}

// Seconds are rounded down, not towards zero, before the range is checked: -86400.5 is stored as
// -86401. This decides the edge cases. Half a second before the earliest date falls on the mark
// for no date and is refused, while 0.9 after the latest date still comes down to it and is
// accepted.
TEST_F(FileAttributesTest, CreationDateStorage)
{
    // accepted and stored are separate because 1904 is accepted and yet stores no date.
    const struct {
        const char *name;
        double unixSeconds;
        bool accepted;
        std::optional<std::int64_t> stored; // nullopt: "not set"
    } rows[] = {
        {"ordinary", double(unix2021), true, unix2021},
        {"fraction rounded down", double(unix2021) + 0.75, true, unix2021},
        {"before 2000", -86400.5, true, -86401},
        {"earliest", double(earliest), true, earliest},
        {"just before earliest", double(earliest) - 0.5, false, {}},
        {"latest", double(latest) + 0.9, true, latest},
        {"just after latest", double(latest) + 1, false, {}},
        {"1920", -1577923200.0, false, {}},
        {"1904 is no date", double(unix1904), true, std::nullopt},
        {"1904 and a fraction is no date", double(unix1904) + 0.5, true, std::nullopt},
        // Only the zero removes the date: an older date is one the blob cannot hold.
        {"1850 cannot be stored", -3786825600.0, false, {}},
        {"a second before 1904 cannot be stored", double(unix1904) - 1, false, {}},
        {"distant past cannot be stored", Date::distantPast().unixSeconds(), false, {}},
        {"one second after 1904 cannot be stored", double(unix1904) + 1, false, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = makeFile(QString::fromLatin1(row.name));
        // Nanoseconds that are not zero show whether a refused call really left the time alone or
        // wrote it back in whole seconds.
        const FileTime mtime{1500000000, 123456789};
        ASSERT_TRUE(setTimes(path, mtime, mtime));
        const Date date = Date::fromUnixSeconds(row.unixSeconds);
        // The question asked beforehand must get the same answer as the attempt to store.
        EXPECT_EQ(FileAttributes::canStoreCreationDate(date), row.accepted);
        QString error;
        // Both dates at once: a creation date that cannot be stored stops the call before anything is written.
        const bool ok = FileAttributes::setDates(path, date, FileTime{1600000000, 5}, &error);
        EXPECT_EQ(ok, row.accepted) << error.toStdString();
        const FileAttributeSet a = readOrFail(path);
        // A refused creation date also holds back the modification date, though that one was fine
        // by itself. No blob may appear either.
        if (!row.accepted) {
            EXPECT_TRUE(error.contains(path)) << error.toStdString();
            EXPECT_FALSE(rawAttribute(path, blobName).has_value());
            EXPECT_EQ(a.modificationDate, mtime);
            continue;
        }
        EXPECT_EQ(a.modificationDate, (FileTime{1600000000, 5}));
        // The blob has no room for a fraction, so the date comes back with zero nanoseconds.
        if (row.stored) {
            ASSERT_TRUE(a.creationDate);
            EXPECT_EQ(a.creationDate->seconds, *row.stored);
            EXPECT_EQ(a.creationDate->nanoseconds, 0);
            EXPECT_EQ(a.creationDateSource, CreationDateSource::macAttributes);
        } else {
            // The blob now exists and says that no date is set. That is why the source is none and
            // not the birth time, which would stand in if there were no blob.
            EXPECT_FALSE(a.creationDate.has_value());
            EXPECT_EQ(a.creationDateSource, CreationDateSource::none);
        }
    }
}

// Without a blob the date shown comes from the file system. The first change of anything else
// makes a blob, and this must take that date over, or setting a label would alter the creation
// date the user sees.
TEST_F(FileAttributesTest, BirthTimeStandsInWithoutABlobAndIsKeptWhenOneIsMade)
{
    const QString path = makeFile();
    const FileTime mtime{1234567890, 42};
    const FileTime atime{1334567890, 7};
    ASSERT_TRUE(setTimes(path, atime, mtime));
    const std::optional<FileTime> birth = birthTimeOf(path);
    FileAttributeSet a = readOrFail(path);
    ASSERT_TRUE(a.creationDate);
    // Not every file system records a birth time. Where there is none, the modification date
    // stands in for it.
    if (birth) {
        EXPECT_EQ(a.creationDateSource, CreationDateSource::birthTime);
        EXPECT_EQ(*a.creationDate, *birth);
    } else {
        EXPECT_EQ(a.creationDateSource, CreationDateSource::modificationTime);
        EXPECT_EQ(*a.creationDate, mtime);
    }
    // Only the seconds are kept for comparison, because the blob drops the fraction.
    const std::int64_t before = a.creationDate->seconds;

    // A blob made for another change keeps the creation date and takes the other dates from the file.
    ASSERT_TRUE(FileAttributes::setLabel(path, 2));
    a = readOrFail(path);
    ASSERT_TRUE(a.creationDate);
    EXPECT_EQ(a.creationDateSource, CreationDateSource::macAttributes);
    EXPECT_EQ(a.creationDate->seconds, before);
    const auto blob = AppleDoubleBlob::parse(*rawAttribute(path, blobName));
    ASSERT_TRUE(blob);
    // The offset to the year 2000 applies here as well: 1234567890 - 946684800 = 287883090.
    EXPECT_EQ(blob->date(AppleDoubleBlob::DateKind::modification), std::int32_t(mtime.seconds - 946684800));
    EXPECT_EQ(blob->date(AppleDoubleBlob::DateKind::access), std::int32_t(atime.seconds - 946684800));
    // The file system has no backup date to copy, so that field stays marked as not set.
    EXPECT_FALSE(blob->date(AppleDoubleBlob::DateKind::backup));
    // Writing an extended attribute must not count as a modification of the file.
    EXPECT_EQ(a.modificationDate, mtime);
}

TEST_F(FileAttributesTest, ModificationDateKeepsNanosecondsAndLeavesTheRestAlone)
{
    const QString path = makeFile();
    const FileTime atime{1000000000, 999999999};
    // The access time sits one nanosecond below a full second, so any rounding on the way would
    // show in the checks below.
    ASSERT_TRUE(setTimes(path, atime, atime));
    ASSERT_TRUE(FileAttributes::setCreationDate(path, dateFromUnix(unix2021)));
    const QByteArray blobBefore = *rawAttribute(path, blobName);
    const std::optional<AppleDoubleBlob> parsed = AppleDoubleBlob::parse(blobBefore);
    ASSERT_TRUE(parsed && parsed->entry(AppleDoubleBlob::fileDatesId));
    // The dates entry begins with the 4 bytes of the creation date, and the modification date
    // follows. The offset is taken from the parsed table, so the test does not depend on where the
    // entry lies.
    const int modificationField = int(parsed->entry(AppleDoubleBlob::fileDatesId)->offset) + 4;
    // The blob's own modification date follows in whole seconds; a date it cannot hold is "not set".
    struct Row {
        FileTime time;
        std::int32_t blobSeconds;
    };
    // A fraction does not round the blob's date up: 1 and 999999999 nanoseconds both give
    // 753315200. The last date would need 3155760000, above the 32-bit limit of 2147483647, so the
    // blob gets the mark for no date while the file itself takes the date in full.
    const Row rows[] = {{{1700000000, 1}, 1700000000 - 946684800},
                        {{1700000000, 999999999}, 1700000000 - 946684800},
                        {{-1000, 500}, -1000 - 946684800},
                        {{4102444800, 0}, AppleDoubleBlob::dateNotSet}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.time.seconds);
        QString error;
        ASSERT_TRUE(FileAttributes::setModificationDate(path, row.time, &error)) << error.toStdString();
        EXPECT_EQ(modificationTimeOf(path), row.time);
        // Changing the modification date has to leave the access time as it was, to the
        // nanosecond.
        EXPECT_EQ(accessTimeOf(path), atime);
        // The expected bytes start from the first blob in each round, so the four bytes of the
        // modification date are the only ones that may differ after any number of changes.
        QByteArray expected = blobBefore;
        expected.replace(modificationField, 4, bigEndian32(std::uint32_t(row.blobSeconds)));
        EXPECT_EQ(*rawAttribute(path, blobName), expected);
    }
}

// A Mac served by netatalk shows the later of the blob's modification date and the file's: a date set
// earlier must reach the blob as well, with or without the read an action made first, and nothing else
// of another program's blob (its order, gaps, trailing bytes, other dates) changes.
TEST_F(FileAttributesTest, AnEarlierModificationDateReachesTheBlobOfAFileServer)
{
    const QByteArray blob =
        handMadeBlob({{AppleDoubleBlob::finderInfoId, finderInfo(0x54455854, 0x52394D31, 0), 3},
                      {AppleDoubleBlob::fileDatesId, fileDates(std::int32_t(unix2021 - 946684800),
                                                               std::int32_t(unix2021 - 946684800), 7, 9), 5}},
                     QByteArray(11, 'x'));
    const std::optional<AppleDoubleBlob> parsed = AppleDoubleBlob::parse(blob);
    ASSERT_TRUE(parsed);
    const int modificationField = int(parsed->entry(AppleDoubleBlob::fileDatesId)->offset) + 4;
    // The fraction of 0.7 seconds goes to the file; the blob keeps the whole second below it.
    const FileTime earlier{unix2010, 700000000};
    // The file is read in both rounds. What differs is whether the result is handed to setDates,
    // which must write the same bytes with it and without it.
    for (const bool readFirst : {false, true}) {
        SCOPED_TRACE(readFirst ? "read first" : "not read first");
        const QString path = makeFile(readFirst ? QStringLiteral("read.jpg") : QStringLiteral("unread.jpg"));
        ASSERT_TRUE(setTimes(path, {unix2021, 0}, {unix2021, 0}));
        ASSERT_TRUE(setRawAttribute(path, blobName, blob));
        const FileAttributeSet read = readOrFail(path);
        QString error;
        // nullopt for the creation date means leave it alone, not remove it: the blob's creation
        // date must survive.
        ASSERT_TRUE(FileAttributes::setDates(path, std::nullopt, earlier, &error, readFirst ? &read : nullptr))
            << error.toStdString();
        EXPECT_EQ(modificationTimeOf(path), earlier);
        QByteArray expected = blob;
        expected.replace(modificationField, 4, bigEndian32(std::uint32_t(unix2010 - 946684800)));
        EXPECT_EQ(*rawAttribute(path, blobName), expected);
    }
}

// Each blob breaks one rule of the format. Reading still succeeds and reports the damage, while
// every setter in the table is refused with the bytes kept, since rewriting a blob that was not
// understood could destroy another program's data.
TEST_F(FileAttributesTest, DamagedBlobIsReportedAndNeverRewritten)
{
    const QByteArray good = AppleDoubleBlob::makeStandard().bytes();
    // Byte 3 is the last of the four bytes of the magic number, and byte 5 below lies in the
    // version number that follows it.
    QByteArray badMagic = good;
    badMagic[3] = 0x00;
    QByteArray badVersion = good;
    badVersion[5] = 0x03;
    QByteArray outOfBounds = good;
    // A descriptor is 12 bytes of id, offset and length, so 26 + 8 is the length of the first
    // entry. 1000 bytes reach past the end of a standard blob wherever the entry begins.
    outOfBounds.replace(26 + 8, 4, bigEndian32(1000));
    QByteArray noEntries = good;
    // The number of entries is the last two bytes of the 26-byte header.
    noEntries.replace(24, 2, bigEndian16(0));
    QByteArray listedTwice = good;
    // The sixth descriptor gets an id that another entry already bears, which would leave it open
    // which of the two is meant.
    listedTwice.replace(26 + 5 * 12, 4, bigEndian32(AppleDoubleBlob::privateDeviceId));
    const struct {
        const char *name;
        QByteArray bytes;
    } blobs[] = {{"bad magic", badMagic}, {"bad version", badVersion}, {"entry out of bounds", outOfBounds},
                 {"truncated", good.left(300)}, {"tiny", QByteArray("\x00\x05", 2)},
                 {"no entries", noEntries}, {"entry listed twice", listedTwice}};
    using Setter = std::function<bool(const QString &, QString *)>;
    // These setters run one after another on the same file, which works because not one of them
    // may change it. Unlocking is refused too: a blob that cannot be read cannot have its lock
    // bits cleared.
    const std::pair<const char *, Setter> setters[] = {
        {"label", [](auto &p, auto *e) { return FileAttributes::setLabel(p, 3, e); }},
        {"codes", [](auto &p, auto *e) { return FileAttributes::setHFSCodes(p, 1, 2, e); }},
        {"hidden", [](auto &p, auto *e) { return FileAttributes::setExtensionHidden(p, true, e); }},
        {"invisible", [](auto &p, auto *e) { return FileAttributes::setInvisible(p, true, e); }},
        {"lock", [](auto &p, auto *e) { return FileAttributes::setLocked(p, true, e); }},
        {"unlock", [](auto &p, auto *e) { return FileAttributes::setLocked(p, false, e); }},
        {"creation", [](auto &p, auto *e) { return FileAttributes::setCreationDate(p, dateFromUnix(unix2021), e); }},
        {"both dates",
         [](auto &p, auto *e) { return FileAttributes::setDates(p, dateFromUnix(unix2021), FileTime{5, 0}, e); }},
    };
    for (const auto &blob : blobs) {
        SCOPED_TRACE(blob.name);
        const QString path = makeFile(QString::fromLatin1(blob.name));
        const FileTime mtime{1500000000, 1};
        ASSERT_TRUE(setTimes(path, mtime, mtime));
        ASSERT_TRUE(setRawAttribute(path, blobName, blob.bytes));
        const FileAttributeSet a = readOrFail(path);
        EXPECT_EQ(a.macAttributes, MacAttributesState::damaged);
        EXPECT_FALSE(a.macAttributesProblem.isEmpty());
        // The creation date must come from somewhere else, since no field of a damaged blob is
        // used.
        EXPECT_NE(a.creationDateSource, CreationDateSource::macAttributes);
        // The modification date is compared after each setter as well. This catches the setter for
        // both dates if it wrote the time before it looked at the blob.
        for (const auto &[name, set] : setters) {
            SCOPED_TRACE(name);
            QString error;
            EXPECT_FALSE(set(path, &error));
            EXPECT_TRUE(error.contains(path) && error.contains(QLatin1String("damaged"))) << error.toStdString();
            EXPECT_EQ(rawAttribute(path, blobName), blob.bytes);
            EXPECT_EQ(modificationTimeOf(path), mtime);
        }
        // A date write does not touch the blob, so it goes ahead.
        EXPECT_TRUE(FileAttributes::setModificationDate(path, FileTime{1600000000, 0}));
        EXPECT_EQ(rawAttribute(path, blobName), blob.bytes);
    }
}

// Both dates change or neither: a blob the file system refuses leaves the modification date alone, and a
// modification date the kernel refuses takes the blob back, byte for byte or to no blob at all.
TEST_F(FileAttributesTest, DatesChangeTogetherOrNotAtAll)
{
    const FileTime mtime{1500000000, 5};
    // The kernel takes nanoseconds up to 999999999; with more, the call that sets the times fails
    // although the path and the seconds are fine.
    const FileTime unsettable{1600000000, 1000000001}; // nanoseconds the kernel refuses
    const struct {
        const char *name;
        bool withBlob;
        bool fillAttributeSpace; // no room left for a new blob, as on a full disk
        FileTime newTime;
    } rows[] = {
        {"no room for a new blob", false, true, FileTime{1600000000, 0}},
        {"time refused, blob made for it", false, false, unsettable},
        {"time refused, blob already there", true, false, unsettable},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = makeFile(QString::fromLatin1(row.name));
        if (row.withBlob) {
            ASSERT_TRUE(FileAttributes::setCreationDate(path, dateFromUnix(unix2021)));
        }
        if (row.fillAttributeSpace) {
            // ext4 keeps the attributes of an item in one block: a large neighbour leaves no room.
            ASSERT_TRUE(setRawAttribute(path, "user.filler", QByteArray(3900, 'f')));
            // The probe is a little larger than a new blob. If it is stored, the blob would fit as
            // well and the refusal this row needs cannot be brought about.
            if (setRawAttribute(path, "user.probe", QByteArray(AppleDoubleBlob::standardSize + 64, 'p'))) {
                GTEST_SKIP() << "this file system has room for any number of attributes";
            }
        }
        ASSERT_TRUE(setTimes(path, mtime, mtime));
        // Kept as an optional, so that the comparison at the end covers both outcomes: the same
        // bytes as before, or still no blob.
        const std::optional<QByteArray> blobBefore = rawAttribute(path, blobName);

        QString error;
        // The date is an hour later than the one in the blob made above, so a blob that was not
        // taken back would differ from the earlier one.
        EXPECT_FALSE(FileAttributes::setDates(path, dateFromUnix(unix2021 + 3600), row.newTime, &error));
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
        EXPECT_EQ(modificationTimeOf(path), mtime);
        EXPECT_EQ(rawAttribute(path, blobName), blobBefore);
    }
}

TEST_F(FileAttributesTest, LockedItemRefusesChangesUntilUnlocked)
{
    const QString path = makeFile();
    ASSERT_TRUE(FileAttributes::setLocked(path, true));
    // The lock is itself stored in the blob, so a copy taken afterwards is the state that the
    // refused setters must preserve.
    const QByteArray lockedBlob = *rawAttribute(path, blobName);
    const FileTime mtime = modificationTimeOf(path);
    QString error;
    EXPECT_FALSE(FileAttributes::setLabel(path, 1, &error));
    EXPECT_TRUE(error.contains(QLatin1String("locked"))) << error.toStdString();
    EXPECT_FALSE(FileAttributes::setModificationDate(path, FileTime{1, 0}, &error));
    EXPECT_FALSE(FileAttributes::setCreationDate(path, dateFromUnix(unix2021), &error));
    EXPECT_EQ(*rawAttribute(path, blobName), lockedBlob);
    EXPECT_EQ(modificationTimeOf(path), mtime);
    EXPECT_TRUE(FileAttributes::setLocked(path, true)); // already locked: nothing to do

    // Unlocking in the same call as another change unlocks first.
    MacAttributeChanges changes;
    changes.locked = false;
    changes.label = 6;
    ASSERT_TRUE(FileAttributes::apply(path, changes, &error)) << error.toStdString();
    const FileAttributeSet a = readOrFail(path);
    EXPECT_FALSE(a.immutable);
    EXPECT_EQ(a.label, 6);
}

// The kernel's flag is a lock of its own: it makes the item read as locked with no blob present,
// blocks the setters, and is cleared by the same setLocked call as the other kinds.
TEST_F(FileAttributesTest, KernelImmutableFlagReadsAsLockedAndUnlockClearsIt)
{
    const QString path = makeFile();
    // The kernel lets only privileged processes set this flag, so an ordinary run skips the test
    // and does not fail it.
    if (!setImmutableFlag(path, true)) {
        GTEST_SKIP() << "setting the immutable flag needs CAP_LINUX_IMMUTABLE";
    }
    FileAttributeSet a = readOrFail(path);
    EXPECT_TRUE(a.immutable);
    EXPECT_TRUE(a.immutableFlag);
    EXPECT_FALSE(a.lockedInMacAttributes);
    QString error;
    EXPECT_FALSE(FileAttributes::setInvisible(path, true, &error));
    EXPECT_TRUE(error.contains(QLatin1String("locked"))) << error.toStdString();
    EXPECT_FALSE(FileAttributes::setModificationDate(path, FileTime{1, 0}, &error));

    // The result is kept and asserted two steps later, because an assertion leaves the test at
    // once and the cleanup between them would not run. A file with the flag set cannot be deleted.
    const bool unlocked = FileAttributes::setLocked(path, false, &error);
    if (!unlocked)
        setImmutableFlag(path, false); // leave the folder removable
    ASSERT_TRUE(unlocked) << error.toStdString();
    a = readOrFail(path);
    EXPECT_FALSE(a.immutable);
    EXPECT_FALSE(a.immutableFlag);
    EXPECT_FALSE(rawAttribute(path, blobName).has_value()); // only the flag was there to clear
}

// Linux allows user attributes on files and folders but not on links. Setters that need a blob
// therefore have to refuse a link, and must not write to its target in place of it.
TEST_F(FileAttributesTest, SymbolicLinksAreNotFollowed)
{
    const QString target = makeFile(QStringLiteral("target.jpg"));
    const QString link = dir.filePath(QStringLiteral("link.jpg"));
    ASSERT_TRUE(QFile::link(target, link));
    // Differs from the time given to the link below, so a call that followed the link would show
    // on the target.
    const FileTime targetTime{1500000000, 3};
    ASSERT_TRUE(setTimes(target, targetTime, targetTime));

    EXPECT_EQ(readOrFail(link).fileType, FileKind::symbolicLink);
    EXPECT_EQ(readOrFail(target).fileType, FileKind::regular);
    QString error;
    EXPECT_FALSE(FileAttributes::setLabel(link, 2, &error));
    EXPECT_TRUE(error.contains(link) && error.contains(QLatin1String("symbolic link"))) << error.toStdString();
    EXPECT_FALSE(FileAttributes::setCreationDate(link, dateFromUnix(unix2021)));
    // The refusal alone is not enough: a setter that wrote through the link and then reported an
    // error would leave a blob here.
    EXPECT_FALSE(rawAttribute(target, blobName).has_value());

    // The link's own modification date can be set; the target's stays.
    ASSERT_TRUE(FileAttributes::setModificationDate(link, FileTime{1400000000, 9}, &error)) << error.toStdString();
    EXPECT_EQ(modificationTimeOf(link), (FileTime{1400000000, 9}));
    EXPECT_EQ(modificationTimeOf(target), targetTime);
}

TEST_F(FileAttributesTest, FoldersCarryMacAttributes)
{
    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_TRUE(FileAttributes::setLabel(folder, 4));
    ASSERT_TRUE(FileAttributes::setCreationDate(folder, dateFromUnix(unix2021)));
    // The second setter works on the blob made by the first, so the label has to outlast the
    // change of date.
    const FileAttributeSet a = readOrFail(folder);
    EXPECT_EQ(a.fileType, FileKind::directory);
    EXPECT_EQ(a.label, 4);
    EXPECT_EQ(a.creationDate->seconds, unix2021);
}

TEST_F(FileAttributesTest, MissingItemAndFileSystemWithoutUserAttributes)
{
    const QString missing = dir.filePath(QStringLiteral("missing"));
    QString error;
    EXPECT_FALSE(FileAttributes::read(missing, &error).has_value());
    EXPECT_TRUE(error.contains(missing)) << error.toStdString();
    // Cleared so that the next check cannot pass on the text of the call before.
    error.clear();
    EXPECT_FALSE(FileAttributes::setDates(missing, dateFromUnix(unix2021), FileTime{1, 0}, &error));
    EXPECT_TRUE(error.contains(missing)) << error.toStdString();

    // /proc holds regular files but no user extended attributes.
    const QString procFile = QStringLiteral("/proc/self/comm");
    // A file system that does not support these attributes counts as one where none are set: the
    // read succeeds, and only the attempt to write is an error.
    const auto a = FileAttributes::read(procFile);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->macAttributes, MacAttributesState::absent);
    error.clear();
    EXPECT_FALSE(FileAttributes::setCreationDate(procFile, dateFromUnix(unix2021), &error));
    EXPECT_TRUE(error.contains(procFile) && error.contains(QLatin1String("extended attributes")))
        << error.toStdString();
}

// Paths go from bytes to QString and back on the way to the kernel. Names that are not valid UTF-8
// would be changed by a plain conversion, and the calls would then miss the file or create another
// one.
TEST_F(FileAttributesTest, AwkwardNamesWork)
{
    const QByteArray names[] = {
        "name with spaces.jpg",
        "-leading-dash.jpg",
        "new\nline.jpg",
        "Cafe\xcc\x81.jpg",
        "not-utf8-\xff\xfe.jpg",
        "\xc0\x80",
    };
    for (const QByteArray &name : names) {
        SCOPED_TRACE(name.toHex().toStdString());
        // The path is put together as bytes first, so the test holds the exact name without
        // relying on the conversion it is meant to check.
        const QByteArray bytes = nativePath(dir.path()) + '/' + name;
        const QString path = pathFromNative(bytes);
        ASSERT_TRUE(writeFile(path, "data"));
        struct stat st {};
        // Looks for the file under the raw bytes. If the conversion had altered the name,
        // writeFile would have succeeded under another one and this would fail.
        ASSERT_EQ(0, ::lstat(bytes.constData(), &st));
        QString error;
        ASSERT_TRUE(FileAttributes::setLabel(path, 7, &error)) << error.toStdString();
        ASSERT_TRUE(FileAttributes::setDates(path, dateFromUnix(unix2021), FileTime{1600000000, 77}, &error))
            << error.toStdString();
        const FileAttributeSet a = readOrFail(path);
        EXPECT_EQ(a.label, 7);
        EXPECT_EQ(a.creationDate->seconds, unix2021);
        EXPECT_EQ(a.modificationDate, (FileTime{1600000000, 77}));
        // With no buffer the call returns the size of the value, so a result above zero means the
        // blob is on the file with exactly these bytes in its name.
        EXPECT_GT(::lgetxattr(bytes.constData(), blobName, nullptr, 0), 0);
        EXPECT_TRUE(FileAttributes::setLocked(path, true, &error)) << error.toStdString();
        EXPECT_TRUE(readOrFail(path).immutable);
        EXPECT_TRUE(FileAttributes::setLocked(path, false, &error)) << error.toStdString();
    }
    // A folder whose name is not UTF-8 is still known as one.
    const QByteArray folder = nativePath(dir.path()) + "/folder-\xff";
    ASSERT_EQ(0, ::mkdir(folder.constData(), 0755));
    EXPECT_TRUE(FileAttributes::isDirectory(pathFromNative(folder)));
    // This file was left by the loop above, so the answer is about an existing item that is no
    // folder; the one after it asks about a name that does not exist.
    EXPECT_FALSE(FileAttributes::isDirectory(pathFromNative(nativePath(dir.path()) + "/not-utf8-\xff\xfe.jpg")));
    EXPECT_FALSE(FileAttributes::isDirectory(pathFromNative(nativePath(dir.path()) + "/missing-\xff")));
}

// The status read is the cheap part of read(): it must agree with it field for field, a link being
// itself, and fail where read() fails.
TEST_F(FileAttributesTest, StatusReadAgreesWithTheFullRead)
{
    const QString file = makeFile(QStringLiteral("sized.jpg"));
    {
        // The inner block closes the file before its times are set. Data still buffered would
        // otherwise be written at the close and move the modification date again.
        QFile grow(file);
        ASSERT_TRUE(grow.open(QIODevice::WriteOnly));
        ASSERT_EQ(grow.write(QByteArray(1234, 'x')), 1234);
    }
    ASSERT_TRUE(setTimes(file, FileTime{1500000000, 7}, FileTime{1600000000, 123456789}));
    // Gives the file a blob, so the full read has more to look at than the status read, and still
    // the shared fields must agree.
    ASSERT_TRUE(FileAttributes::setCreationDate(file, dateFromUnix(unix2021)));
    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString link = dir.filePath(QStringLiteral("link.jpg"));
    ASSERT_TRUE(QFile::link(file, link));
    const QString fifo = dir.filePath(QStringLiteral("pipe.jpg"));
    // Opening a pipe to read waits until someone opens it to write, so a read that opened the item
    // would hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    for (const QString &path : {file, folder, link, fifo}) {
        SCOPED_TRACE(path.toStdString());
        const FileAttributeSet full = readOrFail(path);
        const std::optional<FileStatus> status = FileAttributes::readStatus(path);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->fileType, full.fileType);
        // For the link this is the size of the link itself and not the 1234 bytes of the file it
        // points to.
        EXPECT_EQ(status->size, full.size);
        EXPECT_EQ(status->modificationDate, full.modificationDate);
    }
    // Agreement alone would also hold if both reads were wrong in the same way, so the known
    // values are checked as well.
    EXPECT_EQ(FileAttributes::readStatus(file)->size, 1234);
    EXPECT_EQ(FileAttributes::readStatus(file)->modificationDate, (FileTime{1600000000, 123456789}));
    EXPECT_EQ(FileAttributes::readStatus(link)->fileType, FileKind::symbolicLink);
    EXPECT_FALSE(FileAttributes::readStatus(dir.filePath(QStringLiteral("missing"))));
}
