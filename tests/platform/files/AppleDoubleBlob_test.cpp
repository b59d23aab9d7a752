/*
 * Builds AppleDouble blobs in memory, as a standard blob or by hand with chosen entries, and
 * checks how they are parsed, read, changed and refused. The tests follow one path: bytes go
 * through the parser, values are read or set through the entry table, and the resulting bytes are
 * compared with the ones they came from. That comparison matters most, because a change must leave
 * alone whatever the code does not understand, including unknown entries, gaps and trailing bytes.
 * Damaged input must give no blob and a reason in text.
 */
#include "FilesTestHelpers.h"

#include "platform/files/AppleDoubleBlob.h"

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// An id that the standard blob does not use. It stands for an entry the code has no meaning for
// and must carry along untouched.
constexpr std::uint32_t unknownId = 0x12345678;

// Gives a valid blob whose entries stand in another order than in the standard one, mixed with an
// unknown entry and followed by bytes that belong to no entry. The values differ from one another,
// so a read at a fixed offset would show up as a wrong number. The third date, INT32_MIN, is the
// stored form of "no date" and must read back as no value.
QByteArray otherOrderBlob()
{
    return handMadeBlob({{AppleDoubleBlob::afpFileInfoId, afpInfo(0x0080 | 0x0002), 0},
                         {unknownId, QByteArray("opaque entry kept as is"), 3},
                         {AppleDoubleBlob::fileDatesId, fileDates(-100, 200, INT32_MIN, 300), 0},
                         {AppleDoubleBlob::commentId, QByteArray("a comment"), 5},
                         {AppleDoubleBlob::finderInfoId, finderInfo(0x4A504547, 0x3F3F3F3F, 0x8123), 0}},
                        QByteArray("trailing bytes"));
}

} // namespace

TEST(AppleDoubleBlob, StandardBlobHasTheUsualLayout)
{
    const AppleDoubleBlob blob = AppleDoubleBlob::makeStandard();
    // The size follows from the layout: a 26-byte header and 8 table entries of 12 bytes end at
    // 122, where the 32 bytes of Finder info start. The empty comment sits at 154 with 200 bytes
    // left before the dates at 354, and the last entry, 4 bytes at 398, ends at 402.
    ASSERT_EQ(blob.bytes().size(), 402);
    const struct {
        std::uint32_t id, offset, length;
    } expected[] = {{9, 122, 32}, {4, 154, 0}, {8, 354, 16}, {14, 370, 4},
                    {0x80444556, 374, 8}, {0x80494E4F, 382, 8}, {0x8053594E, 390, 8}, {0x8053567E, 398, 4}};
    ASSERT_EQ(blob.entries().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(blob.entries()[i].id, expected[i].id);
        EXPECT_EQ(blob.entries()[i].offset, expected[i].offset);
        EXPECT_EQ(blob.entries()[i].length, expected[i].length);
    }
    EXPECT_EQ(blob.bytes().left(8), QByteArray::fromHex("0005160700020000"));
    // Covers the four date kinds by number. A new blob holds no dates, so asking for one must give
    // no value and not a date made from the filler.
    for (int kind = 0; kind < 4; ++kind)
        EXPECT_FALSE(blob.date(AppleDoubleBlob::DateKind(kind)).has_value());
    // 0x80000000 is INT32_MIN as big-endian bytes, written four times for the four dates. Zero
    // could not mark a missing date, since it is a valid time in this signed count.
    EXPECT_EQ(blob.bytes().mid(354, 16), QByteArray::fromHex("80000000800000008000000080000000"));

    QString problem;
    // The parser has to accept what the code itself builds and give back the same bytes, or a blob
    // would change just by being stored and read again.
    const auto parsed = AppleDoubleBlob::parse(blob.bytes(), &problem);
    ASSERT_TRUE(parsed) << problem.toStdString();
    EXPECT_EQ(parsed->bytes(), blob.bytes());
}

TEST(AppleDoubleBlob, FollowsTheEntryTableNotFixedOffsets)
{
    const auto blob = AppleDoubleBlob::parse(otherOrderBlob());
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->typeCode(), 0x4A504547u);
    EXPECT_EQ(blob->creatorCode(), 0x3F3F3F3Fu);
    EXPECT_EQ(blob->finderFlags(), 0x8123);
    EXPECT_EQ(blob->afpAttributes(), 0x0082);
    EXPECT_EQ(blob->date(AppleDoubleBlob::DateKind::creation), -100);
    EXPECT_EQ(blob->date(AppleDoubleBlob::DateKind::modification), 200);
    EXPECT_FALSE(blob->date(AppleDoubleBlob::DateKind::backup).has_value());
    EXPECT_EQ(blob->date(AppleDoubleBlob::DateKind::access), 300);
}

TEST(AppleDoubleBlob, SettersChangeOnlyTheirBytes)
{
    const QByteArray original = otherOrderBlob();
    auto blob = AppleDoubleBlob::parse(original);
    ASSERT_TRUE(blob);
    // The offsets are copied out before the setters run, so the expected bytes below are built
    // from the table as it was parsed. The three entries already exist, which means that no setter
    // has to add one and move the data.
    const std::uint32_t finder = blob->entry(AppleDoubleBlob::finderInfoId)->offset;
    const std::uint32_t dates = blob->entry(AppleDoubleBlob::fileDatesId)->offset;
    const std::uint32_t afp = blob->entry(AppleDoubleBlob::afpFileInfoId)->offset;

    blob->setTypeCode(0x54455854);
    blob->setCreatorCode(0x74747874);
    blob->setFinderFlags(0x0010);
    blob->setDate(AppleDoubleBlob::DateKind::creation, 12345);
    blob->setAfpAttributes(0x01A0);

    QByteArray expected = original;
    // Type code, creator code and flags lie side by side in the Finder info, 4 + 4 + 2 bytes, so
    // one replacement of 10 bytes covers three setters. The creation date is the first of the four
    // dates, and the AFP attributes are the last 2 bytes of their 4-byte entry.
    expected.replace(finder, 10, bigEndian32(0x54455854) + bigEndian32(0x74747874) + bigEndian16(0x0010));
    expected.replace(dates, 4, bigEndian32(12345));
    expected.replace(afp + 2, 2, bigEndian16(0x01A0));
    // Compared as a whole, so a setter that touches a byte outside its own field fails here. Hex
    // text makes the differing place readable in the failure message.
    EXPECT_EQ(blob->bytes().toHex(), expected.toHex());
}

TEST(AppleDoubleBlob, MissingEntriesAreAppendedKeepingEveryOtherByte)
{
    const QByteArray opaque("opaque data");
    const QByteArray original =
        handMadeBlob({{unknownId, opaque, 2}, {AppleDoubleBlob::commentId, QByteArray("note"), 0}}, "tail");
    auto blob = AppleDoubleBlob::parse(original);
    ASSERT_TRUE(blob);
    // Reading a value whose entry is absent is not an error: flags come back as 0 and dates as no
    // value. The blob must still have its two entries after this.
    EXPECT_EQ(blob->finderFlags(), 0);
    EXPECT_FALSE(blob->date(AppleDoubleBlob::DateKind::creation));

    // None of these three setters finds its entry, so each adds one, which takes the table from 2
    // entries to 5.
    blob->setFinderFlags(0x4000);
    blob->setDate(AppleDoubleBlob::DateKind::creation, -5);
    blob->setAfpAttributes(0x0020);

    const auto reparsed = AppleDoubleBlob::parse(blob->bytes());
    ASSERT_TRUE(reparsed);
    EXPECT_EQ(reparsed->entries().size(), 5u);
    EXPECT_EQ(reparsed->finderFlags(), 0x4000);
    EXPECT_EQ(reparsed->date(AppleDoubleBlob::DateKind::creation), -5);
    // Setting one date creates the entry for all four. The other three must start as "no date", or
    // the file would suddenly claim a modification time.
    EXPECT_FALSE(reparsed->date(AppleDoubleBlob::DateKind::modification));
    EXPECT_EQ(reparsed->afpAttributes(), 0x0020);
    const auto *kept = reparsed->entry(unknownId);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(reparsed->bytes().mid(kept->offset, kept->length), opaque);
    const auto *comment = reparsed->entry(AppleDoubleBlob::commentId);
    EXPECT_EQ(reparsed->bytes().mid(comment->offset, comment->length), QByteArray("note"));
    // The body of the original (gap, entries, trailing bytes) follows the longer table unchanged.
    const int oldTableEnd = 26 + 2 * 12;
    // The table grows from 26 + 2 * 12 = 50 bytes to 26 + 5 * 12 = 86, so the old body moves up by
    // 36 bytes and the offsets of the old entries have to move with it.
    const int newTableEnd = 26 + 5 * 12;
    EXPECT_EQ(reparsed->bytes().mid(newTableEnd, original.size() - oldTableEnd), original.mid(oldTableEnd));
    // Stops at 24 because the next two bytes hold the entry count, which has changed from 2 to 5.
    EXPECT_EQ(reparsed->bytes().left(24), original.left(24)); // magic, version, filler
}

TEST(AppleDoubleBlob, DamagedBlobsAreRejectedWithAReason)
{
    const QByteArray good = AppleDoubleBlob::makeStandard().bytes();
    // Gives a copy of the good blob with some bytes overwritten in place. The size stays 402, so
    // each patched row has one fault and not a shifted remainder as well.
    auto patched = [&good](int offset, const QByteArray &bytes) {
        QByteArray b = good;
        b.replace(offset, bytes.size(), bytes);
        return b;
    };
    // Table entry i starts at 26 + 12 * i, with its id at +0, offset at +4 and length at +8. A
    // count of 40 would need 26 + 480 = 506 bytes of 402. Offset 0xFFFFFFF0 plus length 32 wraps
    // to 16 in 32 bits, so a plain sum would pass the bounds check. A comment length of 210 runs
    // from 154 to 364, into the dates at 354.
    const struct {
        const char *name;
        QByteArray bytes;
        const char *reason;
    } rows[] = {
        {"empty", QByteArray(), "too short"},
        {"truncated header", good.left(20), "too short"},
        {"bad magic", patched(0, bigEndian32(0x00051600)), "magic"},
        {"bad version", patched(4, bigEndian32(0x00010000)), "version"},
        {"count beyond the data", patched(24, bigEndian16(40)), "entry count"},
        {"entry past the end", patched(26 + 8, bigEndian32(400)), "outside"},
        {"offset plus length wraps", patched(26 + 4, bigEndian32(0xFFFFFFF0)), "outside"},
        {"entry over the table", patched(26 + 4, bigEndian32(30)), "overlaps the header or the entry table"},
        {"no entries", patched(24, bigEndian16(0)), "no entries"},
        {"entry listed twice", patched(26 + 5 * 12, bigEndian32(AppleDoubleBlob::privateDeviceId)), "listed twice"},
        {"truncated blob", good.left(390), "outside"},
        {"entries overlap", patched(26 + 12 + 8, bigEndian32(210)), "overlap"},
        {"short Finder info", patched(26 + 8, bigEndian32(8)), "too short"},
        {"short dates", patched(26 + 24 + 8, bigEndian32(12)), "too short"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QString problem;
        EXPECT_FALSE(AppleDoubleBlob::parse(row.bytes, &problem).has_value());
        // Only a part of the message is compared, so the wording around it may change. It still
        // proves that the intended check refused the blob and not some other one.
        EXPECT_TRUE(problem.contains(QLatin1String(row.reason))) << problem.toStdString();
    }
}
