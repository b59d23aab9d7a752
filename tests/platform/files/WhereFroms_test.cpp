#include "FilesTestHelpers.h"

#include "platform/FilePath.h"
#include "platform/files/WhereFroms.h"
#include "support/TestSupport.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <plist/plist.h>

#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <optional>

using namespace varnelle;
using namespace varnelle::test;

namespace {

namespace attr = whereFromAttributes;

// A Mac where-from list as the system writes it, made by libplist.
QByteArray binaryList(const QStringList &texts)
{
    plist_t array = plist_new_array();
    for (const QString &text : texts)
        plist_array_append_item(array, plist_new_string(text.toUtf8().constData()));
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(array, &bytes, &length);
    plist_free(array);
    QByteArray data(bytes, qsizetype(length));
    plist_to_bin_free(bytes);
    return data;
}

QByteArray be(std::uint64_t value, int width)
{
    QByteArray bytes;
    for (int i = width - 1; i >= 0; --i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
    return bytes;
}

QByteArray ascii(const QByteArray &text)
{
    return char(0x50 | text.size()) + text; // short texts only
}

struct Trailer {
    int offsetSize = 1;
    int referenceSize = 1;
    std::uint64_t objectCount = 0;
    std::uint64_t topObject = 0;
    std::uint64_t tableOffset = 0;
    QList<std::uint64_t> offsets;
};

// A binary property list put together by hand from encoded objects (object 0 on top), with one-byte
// offsets and references unless the tweak says otherwise, so that every field can be set to a lie.
QByteArray handMade(const QList<QByteArray> &objects, const std::function<void(Trailer &)> &tweak = {})
{
    QByteArray data("bplist00");
    Trailer trailer;
    for (const QByteArray &object : objects) {
        trailer.offsets.append(std::uint64_t(data.size()));
        data += object;
    }
    trailer.objectCount = std::uint64_t(objects.size());
    trailer.tableOffset = std::uint64_t(data.size());
    if (tweak)
        tweak(trailer);
    for (std::uint64_t offset : trailer.offsets)
        data += be(offset, 1);
    data += QByteArray(6, '\0');
    data += char(trailer.offsetSize);
    data += char(trailer.referenceSize);
    data += be(trailer.objectCount, 8) + be(trailer.topObject, 8) + be(trailer.tableOffset, 8);
    return data;
}

} // namespace

TEST(WhereFroms, binaryListReader)
{
    const QString umlaut = QStringLiteral("https://example.com/Gr\u00FC\u00DFe/\U0001F600.pdf");
    QStringList twenty;
    for (int i = 0; i < 20; ++i)
        twenty << QStringLiteral("https://example.com/%1").arg(i);
    const QByteArray good = binaryList({QStringLiteral("https://example.com/file.zip"), QStringLiteral("https://example.com/")});

    struct Row {
        const char *name;
        QByteArray data;
        std::optional<QStringList> expected;
    };
    const Row rows[] = {
        {"two ASCII texts, long enough for an extended length", good,
         QStringList{QStringLiteral("https://example.com/file.zip"), QStringLiteral("https://example.com/")}},
        {"UTF-16 text with a surrogate pair", binaryList({umlaut}), QStringList{umlaut}},
        {"twenty elements: extended list count", binaryList(twenty), twenty},
        {"empty list", binaryList({}), QStringList{}},
        {"hand-made list", handMade({"\xA2\x01\x02", ascii("a"), ascii("b")}), QStringList{"a", "b"}},
        {"NUL inside a text leaves that text out",
         handMade({"\xA2\x01\x02", ascii(QByteArray("a\0b", 3)), ascii("c")}), QStringList{"c"}},
        {"NUL inside a UTF-16 text", handMade({"\xA2\x01\x02", QByteArray("\x62\x00\x41\x00\x00", 5), ascii("c")}),
         QStringList{"c"}},
        {"other kinds of element are left out", handMade({QByteArray("\xA3\x01\x02\x00", 4), QByteArray("\x10\x05", 2), ascii("x")}),
         QStringList{"x"}},
        {"truncated", good.left(good.size() / 2), std::nullopt},
        {"trailer only", good.right(32), std::nullopt},
        {"not a property list", QByteArray("https://example.com/"), std::nullopt},
        {"XML property list", QByteArray("<?xml version=\"1.0\"?><plist><array/></plist>"), std::nullopt},
        {"top object is a text", handMade({ascii("a")}), std::nullopt},
        {"huge offset table offset",
         handMade({"\xA1\x01", ascii("a")}, [](Trailer &t) { t.tableOffset = 0xFFFFFFFFFFFFFFF0ull; }), std::nullopt},
        {"huge object count",
         handMade({"\xA1\x01", ascii("a")}, [](Trailer &t) { t.objectCount = 0x2000000000000001ull; }), std::nullopt},
        {"huge top object", handMade({"\xA1\x01", ascii("a")}, [](Trailer &t) { t.topObject = ~0ull; }), std::nullopt},
        {"offset size zero", handMade({"\xA1\x01", ascii("a")}, [](Trailer &t) { t.offsetSize = 0; }), std::nullopt},
        {"reference size nine", handMade({"\xA1\x01", ascii("a")}, [](Trailer &t) { t.referenceSize = 9; }), std::nullopt},
        {"object offset inside the offset table",
         handMade({"\xA1\x01", ascii("a")}, [](Trailer &t) { t.offsets[1] = t.tableOffset; }), std::nullopt},
        {"object offset inside the header",
         handMade({"\xA1\x01", ascii("a")}, [](Trailer &t) { t.offsets[1] = 3; }), std::nullopt},
        {"object count that overflows with eight-byte offsets",
         handMade({"\xA1\x01", ascii("a")},
                  [](Trailer &t) {
                      t.offsetSize = 8;
                      t.objectCount = 0x2000000000000001ull;
                  }),
         std::nullopt},
        {"reference out of range", handMade({"\xA1\x07", ascii("a")}), std::nullopt},
        {"huge list count", handMade({QByteArray("\xAF\x13", 2) + be(~0ull, 8) + "\x01", ascii("a")}), std::nullopt},
        {"huge text length", handMade({"\xA1\x01", QByteArray("\x5F\x13", 2) + be(~0ull >> 1, 8) + "abc"}),
         std::nullopt},
        {"huge UTF-16 length", handMade({"\xA1\x01", QByteArray("\x6F\x13", 2) + be(~0ull >> 1, 8) + "abc"}),
         std::nullopt},
        {"text runs into the offset table", handMade({"\xA1\x01", "\x59" "abc"}), std::nullopt},
        {"list that holds itself", handMade({QByteArray("\xA2\x00\x01", 3), ascii("a")}), QStringList{"a"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QString error;
        const std::optional<QStringList> texts = textsFromBinaryPropertyList(row.data, &error);
        EXPECT_EQ(texts, row.expected);
        EXPECT_EQ(error.isEmpty(), texts.has_value()) << error.toStdString();
    }
}

TEST(WhereFroms, credentialsAreRemoved)
{
    const struct {
        const char *text;
        const char *expected;
    } rows[] = {
        {"https://user:secret@example.com/a", "https://example.com/a"},
        {"ftp://anonymous@ftp.example.com/pub/f.tar", "ftp://ftp.example.com/pub/f.tar"},
        {"http://us@er:p@ss@example.com:8080/x?to=a@b#c@d", "http://example.com:8080/x?to=a@b#c@d"},
        {"https://user:pw@example.com", "https://example.com"},
        {"http://user:pw@[broken/path", "http://[broken/path"},
        {"https://example.com/%20a@b", "https://example.com/%20a@b"},
        {"https://example.com/page", "https://example.com/page"},
        {"//user@example.com/a", "//example.com/a"},
        {"mailto:someone@example.com", "mailto:someone@example.com"},
        {"downloaded from a friend", "downloaded from a friend"},
        {"", ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        const QString result = withoutCredentials(QString::fromLatin1(row.text));
        EXPECT_EQ(result, QString::fromLatin1(row.expected));
        EXPECT_TRUE(QUrl(result).userInfo().isEmpty());
    }
}

TEST(WhereFroms, unionOfTheRecords)
{
    TempDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray damaged = binaryList({QStringLiteral("https://example.com/lost")}).chopped(5);
    struct Attribute {
        const char *name;
        QByteArray value;
    };
    struct Row {
        const char *name;
        QList<Attribute> attributes;
        QStringList expected;
        bool reportsProblem = false;
    };
    const Row rows[] = {
        {"Mac list only", {{attr::macList, binaryList({"https://example.com/f.zip", "https://example.com/"})}},
         {"https://example.com/f.zip", "https://example.com/"}},
        {"download origin only", {{attr::origin, "https://example.com/f.zip"}}, {"https://example.com/f.zip"}},
        {"all three with a repeat, Mac list first",
         {{attr::referrer, "https://example.com/page"},
          {attr::origin, "https://example.com/f.zip"},
          {attr::macList, binaryList({"https://example.com/f.zip", "https://example.com/other"})}},
         {"https://example.com/f.zip", "https://example.com/other", "https://example.com/page"}},
        {"credentials removed from every source, then repeats",
         {{attr::macList, binaryList({"https://user:secret@example.com/a"})},
          {attr::origin, "https://example.com/a"},
          {attr::referrer, "ftp://anonymous:me@ftp.example.com/"}},
         {"https://example.com/a", "ftp://ftp.example.com/"}},
        {"closing NUL and white space", {{attr::origin, QByteArray("https://example.com/f.zip\n\0", 27)}},
         {"https://example.com/f.zip"}},
        {"NUL inside an origin", {{attr::origin, QByteArray("https://example.com/\0evil", 25)}, {attr::referrer, "r"}},
         {"r"}, true},
        {"damaged Mac list gives nothing from it",
         {{attr::macList, damaged}, {attr::origin, "https://example.com/kept"}},
         {"https://example.com/kept"}, true},
        {"empty values", {{attr::origin, ""}, {attr::macList, binaryList({"", "  "})}}, {}},
        {"nothing recorded", {}, {}},
    };
    int index = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = dir.filePath(QStringLiteral("download-%1").arg(index++));
        ASSERT_TRUE(writeFile(path, "data"));
        for (const Attribute &attribute : row.attributes)
            ASSERT_TRUE(setRawAttribute(path, attribute.name, attribute.value));
        QString error;
        EXPECT_EQ(whereFroms(path, &error), row.expected);
        EXPECT_EQ(!error.isEmpty(), row.reportsProblem) << error.toStdString();
        if (row.reportsProblem) {
            EXPECT_TRUE(error.contains(path));
        }
    }
}

TEST(WhereFroms, linksAreNotFollowedAndMissingFilesSaySo)
{
    TempDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("-target\nname"));
    ASSERT_TRUE(writeFile(target, "data"));
    ASSERT_TRUE(setRawAttribute(target, attr::origin, "https://example.com/t"));
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_EQ(::symlink(nativePath(target).constData(), nativePath(link).constData()), 0);

    QString error;
    EXPECT_EQ(whereFroms(target, &error), QStringList{QStringLiteral("https://example.com/t")});
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(whereFroms(link, &error).isEmpty());
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();

    const QString missing = dir.filePath(QStringLiteral("missing"));
    EXPECT_TRUE(whereFroms(missing, &error).isEmpty());
    EXPECT_TRUE(error.contains(missing)) << error.toStdString();
}

TEST(WhereFroms, removalTakesEveryRecordAndLeavesLinksAndOtherAttributes)
{
    TempDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("-target\nname"));
    ASSERT_TRUE(writeFile(target, "data"));
    ASSERT_TRUE(setRawAttribute(target, attr::macList, binaryList({QStringLiteral("https://example.com/a")})));
    ASSERT_TRUE(setRawAttribute(target, attr::origin, "https://example.com/t"));
    ASSERT_TRUE(setRawAttribute(target, "user.other", "kept"));
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_EQ(::symlink(nativePath(target).constData(), nativePath(link).constData()), 0);

    QString error;
    EXPECT_TRUE(removeWhereFroms(link, &error)) << error.toStdString();
    EXPECT_EQ(whereFroms(target).size(), 2) << "a link is changed itself, never its target";

    EXPECT_TRUE(removeWhereFroms(target, &error)) << error.toStdString();
    EXPECT_TRUE(whereFroms(target).isEmpty());
    EXPECT_GE(::getxattr(nativePath(target).constData(), "user.other", nullptr, 0), 0);
    EXPECT_TRUE(removeWhereFroms(target, &error)) << "nothing left to remove is no error";

    const QString missing = dir.filePath(QStringLiteral("missing"));
    EXPECT_FALSE(removeWhereFroms(missing, &error));
    EXPECT_TRUE(error.contains(missing)) << error.toStdString();
}
