/*
 * Parses stored values of Samba's DOS attributes, checks the fields read from them, and compares
 * the bytes written back. Each test starts from literal bytes, so both reading and writing are
 * measured against fixed values and not against each other. The value exists as bare text and in
 * several binary versions, and changing it has to keep the version it was found in where that
 * version can hold the change. Values that are unknown or damaged must be refused with a reason.
 */
#include "support/TestSupport.h"

#include "platform/files/DosAttributes.h"

#include <gtest/gtest.h>

using namespace varnelle;

namespace {

// 2010-01-02 03:04:05 UTC, the create time in most values below.
constexpr std::int64_t created2010 = 1262401445;

// Short form for the literals below. fromHex skips characters that are not hex digits, so a typing
// mistake in a literal would not be reported here.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

} // namespace

// Values as Samba's own NDR code lays them out, one per version, each with the traps of its layout:
// the text and its padding before the version, 8-byte fields on 4-byte boundaries, the name of version 2.
TEST(DosAttributes, ReadsEveryVersionAndWritesItBackUnchanged)
{
    // One stored value and what must be read from it. The text-only form has no version number and
    // is reported as 0xFFFF. No create time is expected where the value has none, where it is not
    // flagged as valid, and where version 2 is read.
    struct Row {
        const char *name;
        QByteArray bytes;
        std::uint16_t version;
        std::uint32_t attributes;
        std::optional<FileTime> createTime;
    };
    // A whole second. The row for version 4 uses the same second with 123456700 nanoseconds, which
    // is 1234567 steps of 100 ns, so lost digits would be noticed there.
    const FileTime t2010{created2010, 0};
    // Lengths such as 5 for "0x21" count the closing NUL, which is part of the stored value. A
    // create time that is flagged as valid but is zero also reads as none, so the flag alone is
    // not enough.
    const Row rows[] = {
        {"text only, as the oldest servers wrote it", QByteArray("0x21", 5), 0xFFFF, 0x21, std::nullopt},
        {"version 1: text, 1 byte of padding", hex("3078323100000100010000002100000007000000e803000000000000001000000000000080002d3e588bca010097c53e588bca01"),
         1, 0x21, t2010},
        {"version 2: servers take no create time from it",
         hex("307832310000020002000000010000002100000007000000e803000000000000001000000000000080002d3e588bca010097c53e58"
             "8bca01802d5e3f588bca01612e74787400"),
         2, 0x21, std::nullopt},
        {"version 3, every field valid", hex("3078323100000300030000003f0000002100000007000000e803000000000000001000000000000080002d3e588bca010097c53e588bca01"),
         3, 0x21, t2010},
        {"version 3, attributes and create time not valid: no text",
         hex("00000300030000000e0000002100000007000000e803000000000000001000000000000080002d3e588bca010097c53e588bca01"), 3,
         0x21, std::nullopt},
        {"version 4 (ksmbd), create time with 100 ns digits",
         hex("00000400040000005100000020000000006a943d588bca0107d73f3e588bca01"), 4, 0x20,
         FileTime{created2010, 123456700}},
        {"version 5 as Samba 4.17 writes it", hex("0000050005000000110000002000000080002d3e588bca01"), 5, 0x20, t2010},
        {"version 5 without a valid create time", hex("000005000500000001000000200000000000000000000000"), 5, 0x20,
         std::nullopt},
        {"version 5 flagging a zero create time", hex("000005000500000011000000200000000000000000000000"), 5, 0x20,
         std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QString problem;
        const std::optional<DosAttributes> dos = DosAttributes::parse(row.bytes, &problem);
        ASSERT_TRUE(dos) << problem.toStdString();
        EXPECT_EQ(dos->version(), row.version);
        // The attributes are given as stored even where the value does not flag them as valid:
        // that version 3 row still expects 0x21. Callers who need to know must look at the flags.
        EXPECT_EQ(dos->attributes(), row.attributes);
        EXPECT_EQ(dos->createTime(), row.createTime);
        // The bytes must be the same even for values with a create time that is ignored on
        // reading. Otherwise opening and saving would change data other programs use.
        EXPECT_EQ(dos->bytes(), row.bytes);
    }
    // Where the text has no NUL and ends the value, it is still the text-only form.
    const std::optional<DosAttributes> bare = DosAttributes::parse("0X1a");
    // These are four bytes without a NUL, and the prefix has a capital X. Both are accepted, and
    // 0x1a is read as 26.
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->attributes(), 0x1Au);
    // A longer text moves the version to another boundary.
    const std::optional<DosAttributes> shifted =
        DosAttributes::parse(hex("307831000500050077000000110000005500000000000000"));
    ASSERT_TRUE(shifted);
    // Attributes and flags have different values here, so a read from the wrong boundary or a
    // mix-up of the two fields would give a wrong number.
    EXPECT_EQ(shifted->attributes(), 0x11u);
    EXPECT_EQ(shifted->validFlags(), 0x77u);
}

TEST(DosAttributes, RefusesUnknownVersionsAndDamagedValues)
{
    // The reason is given in part, to tell which check refused the value. Without it a row could
    // pass because an earlier and unrelated check failed.
    struct Row {
        const char *name;
        QByteArray bytes;
        const char *problem; // part of the reason given
    };
    // The same bytes are accepted as version 5 in the reading test, so the rows built from them
    // fail for the one thing changed. The value has 24 bytes: 23 are cut short, and 25 have a byte
    // too many.
    const QByteArray v5 = hex("0000050005000000110000002000000080002d3e588bca01");
    // The overlong row would also count as having bytes after its end, but the size limit has to
    // answer first. "0x123456789" has nine digits, one more than 32 bits can hold. The binary
    // version 0xFFFF is refused, which keeps that number free to mean the text-only form. Lengths
    // are written out where a value contains NULs.
    const Row rows[] = {
        {"empty", QByteArray(), "empty"},
        {"longer than servers read", v5 + QByteArray(DosAttributes::maximumSize, '\0'), "more than"},
        {"text that is not a number", QByteArray("zz", 3), "not a hexadecimal"},
        {"text with no digits", QByteArray("0x", 3), "not a hexadecimal"},
        {"text with too many digits", QByteArray("0x123456789", 12), "not a hexadecimal"},
        {"version cut off", QByteArray("0x20\0\0\x05", 7), "cut short"},
        {"fields cut off", v5.left(23), "cut short"},
        {"unknown version 6", hex("0000060006000000110000002000000080002d3e588bca01"), "unknown version 6"},
        {"version 0", hex("0000000000000000110000002000000080002d3e588bca01"), "unknown version 0"},
        {"version 0xFFFF in binary form", hex("0000ffffffff000021000000"), "unknown version 65535"},
        {"level disagrees with version", hex("0000050004000000110000002000000080002d3e588bca01"), "level 4"},
        {"bytes after the end", v5 + hex("00"), "unexpected bytes"},
        {"version 2 name without its NUL",
         hex("307832310000020002000000010000002100000007000000e803000000000000001000000000000080002d3e588bca010097c53e58"
             "8bca01802d5e3f588bca01612e747874"),
         "cut short"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QString problem;
        EXPECT_FALSE(DosAttributes::parse(row.bytes, &problem));
        EXPECT_TRUE(problem.contains(QLatin1String(row.problem))) << problem.toStdString();
    }
}

// Only the attributes, the create time and their valid flags change; sizes, change time, flags of other
// fields and the version stay as found.
TEST(DosAttributes, ChangesOnlyTheAttributesAndTheCreateTime)
{
    const FileTime t2010{created2010, 0};
    {
        SCOPED_TRACE("version 3, attributes not flagged valid before");
        auto dos = DosAttributes::parse(
            hex("00000300030000000e0000002100000007000000e803000000000000001000000000000080002d3e588bca010097c53e588bca01"));
        ASSERT_TRUE(dos);
        // The stored number can be read although it is not flagged as valid, and the new bit is
        // added to it so that the others stay. Setting it also marks the attributes as valid, even
        // if the number itself does not change.
        dos->setAttributes(dos->attributes() | DosAttributes::readOnlyAttribute);
        dos->setCreateTime(t2010);
        // The attributes are valid now, so the text that servers write with them comes back.
        EXPECT_EQ(dos->bytes(), hex("3078323100000300030000001f0000002100000007000000e8030000000000000010000000000000800"
                                    "02d3e588bca010097c53e588bca01"));
    }
    {
        SCOPED_TRACE("version 5: read-only set, create time cleared");
        auto dos = DosAttributes::parse(hex("0000050005000000110000002000000080002d3e588bca01"));
        ASSERT_TRUE(dos);
        dos->setAttributes(0x21);
        // Clearing the time has to take away both the value and its valid flag. The bytes then
        // have the form of the version 5 row without a create time in the reading test, with 0x21
        // as the attributes.
        dos->setCreateTime(std::nullopt);
        EXPECT_EQ(dos->bytes(), hex("000005000500000001000000210000000000000000000000"));
        EXPECT_EQ(dos->createTime(), std::nullopt);
    }
    {
        SCOPED_TRACE("version 1 keeps its text in step with the attributes");
        auto dos = DosAttributes::parse(hex("3078323100000100010000002100000007000000e803000000000000001000000000000080002d3e588bca010097c53e588bca01"));
        ASSERT_TRUE(dos);
        // The text has to go from 0x21 to 0x20 together with the binary field, or the two would
        // contradict each other. Both texts have the same length, so nothing after them moves.
        dos->setAttributes(0x20);
        EXPECT_EQ(dos->bytes(), hex("3078323000000100010000002000000007000000e803000000000000001000000000000080002d3e588bca010097c53e588bca01"));
    }
    {
        SCOPED_TRACE("the text-only form has no room for a create time");
        auto dos = DosAttributes::parse(QByteArray("0x21", 5));
        ASSERT_TRUE(dos);
        // Here the form cannot stay as found. The value is rebuilt as version 5, which has room
        // for the time, and the attributes 0x21 are carried over from the text.
        dos->setCreateTime(t2010);
        EXPECT_EQ(dos->bytes(), hex("0000050005000000110000002100000080002d3e588bca01"));
    }
    // A value made from nothing is version 5 with the given attributes and no create time, so a
    // reader is not told of a date that nobody set.
    EXPECT_EQ(DosAttributes::makeNew(DosAttributes::directoryAttribute).bytes(),
              hex("000005000500000001000000100000000000000000000000"));
}
