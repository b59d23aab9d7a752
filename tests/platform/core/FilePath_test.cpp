/*
 * Turns file names from raw bytes into QString and back and demands that no byte is lost, whether
 * or not the name is valid UTF-8. Valid sequences decode as text; a byte that fits in none becomes
 * a lone low surrogate, which nativePath turns back into that byte. isValidUtf8Path then tells
 * names without such surrogates from the rest.
 */
#include "platform/FilePath.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace varnelle;

namespace {

struct NameBytes {
    const char *name;
    QByteArray bytes;
    bool validUtf8;
};

// Gives the code unit that holds one undecodable byte: 0xFF becomes U+DCFF and 0x80 becomes
// U+DC80.
QString escaped(unsigned char byte)
{
    return QString(QChar(char16_t(0xDC00 + byte)));
}

} // namespace

TEST(FilePath, EveryByteStringRoundTripsExactly)
{
    // ED B3 BF would decode to U+DCFF, the very unit that holds a lone 0xFF, so it must be escaped
    // byte by byte or two names would share one path. Literals with a letter b after 0xFF are
    // split in two because the hex escape would take the b as another digit.
    const NameBytes rows[] = {
        {"empty", QByteArray(), true},
        {"ascii with space, quote and leading dash", QByteArray("/tmp/-a \"b\".jpg"), true},
        {"two-byte", QByteArray("Caf\xc3\xa9"), true},
        {"decomposed", QByteArray("Cafe\xcc\x81"), true},
        {"three-byte", QByteArray("\xe2\x82\xac"), true},
        {"four-byte", QByteArray("\xf0\x9f\x98\x80.png"), true},
        {"largest code point", QByteArray("\xf4\x8f\xbf\xbf"), true},
        {"replacement character itself", QByteArray("\xef\xbf\xbd"), true},
        {"lone 0xFF", QByteArray("a\xff" "b"), false},
        {"0xFF 0xFE", QByteArray("\xff\xfe"), false},
        {"lone continuation", QByteArray("\x80"), false},
        {"latin-1", QByteArray("Caf\xe9.jpg"), false},
        {"truncated two-byte", QByteArray("a\xc3"), false},
        {"truncated three-byte", QByteArray("\xe2\x82" "x"), false},
        {"truncated four-byte at end", QByteArray("\xf0\x9f\x98"), false},
        {"overlong slash", QByteArray("\xc0\xaf"), false},
        {"overlong NUL", QByteArray("\xc0\x80"), false},
        {"overlong three-byte", QByteArray("\xe0\x80\xaf"), false},
        {"overlong four-byte", QByteArray("\xf0\x80\x80\xaf"), false},
        {"encoded high surrogate", QByteArray("\xed\xa0\x80"), false},
        {"encoded surrogate pair", QByteArray("\xed\xa0\xbd\xed\xb8\x80"), false},
        {"encoded low surrogate of an escape", QByteArray("\xed\xb3\xbf"), false},
        {"above U+10FFFF", QByteArray("\xf4\x90\x80\x80"), false},
        {"five-byte lead", QByteArray("\xf8\x88\x80\x80\x80"), false},
        {"valid after invalid", QByteArray("\xff\xc3\xa9\xfe"), false},
    };
    for (const NameBytes &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = pathFromNative(row.bytes);
        EXPECT_EQ(nativePath(path), row.bytes);
        EXPECT_EQ(isValidUtf8Path(path), row.validUtf8);
        // fromUtf8 puts U+FFFD in place of bad bytes, so it can serve as the yardstick for valid
        // rows alone.
        if (row.validUtf8) {
            EXPECT_EQ(path, QString::fromUtf8(row.bytes));
        }
    }
}

TEST(FilePath, InvalidBytesBecomeOneLoneSurrogateEach)
{
    EXPECT_EQ(pathFromNative("a\xff" "b"), QStringLiteral("a") + escaped(0xFF) + QStringLiteral("b"));
    EXPECT_EQ(pathFromNative("\xe2\x82" "x"), escaped(0xE2) + escaped(0x82) + QStringLiteral("x"));
    EXPECT_EQ(pathFromNative("\xc0\x80"), escaped(0xC0) + escaped(0x80));
    EXPECT_EQ(pathFromNative("\xed\xa0\x80"), escaped(0xED) + escaped(0xA0) + escaped(0x80));
    // A valid sequence right after a bad byte is decoded as itself.
    EXPECT_EQ(pathFromNative("\xff\xc3\xa9"), escaped(0xFF) + QStringLiteral("\u00e9"));
}

TEST(FilePath, KeepsALeadingByteOrderMarkThatFromUtf8Drops)
{
    const QByteArray bytes("\xef\xbb\xbfname");
    // Dropping U+FEFF would lose the bytes EF BB BF, and the path would name another file.
    EXPECT_EQ(pathFromNative(bytes), QStringLiteral("\ufeffname"));
    EXPECT_EQ(nativePath(pathFromNative(bytes)), bytes);
}

TEST(FilePath, TextPathsEncodeAsUtf8)
{
    EXPECT_EQ(nativePath(QStringLiteral("/a/Caf\u00e9 \U0001F600")), QByteArray("/a/Caf\xc3\xa9 \xf0\x9f\x98\x80"));
    // Only U+DC80...U+DCFF stand for bytes; other lone surrogates hold no byte and are written as U+FFFD.
    EXPECT_EQ(nativePath(QString(QChar(char16_t(0xD800)))), QByteArray("\xef\xbf\xbd"));
    // 0x41 is ASCII and needs no escape, so U+DC41 must not turn into the letter A.
    EXPECT_EQ(nativePath(QString(QChar(char16_t(0xDC41)))), QByteArray("\xef\xbf\xbd"));
    EXPECT_FALSE(isValidUtf8Path(QString(QChar(char16_t(0xD800)))));
}

TEST(FilePath, EveryLeadingPairOfBytesRoundTrips)
{
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            // The two continuation bytes behind the pair can complete it: F0 9F 80 BF is one
            // character, E2 82 80 BF a character and a stray byte.
            const char raw[4] = {char(a), char(b), char(0x80), char(0xbf)};
            // The length is given because a or b may be zero.
            const QByteArray bytes(raw, 4);
            ASSERT_EQ(nativePath(pathFromNative(bytes)), bytes) << a << ' ' << b;
        }
    }
}
