/*
 * Checks the text format spoken between the extraction and its script, with no process involved.
 * requestLine turns a path into the line that is sent, isCompleteReply decides on raw bytes
 * whether an answer has ended, decodeReply makes text of them, and parseReply splits that text
 * into key and value pairs. wholeNumberText covers the number rules that also show in the track
 * and disc rows. The tables give the exact input and output for each rule, so a change to the
 * format has to be made here and in the scripts as well.
 */
#include "metadata/extraction/ExtractionReply.h"
#include "platform/FilePath.h"

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::extraction;

namespace {
// Begins like a key line and has no line feed after it. The fake script prints the same text, so
// the two have to stay equal.
const QString end = QStringLiteral("{extracted-key}:-<-do-not_use_thisInMetaData-Finished-->");
using Values = std::vector<ExtractedValue>;
ExtractedValue v(const char *key, const char *value)
{
    return {QString::fromUtf8(key), QString::fromUtf8(value)};
}
} // namespace

namespace varnelle::extraction {
// Has to be in the namespace of ExtractedValue: gtest finds it by the argument's type and would
// otherwise print raw bytes on failure.
void PrintTo(const ExtractedValue &value, std::ostream *os)
{
    *os << '{' << value.key.toStdString() << " = " << value.value.toStdString() << '}';
}
} // namespace varnelle::extraction

TEST(ExtractionReply, ParsesBlocks)
{
    // A block is filed when the next marker line arrives, so an unfinished last block is dropped.
    // CR and LF each end a line: the CR LF row splits into empty, "a", empty, "b", empty after the
    // key; the leading empty line adds nothing, giving "a\n\nb\n". Track and disc keys are
    // recognised by the part after the group, so "+1/02" under ID3:PartOfSet becomes cd 1 and
    // numCds 2. A "#" at the end switches this splitting off.
    const struct {
        const char *name;
        QString reply;
        Values expected;
    } rows[] = {
        {"one date", "{extracted-key}:ExifIFD:DateTimeOriginal#\n2021:06:01 10:20:30\n" + end,
         {v("ExifIFD:DateTimeOriginal#", "2021:06:01 10:20:30")}},
        {"two value lines trimmed", "{extracted-key}:K#\nfirst\n   second  \n" + end, {v("K#", "first\nsecond")}},
        {"empty line between", "{extracted-key}:K#\na\n\nb\n" + end, {v("K#", "a\n\nb")}},
        {"CR LF gives an empty line", "{extracted-key}:K#\r\na\r\nb\r\n" + end, {v("K#", "a\n\nb\n")}},
        {"only empty value lines", "{extracted-key}:K#\n\n  \n" + end, {}},
        {"no value lines", "{extracted-key}:K#\n" + end, {}},
        {"empty key", "{extracted-key}:\nvalue\n" + end, {v("", "value")}},
        {"last block without closing line is not filed", "{extracted-key}:A#\n1\n{extracted-key}:B#\n2\n", {v("A#", "1")}},
        {"indented value lines come back without the indent", "{extracted-key}:A#\n x\n y\n" + end, {v("A#", "x\ny")}},
        {"forged key line in a value stays a value",
         "{extracted-key}:XMP-dc:Description#\n hello\n {extracted-key}:ExifIFD:DateTimeOriginal#\n 1999:01:01 00:00:00\n"
         "{extracted-key}:ExifIFD:DateTimeOriginal#\n 2021:06:01 10:20:30\n" + end,
         {v("XMP-dc:Description#", "hello\n{extracted-key}:ExifIFD:DateTimeOriginal#\n1999:01:01 00:00:00"),
          v("ExifIFD:DateTimeOriginal#", "2021:06:01 10:20:30")}},
        {"track n of m", "{extracted-key}:ItemList:TrackNumber\n3 of 12\n" + end, {v("track", "3"), v("numTrack", "12"), }},
        {"track n/m", "{extracted-key}:ID3v2_4:Track\n3/12\n" + end, {v("track", "3"), v("numTrack", "12")}},
        {"track leading zero", "{extracted-key}:Track\n05\n" + end, {v("track", "5")}},
        {"track without digits", "{extracted-key}:Track\nnone\n" + end, {}},
        {"disc", "{extracted-key}:ItemList:DiskNumber\n1/2\n" + end, {v("cd", "1"), v("numCds", "2")}},
        {"part of set", "{extracted-key}:ID3:PartOfSet\n+1/02\n" + end, {v("cd", "1"), v("numCds", "2")}},
        {"TrackNumber# is an ordinary key", "{extracted-key}:ItemList:TrackNumber#\n3 of 12\n" + end,
         {v("ItemList:TrackNumber#", "3 of 12")}},
        {"trailing colons are dropped from the name", "{extracted-key}:Track::\n7\n" + end, {v("track", "7")}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Compares whole lists, so a surplus, missing or reordered value fails too.
        EXPECT_EQ(parseReply(row.reply), row.expected);
    }
}

TEST(ExtractionReply, RecognisesTheEndOnlyAsAClosingLine)
{
    const QByteArray closing = end.toUtf8();
    EXPECT_TRUE(isCompleteReply(closing));
    EXPECT_TRUE(isCompleteReply("{extracted-key}:A#\n 1\n" + closing));
    // The closing line must be the very last bytes; even one line feed after it means the reply is
    // not complete.
    EXPECT_FALSE(isCompleteReply("{extracted-key}:A#\n 1\n" + closing + "\n"));
    // Output may arrive in pieces, and a closing line that lacks its last byte must not count yet.
    EXPECT_FALSE(isCompleteReply("{extracted-key}:A#\n 1\n" + closing.left(closing.size() - 1)));
    // The sentinel text at the end of a value line (not at a line start) does not end the reply.
    EXPECT_FALSE(isCompleteReply("{extracted-key}:A#\n " + closing));
    EXPECT_FALSE(isCompleteReply("{extracted-key}:A#\n x-<-do-not_use_thisInMetaData-Finished-->"));
    EXPECT_FALSE(isCompleteReply(QByteArray()));
}

TEST(ExtractionReply, RequestLineCarriesEveryByteOfAnyName)
{
    // Control characters and "%" become "%" with two upper-case hex digits, and one line feed ends
    // the request, so a name can never spread over two lines. Other bytes pass unchanged, even
    // when they are not UTF-8. The U+2028 literal is split in two because the "c" after \xa8 would
    // otherwise be read as another hex digit.
    const struct {
        const char *name;
        QString path;
        QByteArray line;
    } rows[] = {
        {"plain", QStringLiteral("/a/b c.jpg"), "/a/b c.jpg\n"},
        {"leading dash", QStringLiteral("/a/-x.jpg"), "/a/-x.jpg\n"},
        {"composed UTF-8", QStringLiteral("/a/Caf\u00e9.jpg"), "/a/Caf\xc3\xa9.jpg\n"},
        {"replacement character is a name too", QStringLiteral("/a/\ufffd.jpg"), "/a/\xef\xbf\xbd.jpg\n"},
        {"line feed and carriage return", QStringLiteral("/a/b\nc\r.jpg"), "/a/b%0Ac%0D.jpg\n"},
        {"percent sign", QStringLiteral("/a/100%.jpg"), "/a/100%25.jpg\n"},
        {"tab and DEL", QStringLiteral("/a/\t\x7f.jpg"), "/a/%09%7F.jpg\n"},
        {"Unicode line separator stays UTF-8", QStringLiteral("/a/b\u2028c.jpg"), "/a/b\xe2\x80\xa8" "c.jpg\n"},
        {"bytes that are not UTF-8", pathFromNative("/a/\xff\xfe.jpg"), "/a/\xff\xfe.jpg\n"},
        {"Latin-1 name", pathFromNative("/a/Caf\xe9.jpg"), "/a/Caf\xe9.jpg\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(requestLine(row.path), row.line);
    }
    // These have no request line: a lone surrogate has no UTF-8 form, a NUL cannot occur in a
    // path, and an empty path names nothing.
    for (const QString &bad : {QString(QStringLiteral("/a/x")) + QChar(0xD800), QStringLiteral("/a/b") + QChar(0) + QStringLiteral("c"),
                               QString()}) {
        EXPECT_FALSE(requestLine(bad)) << bad.toStdString();
    }
}

TEST(ExtractionReply, DecodesUtf8OrMacRoman)
{
    EXPECT_EQ(decodeReply("Caf\xc3\xa9"), QStringLiteral("Caf\u00e9"));
    // 8E and A5 are continuation bytes without a lead byte, so this is not UTF-8 and is read as
    // Mac Roman, where they stand for "é" and a bullet.
    EXPECT_EQ(decodeReply("Caf\x8e \xa5"), QStringLiteral("Caf\u00e9 \u2022"));
}

TEST(ExtractionReply, WholeNumbers)
{
    // The result is normalised text, without a plus sign or leading zeros. The limits are those of
    // a signed 64-bit integer: 9223372036854775807 is the largest accepted, and one more gives no
    // value instead of wrapping round. Spaces are not trimmed.
    const struct {
        const char *text;
        std::optional<QString> expected;
    } rows[] = {
        {"07", QStringLiteral("7")},
        {"+3", QStringLiteral("3")},
        {"-2", QStringLiteral("-2")},
        {"9223372036854775807", QStringLiteral("9223372036854775807")},
        {"-9223372036854775808", QStringLiteral("-9223372036854775808")},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {" 3", std::nullopt},
        {"3 ", std::nullopt},
        {"3a", std::nullopt},
    };
    for (const auto &row : rows)
        EXPECT_EQ(wholeNumberText(QString::fromLatin1(row.text)), row.expected) << row.text;
}
