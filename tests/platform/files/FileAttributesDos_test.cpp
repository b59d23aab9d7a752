// How the creation date and the lock meet Samba's DOS attributes (user.DOSATTRIB) on real files.
#include "FilesTestHelpers.h"
#include "support/TestSupport.h"

#include "platform/FilePath.h"
#include "platform/files/AppleDoubleBlob.h"
#include "platform/files/FileAttributes.h"

#include <QDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

#include <sys/xattr.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// The tests hand this name to setRawAttribute and rawAttribute to go round FileAttributes, so that
// they compare the very bytes stored on the item.
const char *const dosName = "user.DOSATTRIB";


// Counts steps of 100 ns since 1601-01-01. The seconds from 1601 to 1970 are added before scaling,
// and what is left of a fraction is cut off, not rounded: FileTime{0, 123456789} gives
// 116444736001234567. A time before 1601 would wrap round in the unsigned cast, so it must not be
// passed.
std::uint64_t ntTime(FileTime t)
{
    return std::uint64_t(t.seconds + 11644473600LL) * 10000000ULL + std::uint64_t(t.nanoseconds) / 100;
}

// A version 5 value laid out by hand: empty text, padding, version and level, valid flags, attributes,
// create time.
QByteArray dosV5(std::uint32_t validFlags, std::uint32_t attributes, std::uint64_t createTime)
{
    // Byte 0 ends the empty text, byte 1 pads, the version stands at offset 2 and the level at
    // offset 4. The damaged values further down patch these offsets, so a change of layout here
    // has to be carried over to them.
    QByteArray out = QByteArray::fromHex("0000050005000000");
    char buffer[8];
    // The fields are little-endian whatever the host: valid flags at offset 8, attributes at 12,
    // create time at 16, which makes 24 bytes. In the flags 0x01 vouches for the attributes and
    // 0x10 for the create time, so 0x11 means both.
    qToLittleEndian<quint32>(validFlags, buffer);
    out.append(buffer, 4);
    qToLittleEndian<quint32>(attributes, buffer);
    out.append(buffer, 4);
    qToLittleEndian<quint64>(createTime, buffer);
    out.append(buffer, 8);
    return out;
}

// A version 3 value with sizes and a change time that must survive every change.
const QByteArray version3 =
    QByteArray::fromHex("3078323000000300030000003f0000002000000007000000e803000000000000001000000000000080002d3e588bca01"
                        "0097c53e588bca01");

// The blob counts seconds from 2000-01-01, Unix second 946684800, in a signed 32-bit field whose
// lowest value marks a date as not set. Passing nullopt writes that mark, which differs from
// having no blob: the reader then reports no creation date at all.
QByteArray blobWithCreation(std::optional<std::int64_t> unixSeconds)
{
    return handMadeBlob(
        {{AppleDoubleBlob::fileDatesId,
          fileDates(unixSeconds ? std::int32_t(*unixSeconds - 946684800) : INT32_MIN, 0, INT32_MIN, 0), 0}});
}

} // namespace

class FileAttributesDosTest : public test::FolderTest {};

// A blob has the last word as soon as it is there: when it marks its date as not set, neither the
// 2010 date in the DOS attributes nor the birth time steps in. The DOS attributes count only if
// they are whole and flag their create time as valid; otherwise the birth time is used.
TEST_F(FileAttributesDosTest, CreationDateComesFromTheBlobThenTheDosAttributesThenTheBirthTime)
{
    // An empty blob or dos means that the attribute is not written. For the source none the
    // seconds are not looked at.
    struct Row {
        const char *name;
        std::optional<QByteArray> blob;
        std::optional<QByteArray> dos;
        CreationDateSource source;
        std::optional<std::int64_t> seconds; // nullopt: the birth time
    };
    const QByteArray dos2010 = dosV5(0x11, 0x20, ntTime({unix2010, 0}));
    // The row without the valid flag holds the same 2010 ticks as the first row, so only the flag
    // can make the difference. Cutting the value to 20 of its 24 bytes ends it in the middle of
    // the create time.
    const Row rows[] = {
        {"DOS create time alone", std::nullopt, dos2010, CreationDateSource::dosAttributes, unix2010},
        {"the blob wins", blobWithCreation(unix2021), dos2010, CreationDateSource::macAttributes, unix2021},
        {"the blob says not set", blobWithCreation(std::nullopt), dos2010, CreationDateSource::none, std::nullopt},
        {"create time not flagged valid", std::nullopt, dosV5(0x01, 0x20, ntTime({unix2010, 0})),
         CreationDateSource::birthTime, std::nullopt},
        {"version 3 with sizes", std::nullopt, version3, CreationDateSource::dosAttributes, unix2010},
        {"damaged DOS attributes", std::nullopt, dos2010.left(20), CreationDateSource::birthTime, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = makeFile(QString::fromLatin1(row.name));
        if (row.blob) {
            ASSERT_TRUE(setRawAttribute(path, blobName, *row.blob));
        }
        if (row.dos) {
            ASSERT_TRUE(setRawAttribute(path, dosName, *row.dos));
        }
        const FileAttributeSet a = readOrFail(path);
        EXPECT_EQ(a.creationDateSource, row.source);
        if (row.source == CreationDateSource::none) {
            EXPECT_FALSE(a.creationDate);
        } else if (row.seconds) {
            EXPECT_EQ(a.creationDate, (FileTime{*row.seconds, 0}));
        } else {
            // The rows that get here name birthTime as their source, so they need a file system
            // that records birth times.
            EXPECT_EQ(a.creationDate, birthTimeOf(path));
        }
    }
}

// Both values are found among other attributes, whether their names fit the first look at the list or
// the list is too long for it.
TEST_F(FileAttributesDosTest, ValuesAreFoundAmongOtherAttributes)
{
    // The read-only bit 0x01 and a create time share one value, so a single read shows whether
    // both the lock and the date were found.
    const QByteArray readOnlyDos2010 = dosV5(0x11, 0x01, ntTime({unix2010, 0}));
    // Each name takes 43 or 44 bytes in the kernel's list, its closing zero included: one
    // neighbour needs 43 bytes, sixty need 10 * 43 + 50 * 44 = 2630.
    for (const int others : {1, 60}) {
        SCOPED_TRACE(others);
        const QString path = makeFile(QStringLiteral("with %1 others").arg(others));
        for (int i = 0; i < others; ++i)
            ASSERT_TRUE(setRawAttribute(path, QByteArray("user.other.attribute.with.a.longish.name.%1").replace("%1", QByteArray::number(i)).constData(), "x"));
        ASSERT_TRUE(setRawAttribute(path, dosName, readOnlyDos2010));
        FileAttributeSet a = readOrFail(path);
        EXPECT_EQ(a.creationDateSource, CreationDateSource::dosAttributes);
        EXPECT_TRUE(a.lockedInDosAttributes);
        EXPECT_EQ(a.macAttributes, MacAttributesState::absent);
        // Date and lock are settled separately: the new blob takes over the creation date, while
        // the read-only bit in the DOS attributes still counts as a lock.
        ASSERT_TRUE(setRawAttribute(path, blobName, blobWithCreation(unix2021)));
        a = readOrFail(path);
        EXPECT_EQ(a.creationDateSource, CreationDateSource::macAttributes);
        EXPECT_EQ(a.creationDate, (FileTime{unix2021, 0}));
        EXPECT_TRUE(a.lockedInDosAttributes);
    }
}

// A Mac that writes an all-zero FinderInfo or deletes the AFP_AfpInfo stream makes Samba delete the whole
// blob; the date written with it into the DOS attributes is what remains.
TEST_F(FileAttributesDosTest, CreationDateOutlivesTheLossOfTheBlob)
{
    const QString path = makeFile(QStringLiteral("file.txt"));
    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkdir(folder));
    for (const QString &item : {path, folder}) {
        SCOPED_TRACE(item.toStdString());
        QString error;
        // One call stores the date in two places, the blob and the DOS attributes, though the item
        // had neither before. The rest of the test depends on the second copy.
        ASSERT_TRUE(FileAttributes::setCreationDate(item, dateFromUnix(unix2010), &error)) << error.toStdString();
        // A new value in the version Samba writes, attributes as Samba would report them without one.
        const std::uint32_t attributes = item == folder ? 0x10 : 0x00;
        // A missing attribute turns into an empty string, so the check fails with both values
        // printed in hex and no empty optional is read.
        EXPECT_EQ(rawAttribute(item, dosName).value_or(QByteArray()).toHex(), dosV5(0x11, attributes, ntTime({unix2010, 0})).toHex());

        // The l form acts on the item itself. A result of 0 also proves that setCreationDate had
        // made a blob, since removing an absent attribute fails.
        ASSERT_EQ(0, ::lremovexattr(nativePath(item).constData(), blobName));
        const FileAttributeSet a = readOrFail(item);
        EXPECT_EQ(a.creationDateSource, CreationDateSource::dosAttributes);
        EXPECT_EQ(a.creationDate, (FileTime{unix2010, 0}));

        // A later change that makes a new blob starts from that date, not from the birth time.
        ASSERT_TRUE(FileAttributes::setLabel(item, 2, &error)) << error.toStdString();
        // The date has moved from the DOS attributes into the new blob: the source changes, the
        // date does not.
        EXPECT_EQ(readOrFail(item).creationDateSource, CreationDateSource::macAttributes);
        EXPECT_EQ(readOrFail(item).creationDate, (FileTime{unix2010, 0}));
    }
}

// The result is compared byte for byte, so a change to any other field shows. Setting a date also
// raises the 0x10 flag if it was missing; removing one clears that flag and zeroes the ticks, so
// flags 0x11 become 0x01 while the attributes 0x20 stay.
TEST_F(FileAttributesDosTest, CreationDateChangesOnlyTheCreateTimeOfExistingDosAttributes)
{
    struct Row {
        const char *name;
        QByteArray before;
        std::int64_t date;
        QByteArray after;
    };
    QByteArray v3After = version3;
    const std::uint64_t ticks2021 = ntTime({unix2021, 0});
    // In this version 3 value the create time follows 6 bytes of text and padding, 6 of version,
    // level and padding, 12 for three 32-bit fields and 16 for the sizes: offset 40. The change
    // time at offset 48 stays as it is.
    qToLittleEndian<quint64>(ticks2021, v3After.data() + 40);
    const Row rows[] = {
        {"version 3 keeps sizes, change time and flags", version3, unix2021, v3After},
        {"hidden version 5", dosV5(0x11, 0x22, 1), unix2021, dosV5(0x11, 0x22, ticks2021)},
        {"create time not valid before", dosV5(0x01, 0x22, 0), unix2021, dosV5(0x11, 0x22, ticks2021)},
        // The Mac zero date removes the creation date: servers fall back to the birth time.
        {"removed", dosV5(0x11, 0x20, ticks2021), FileAttributes::macEpochUnixSeconds, dosV5(0x01, 0x20, 0)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = makeFile(QString::fromLatin1(row.name));
        ASSERT_TRUE(setRawAttribute(path, dosName, row.before));
        QString error;
        ASSERT_TRUE(FileAttributes::setCreationDate(path, dateFromUnix(row.date), &error)) << error.toStdString();
        EXPECT_EQ(rawAttribute(path, dosName).value_or(QByteArray()).toHex(), row.after.toHex());
    }
    // Without DOS attributes, removing the creation date makes none.
    const QString bare = makeFile(QStringLiteral("bare"));
    // With nothing to remove the call still succeeds, and no value with a cleared flag is left
    // behind.
    ASSERT_TRUE(FileAttributes::setCreationDate(bare, dateFromUnix(FileAttributes::macEpochUnixSeconds)));
    EXPECT_FALSE(rawAttribute(bare, dosName));
}

// Only the read-only bit 0x01 is switched: attributes 0x26 become 0x27 and return to 0x26, with
// the create time 5 untouched. The raw bytes and the decoded locks are checked after each of the
// two steps.
TEST_F(FileAttributesDosTest, LockIsTheDosReadOnlyAttributeToo)
{
    // Where before is empty, locked and unlocked are not used: the expected value holds the item's
    // birth time, which is known only once the loop has created it.
    struct Row {
        const char *name;
        bool folder;
        std::optional<QByteArray> before;
        QByteArray locked;   // after setLocked(true)
        std::optional<QByteArray> unlocked; // after setLocked(false)
    };
    QByteArray v3Locked = version3;
    // Version 3 holds the attributes twice, as text in the first bytes and as a number at offset
    // 16. Both have to go from 0x20 to 0x21, or readers of the one and of the other would disagree
    // about the lock.
    v3Locked[3] = '1';  // the text follows the attributes
    v3Locked[16] = 0x21;
    QByteArray v3Unlocked = version3;
    const Row rows[] = {
        {"file with version 3", false, version3, v3Locked, v3Unlocked},
        {"file with other attribute bits", false, dosV5(0x11, 0x26, 5), dosV5(0x11, 0x27, 5), dosV5(0x11, 0x26, 5)},
        // A new value carries the creation date the item shows (the blob's, made now from the birth time).
        {"file without DOS attributes", false, std::nullopt, QByteArray(), QByteArray()},
        {"folder without DOS attributes", true, std::nullopt, QByteArray(), QByteArray()},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = dir.filePath(QString::fromLatin1(row.name));
        if (row.folder) {
            ASSERT_TRUE(QDir().mkdir(path));
        } else {
            ASSERT_TRUE(writeFile(path, "data"));
        }
        if (row.before) {
            ASSERT_TRUE(setRawAttribute(path, dosName, *row.before));
        }
        const FileTime birth = birthTimeOf(path).value_or(FileTime{});
        const std::uint32_t base = row.folder ? 0x10 : 0x00;

        QString error;
        ASSERT_TRUE(FileAttributes::setLocked(path, true, &error)) << error.toStdString();
        // The first 0x11 is the valid flags. The attributes are 0x01 for a file and, with the
        // directory bit 0x10, also 0x11 for a folder.
        const QByteArray expectedLocked =
            row.before ? row.locked : dosV5(0x11, base | 0x01, ntTime(birth));
        EXPECT_EQ(rawAttribute(path, dosName).value_or(QByteArray()).toHex(), expectedLocked.toHex());
        FileAttributeSet a = readOrFail(path);
        // One call has set the lock in both stores; immutable sums up the kinds of lock.
        EXPECT_TRUE(a.immutable);
        EXPECT_TRUE(a.lockedInDosAttributes);
        EXPECT_TRUE(a.lockedInMacAttributes);

        ASSERT_TRUE(FileAttributes::setLocked(path, false, &error)) << error.toStdString();
        // Unlocking clears the bit but keeps a value that the lock made, with attributes 0x00 for
        // a file and 0x10 for a folder.
        const QByteArray expectedUnlocked = row.before ? *row.unlocked : dosV5(0x11, base, ntTime(birth));
        EXPECT_EQ(rawAttribute(path, dosName).value_or(QByteArray()).toHex(), expectedUnlocked.toHex());
        a = readOrFail(path);
        EXPECT_FALSE(a.immutable);
        EXPECT_FALSE(a.lockedInDosAttributes);
        EXPECT_FALSE(a.lockedInMacAttributes);
    }
    // Unlocking what was never locked writes nothing at all.
    const QString plain = makeFile(QStringLiteral("plain"));
    ASSERT_TRUE(FileAttributes::setLocked(plain, false));
    EXPECT_FALSE(rawAttribute(plain, dosName));
    EXPECT_FALSE(rawAttribute(plain, blobName));
}

// A file locked over SMB carries only the read-only attribute: it reads as locked, every writer refuses
// it, and unlocking clears that attribute alone.
TEST_F(FileAttributesDosTest, ReadOnlyAttributeSetElsewhereLocksTheItem)
{
    const QString path = makeFile(QStringLiteral("locked over SMB.txt"));
    // 0x21 is read-only 0x01 with archive 0x20. The archive bit and the create time must still be
    // there after the unlock at the end.
    const QByteArray readOnly = dosV5(0x11, 0x21, ntTime({unix2010, 0}));
    ASSERT_TRUE(setRawAttribute(path, dosName, readOnly));
    const FileTime mtime = modificationTimeOf(path);

    const FileAttributeSet a = readOrFail(path);
    // One kind of lock is enough for immutable, even with no blob on the file.
    EXPECT_TRUE(a.immutable);
    EXPECT_TRUE(a.lockedInDosAttributes);
    EXPECT_FALSE(a.lockedInMacAttributes);

    QString error;
    EXPECT_FALSE(FileAttributes::setLabel(path, 3, &error));
    EXPECT_TRUE(error.contains(path) && error.contains(QStringLiteral("locked"))) << error.toStdString();
    EXPECT_FALSE(FileAttributes::setCreationDate(path, dateFromUnix(unix2021), &error));
    EXPECT_FALSE(FileAttributes::setModificationDate(path, FileTime{unix2021, 0}, &error));
    // The refused setters must stop before their first write: a setter that made the blob and
    // looked at the lock afterwards would fail here.
    EXPECT_EQ(rawAttribute(path, dosName), readOnly);
    EXPECT_FALSE(rawAttribute(path, blobName));
    EXPECT_EQ(modificationTimeOf(path), mtime);

    // Locking again completes the lock with the AFP bits a Mac client of netatalk would look for.
    ASSERT_TRUE(FileAttributes::setLocked(path, true, &error)) << error.toStdString();
    // The file already reads as locked, yet the call does not stop at that: it adds the missing
    // half in the blob. The DOS value has its bit already and stays byte for byte.
    EXPECT_TRUE(readOrFail(path).lockedInMacAttributes);
    EXPECT_EQ(rawAttribute(path, dosName), readOnly);

    ASSERT_TRUE(FileAttributes::setLocked(path, false, &error)) << error.toStdString();
    EXPECT_EQ(rawAttribute(path, dosName).value_or(QByteArray()).toHex(), dosV5(0x11, 0x20, ntTime({unix2010, 0})).toHex());
    EXPECT_TRUE(FileAttributes::setLabel(path, 3, &error)) << error.toStdString();
}

// Each pair of value and setter gets a fresh file, because the setters that succeed change it. A
// setter that would have to alter the DOS attributes is refused; one that needs only the blob or
// the file's times goes through. Either way the damaged bytes stay.
TEST_F(FileAttributesDosTest, DamagedDosAttributesAreReportedAndNeverRewritten)
{
    struct Value {
        const char *name;
        QByteArray bytes;
    };
    // The read-only bit is set here, so lockedInDosAttributes being false further down shows that
    // the bits of a damaged value are not used.
    const QByteArray v5 = dosV5(0x11, 0x21, ntTime({unix2010, 0}));
    // For version 6 the level changes along with the version, so the two agree and only the number
    // is unknown; the level row keeps version 5 and sets level 4. The text is given length 10 to
    // take in its closing zero, so it ends properly and only its content is wrong.
    const Value values[] = {
        {"unknown version 6", QByteArray(v5).replace(2, 4, QByteArray::fromHex("06000600"))},
        {"cut short", v5.left(20)},
        {"level disagrees", QByteArray(v5).replace(4, 2, QByteArray::fromHex("0400"))},
        {"bytes after the end", v5 + "x"},
        {"text that is not a number", QByteArray("read-only", 10)},
    };
    struct Setter {
        const char *name;
        std::function<bool(const QString &, QString *)> set;
        bool needsDos; // refused, since it would have to change the DOS attributes
    };
    // Unlocking is among the refused setters although the file does not read as locked, and so is
    // the one that sets both dates, whose modification date alone would be accepted.
    const Setter setters[] = {
        {"creation date", [](auto &p, auto *e) { return FileAttributes::setCreationDate(p, dateFromUnix(unix2021), e); }, true},
        {"lock", [](auto &p, auto *e) { return FileAttributes::setLocked(p, true, e); }, true},
        {"unlock", [](auto &p, auto *e) { return FileAttributes::setLocked(p, false, e); }, true},
        {"dates", [](auto &p, auto *e) { return FileAttributes::setDates(p, dateFromUnix(unix2021), FileTime{unix2021, 0}, e); }, true},
        {"label", [](auto &p, auto *e) { return FileAttributes::setLabel(p, 5, e); }, false},
        {"codes", [](auto &p, auto *e) { return FileAttributes::setHFSCodes(p, 0x54455854, 0x74747874, e); }, false},
        {"invisible", [](auto &p, auto *e) { return FileAttributes::setInvisible(p, true, e); }, false},
        {"modification date", [](auto &p, auto *e) { return FileAttributes::setModificationDate(p, FileTime{unix2021, 0}, e); }, false},
    };
    for (const Value &value : values) {
        for (const Setter &setter : setters) {
            SCOPED_TRACE(std::string(value.name) + " / " + setter.name);
            const QString path = makeFile(QString::fromLatin1(value.name) + QLatin1Char('-') + QLatin1String(setter.name));
            ASSERT_TRUE(setRawAttribute(path, dosName, value.bytes));
            const FileTime mtime = modificationTimeOf(path);

            FileAttributeSet a = readOrFail(path);
            EXPECT_EQ(a.dosAttributes, MacAttributesState::damaged);
            EXPECT_FALSE(a.dosAttributesProblem.isEmpty());
            EXPECT_FALSE(a.lockedInDosAttributes);

            QString error;
            const bool done = setter.set(path, &error);
            EXPECT_EQ(done, !setter.needsDos) << error.toStdString();
            // A refused setter leaves no half of its work: no new blob and, where both dates were
            // asked for, no new modification date.
            if (!done) {
                EXPECT_TRUE(error.contains(path) && error.contains(QStringLiteral("DOS attributes")))
                    << error.toStdString();
                EXPECT_FALSE(rawAttribute(path, blobName));
                EXPECT_EQ(modificationTimeOf(path), mtime);
            }
            EXPECT_EQ(rawAttribute(path, dosName), value.bytes);
        }
    }
}

// Servers write versions 1 and 2 with the attributes as text too; a version 2 value whose long name left
// no room for that text would grow past what servers read, so it is left alone.
TEST_F(FileAttributesDosTest, ValueThatWouldGrowTooLongIsLeftAlone)
{
    // A head of 20 bytes with the attributes 0x20 at offset 12, then 40 zero bytes, then 195
    // letters and their closing zero: 20 + 40 + 196 = 256.
    QByteArray v2 = QByteArray::fromHex("0000020002000000" "00000000" "20000000" "00000000") + QByteArray(40, '\0');
    v2 += QByteArray(195, 'n') + QByteArray(1, '\0');
    ASSERT_EQ(v2.size(), 256);
    const QString path = makeFile(QStringLiteral("long name"));
    ASSERT_TRUE(setRawAttribute(path, dosName, v2));
    // At 256 bytes the value still reads well. Putting the text 0x21 in place of the empty one
    // takes at least four bytes more, which is what stops the lock below.
    EXPECT_EQ(readOrFail(path).dosAttributes, MacAttributesState::present);
    QString error;
    EXPECT_FALSE(FileAttributes::setLocked(path, true, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("256 bytes"))) << error.toStdString();
    // The lock is not half applied: when the DOS attributes cannot take it, no blob is made for
    // the other half.
    EXPECT_EQ(rawAttribute(path, dosName), v2);
    EXPECT_FALSE(rawAttribute(path, blobName));
}
