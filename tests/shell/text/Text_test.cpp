/*
 * Holds the text helpers to tables of inputs and expected results: padding numbers for sorting,
 * splitting and joining lists, cutting prefixes and paths, finding digit runs, making UUID text,
 * choosing a language and writing strings to a device. The table tests walk a local array of rows,
 * and SCOPED_TRACE attaches the row's name or input to a failure, so a new case is usually just a
 * new row. The tests build their own inputs and can run in any order; the UUID generator is a
 * shared instance. The file tests work inside a temporary directory of their own.
 */
#include "shell/text/GetTags.h"
#include "shell/text/LocalizationManager.h"
#include "shell/text/NumberTokenizer.h"
#include "shell/text/OVFileUtilities.h"
#include "shell/text/StringUtilities.h"
#include "shell/text/UUIDGenerator.h"

#include "support/TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace varnelle;

namespace {
// Expected padding is given as a count, so a row shows its arithmetic: with a width of 32, a run
// of one digit needs zeros(31) and a run of two needs zeros(30).
QString zeros(int n)
{
    return QString(n, QLatin1Char('0'));
}
} // namespace

TEST(StringByExpandingAllNumberGroups, Cases)
{
    struct Row {
        const char *name;
        QString text;
        QString expected;
    };
    // Longer than the width of 32, to show that a long run is neither padded nor cut.
    const QString fortyDigits = QString(40, QLatin1Char('7'));
    // Each run is filled on the left to 32 characters, counted as a reader sees them and not in
    // UTF-16 units. "1" with a combining accent takes two units, and so does the digit outside the
    // basic plane, yet both get 31 zeros. "Numeric" is wider than 0 to 9: in the chapter title the
    // two numerals form one run with 30 zeros, while the letters around them stay as they are.
    const Row rows[] = {
        {"empty", QString(), QString()},
        {"no digits", QStringLiteral("photo.jpg"), QStringLiteral("photo.jpg")},
        {"two runs", QStringLiteral("a1b22"), QStringLiteral("a") + zeros(31) + "1b" + zeros(30) + "22"},
        {"only digits", QStringLiteral("42"), zeros(30) + "42"},
        {"run of 32 kept", QString(32, QLatin1Char('1')), QString(32, QLatin1Char('1'))},
        {"run of 40 kept", fortyDigits, fortyDigits},
        {"Arabic-Indic digits are numeric", QString::fromUtf8("x\u0661\u0662"), "x" + zeros(30) + QString::fromUtf8("\u0661\u0662")},
        {"fraction symbol is numeric", QString::fromUtf8("\u00BD"), zeros(31) + QString::fromUtf8("\u00BD")},
        {"digit with combining mark is one character", QString::fromUtf8("1\u0301"), zeros(31) + QString::fromUtf8("1\u0301")},
        {"digit outside the basic plane counts once", QString::fromUtf8("\U0001D7CE"), zeros(31) + QString::fromUtf8("\U0001D7CE")},
        // Letters by category, numbers by their Unicode numeric type.
        {"CJK numerals are numeric", QString::fromUtf8("第二十章"),
         QString::fromUtf8("第") + zeros(30) + QString::fromUtf8("二十章")},
        {"financial CJK numeral is numeric", QString::fromUtf8("壹x"), zeros(31) + QString::fromUtf8("壹x")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(stringByExpandingAllNumberGroups(row.text), row.expected);
    }
}

// Plain text comparison would put "file10" before "file9", since '1' sorts below '9'. Once padded,
// the runs end in 09 and 10, so the first difference falls on digits of the same place. In the
// second pair the first run decides, 2 before 10, although the later runs, 99 and 1, point the
// other way.
TEST(StringByExpandingAllNumberGroups, SortsNumbersByValue)
{
    EXPECT_LT(stringByExpandingAllNumberGroups(QStringLiteral("file9")),
              stringByExpandingAllNumberGroups(QStringLiteral("file10")));
    EXPECT_LT(stringByExpandingAllNumberGroups(QStringLiteral("IMG_2-99.jpg")),
              stringByExpandingAllNumberGroups(QStringLiteral("IMG_10-1.jpg")));
}

// Most texts take a quicker walk than the one over grapheme clusters; it must give the same keys, so
// the two walks are compared on awkward texts and on every code unit below the combining marks (where
// the quick walk is taken) between digits, after one and before one.
TEST(StringByExpandingAllNumberGroups, QuickWalkGivesTheGraphemeWalksResult)
{
    // Run lengths 33, 32 and 31 in one text sit just above, at and just below the padding width.
    // CR LF matters because it is one grapheme cluster made of two units that both lie in the
    // quick walk's range. The later texts have units from U+0300 up, where clusters and units can
    // differ.
    const QString texts[] = {
        QString(),
        QStringLiteral("7"),
        QStringLiteral("12abc34"),
        QStringLiteral("IMG_0001.JPG"),
        QStringLiteral("/Users/x/2019/Roll 3/IMG_12.jpg"),
        QStringLiteral("1\r\n2\r3\n"),
        QStringLiteral("\r\n"),
        QString(33, QLatin1Char('9')) + "x" + QString(32, QLatin1Char('1')) + "y" + QString(31, QLatin1Char('2')),
        QString::fromUtf8("caf\u00e9 2 \u00c5ngstr\u00f6m 10"),
        QString::fromUtf8("x\u0663y"),   // Arabic-Indic three
        QString::fromUtf8("1\u00b2 3\u00be"), // superscript two, three quarters
        QString::fromUtf8("1\u0301 2"),  // a combining mark after a digit
        QString::fromUtf8("1\u03012"),   // ... within a run of digits
        QString::fromUtf8("a\u0301b"),
        QString::fromUtf8("1\u200d2"),   // zero width joiner
        QString::fromUtf8("\u0600" "12"), // a prepended concatenation mark before digits
        QString::fromUtf8("\U0001F600" "5\U0001D7CF"), // surrogate pairs: an emoji, a mathematical digit
        QString(QChar(0xD800)) + "1",    // a lone surrogate
        QString::fromUtf8("第二十章 3"),
        QString::fromUtf8("\u0085" "1\u2028" "2"),
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(stringByExpandingAllNumberGroups(text), detail::stringByExpandingAllNumberGroupsByGraphemes(text));
    }
    // Stops just before U+0300, the first combining mark.
    for (char16_t unit = 1; unit < 0x300; ++unit) {
        const QString c(QChar{unit});
        // The doubled unit adds the case where the unit meets itself: for '5' it is a run of two
        // digits, for a letter no run at all.
        for (const QString &text : {QString("1" + c + "2"), QString(c + "34"), QString("56" + c), c + c}) {
            SCOPED_TRACE(int(unit));
            // ASSERT ends the test at the first mismatch; the loops make about three thousand
            // comparisons, and one broken rule could otherwise report most of them.
            ASSERT_EQ(stringByExpandingAllNumberGroups(text), detail::stringByExpandingAllNumberGroupsByGraphemes(text));
        }
    }
}

TEST(StringUtilities, CommaSeparatedValues)
{
    struct Row {
        const char *name;
        QString text;
        QStringList expected;
    };
    // Empty pieces are dropped before trimming, not after. ",jpg, ,  png ,," splits into "",
    // "jpg", " ", "  png ", "" and "". The truly empty ones go, while " " survives and only then
    // trims to an empty string. Swapping the two steps would lose that entry.
    const Row rows[] = {
        {"empty pieces dropped, blank piece kept empty", QStringLiteral(",jpg, ,  png ,,"),
         {QStringLiteral("jpg"), QString(), QStringLiteral("png")}},
        {"empty text", QString(), {}},
        {"line breaks trimmed", QStringLiteral("\tjpg\n,\r\ntif "), {QStringLiteral("jpg"), QStringLiteral("tif")}},
        {"inner spaces kept", QStringLiteral("raw file, x"), {QStringLiteral("raw file"), QStringLiteral("x")}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(transformCommaSeparatedValuesIntoStringArray(row.text), row.expected);
    }
}

TEST(StringUtilities, RemovePrefix)
{
    struct Row {
        const char *name;
        QString text, prefix, expected;
    };
    // The prefix is cut once, from the start only and by exact case; in all other rows the text
    // comes back unchanged.
    const Row rows[] = {
        {"prefix at the start", QStringLiteral("/a/b"), QStringLiteral("/a"), QStringLiteral("/b")},
        {"prefix elsewhere", QStringLiteral("x/a/b"), QStringLiteral("/a"), QStringLiteral("x/a/b")},
        {"empty prefix", QStringLiteral("/a/b"), QString(), QStringLiteral("/a/b")},
        {"whole text", QStringLiteral("/a"), QStringLiteral("/a"), QString()},
        {"case matters", QStringLiteral("/A/b"), QStringLiteral("/a"), QStringLiteral("/A/b")},
        {"prefix longer than text", QStringLiteral("/a"), QStringLiteral("/a/b"), QStringLiteral("/a")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(withStringRemovedFromFront(row.text, row.prefix), row.expected);
    }
}

TEST(StringUtilities, DeletingLastPathComponent)
{
    struct Row {
        const char *path, *expected;
    };
    // Slashes at the end do not count as a component, so "/a/b//" gives "/a" just as "/a/b" does,
    // and a doubled slash before the last component goes with it. The root stays the root, and a
    // lone relative name leaves nothing. The last row shows that a line break is an ordinary
    // character of a name.
    const Row rows[] = {
        {"/a/b", "/a"}, {"/a/b/", "/a"}, {"/a", "/"}, {"/", "/"}, {"", ""}, {"a", ""},
        {"a/b", "a"}, {"/a//b", "/a"}, {"//a", "/"}, {"/a/b//", "/a"}, {"-n/\nx", "-n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(deletingLastPathComponent(QString::fromUtf8(row.path)), QString::fromUtf8(row.expected));
    }
}

TEST(StringUtilities, EncodedLineBreaksAndTabs)
{
    struct Row {
        const char *name;
        QString text, expected;
    };
    // A backslash already in the text is not escaped, so the result cannot be turned back
    // reliably: in the last row a typed backslash-n and a real line break come out alike.
    const Row rows[] = {
        {"plain", QStringLiteral("a b"), QStringLiteral("a b")},
        {"CR LF pair", QStringLiteral("a\r\nb"), QStringLiteral("a\\r\\nb")},
        {"tab", QStringLiteral("a\tb"), QStringLiteral("a\\tb")},
        {"existing backslash-n untouched", QStringLiteral("a\\n\nb"), QStringLiteral("a\\n\\nb")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(withEncodedLineBreaksAndTabs(row.text), row.expected);
    }
}

TEST(StringUtilities, JoinLists)
{
    // The separator goes between items only, as a comma and one space; a single item comes back
    // without it.
    EXPECT_EQ(asCommaSeparatedString({QStringLiteral("a\n"), QStringLiteral("b")}), QStringLiteral("a, b"));
    EXPECT_EQ(asCommaSeparatedString({}), QString());
    EXPECT_EQ(asCommaSeparatedString({QStringLiteral("only")}), QStringLiteral("only"));
    // Only line breaks are trimmed, not spaces.
    EXPECT_EQ(asSeparatedString({QStringLiteral("\r\n x \n"), QStringLiteral("y")}, QStringLiteral("|")),
              QStringLiteral(" x |y"));
}

TEST(NumberTokenizer, Runs)
{
    struct Row {
        const char *name;
        QString text;
        std::vector<TextRange> runs;
    };
    // A range is a start and a length in UTF-16 units: in "IMG_0042-7.jpg" the first run starts at
    // 4 and is 4 long, the second starts at 9. Unlike the padding above, only 0 to 9 count here,
    // so the Arabic-Indic digits are skipped and the run starts at 2.
    const Row rows[] = {
        {"file name", QStringLiteral("IMG_0042-7.jpg"), {{4, 4}, {9, 1}}},
        {"empty", QString(), {}},
        {"no digits", QStringLiteral("abc"), {}},
        {"digits only", QStringLiteral("2024"), {{0, 4}}},
        {"run at the end", QStringLiteral("a1b22"), {{1, 1}, {3, 2}}},
        {"other scripts' digits do not count", QString::fromUtf8("\u0661\u06622"), {{2, 1}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const NumberTokenizer tokenizer(row.text);
        ASSERT_EQ(tokenizer.numberOfBlocks(), int(row.runs.size()));
        for (int i = 0; i < int(row.runs.size()); ++i) {
            EXPECT_EQ(tokenizer.getNumberTokenRangeFromLeft(i), row.runs[i]);
            // Counting from the right mirrors the left: with two runs, index 0 from the right is
            // index 1 from the left.
            EXPECT_EQ(tokenizer.getNumberTokenRangeFromRight(i), row.runs[row.runs.size() - 1 - i]);
        }
        // An index outside the runs yields this value instead of failing. For a text without
        // digits even index 0 is outside.
        const TextRange none{TextRange::notFound, 0};
        EXPECT_EQ(tokenizer.getNumberTokenRangeFromLeft(int(row.runs.size())), none);
        EXPECT_EQ(tokenizer.getNumberTokenRangeFromLeft(-1), none);
        EXPECT_EQ(tokenizer.getNumberTokenRangeFromRight(int(row.runs.size())), none);
    }
}

TEST(NumberTokenizer, KeepsAtMostTheTableSize)
{
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("a1");
    // The text has 300 runs, more than the table holds, and the surplus at the end is dropped. Run
    // k starts at 2k + 1, so the last one kept, k = 254, starts at 509.
    const NumberTokenizer tokenizer(text);
    EXPECT_EQ(tokenizer.numberOfBlocks(), NumberTokenizer::maxBlocks);
    EXPECT_EQ(tokenizer.getNumberTokenRangeFromRight(0), (TextRange{2 * 254 + 1, 1}));
}

TEST(UUIDGenerator, CanonicalForm)
{
    UUIDGenerator &generator = UUIDGenerator::sharedInstance();
    EXPECT_EQ(&generator, &UUIDGenerator::sharedInstance());
    const QRegularExpression canonical(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    const QRegularExpression plain(QStringLiteral("^[0-9A-F]{32}$"));
    QSet<QString> seen;
    for (int i = 0; i < 100; ++i) {
        const QString id = generator.createUUID();
        EXPECT_TRUE(canonical.match(id).hasMatch()) << id.toStdString();
        // A set swallows duplicates, so a final size of 100 proves that all the identifiers
        // differ.
        seen.insert(id);
        EXPECT_TRUE(plain.match(generator.stringWithoutDashes()).hasMatch());
    }
    EXPECT_EQ(seen.size(), 100);
}

TEST(LocalizationManager, ChoosesByPreferences)
{
    struct Row {
        const char *name;
        QStringList languages;
        bool german;
    };
    // The first entry that is German or English decides, whatever its region; other languages are
    // passed over, and English is the answer when neither occurs. "en_GB" stands before "de" on
    // purpose: were the underscore form not recognised, German would win.
    const Row rows[] = {
        {"German first", {QStringLiteral("de-CH"), QStringLiteral("en-US")}, true},
        {"English first", {QStringLiteral("en_GB"), QStringLiteral("de")}, false},
        {"neither, then German", {QStringLiteral("fr-FR"), QStringLiteral("de-DE")}, true},
        {"neither at all", {QStringLiteral("fr"), QStringLiteral("ja")}, false},
        {"none", {}, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(LocalizationManager(row.languages).useGerman(), row.german);
    }
    LocalizationManager system; // whatever the machine says, it answers
    (void)system.useGerman();
}

TEST(OVFileUtilities, WritesUtf8UpToTheFirstZero)
{
    test::TempDir dir;
    QFile file(dir.filePath(QStringLiteral("out.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_TRUE(OVFileUtilities::writeString(QString::fromUtf8("Grüße"), file));
    // The text ends at the zero character: "cd" is not written, and the call still reports
    // success.
    EXPECT_TRUE(OVFileUtilities::writeString(QStringLiteral("ab") + QChar(0) + QStringLiteral("cd"), file));
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The two writes follow each other with no terminator or separator between them. The literal
    // is split after \x9F because e, a and b are hex digits and would otherwise be read as part of
    // the escape.
    EXPECT_EQ(file.readAll(), QByteArray("Gr\xC3\xBC\xC3\x9F" "eab"));

    // The buffer is not opened, so it refuses the write.
    QBuffer closed;
    EXPECT_FALSE(OVFileUtilities::writeString(QStringLiteral("x"), closed)) << "a refused write is reported";
}

TEST(GetTags, NeverReadsTags)
{
    test::TempDir dir;
    QFile file(dir.filePath(QStringLiteral("song.mp3")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The length is passed because the data holds zero bytes, at which a plain C string would end.
    // The file starts with an ID3 mark, and the result is still empty.
    file.write("ID3\x03\x00\x00\x00\x00\x00\x00", 10);
    file.close();
    EXPECT_FALSE(GetTags(file.fileName()).has_value());
    EXPECT_FALSE(GetTags(QStringLiteral("/no/such/file.mp3")).has_value());
}

TEST(StringUtilities, WithNumbers)
{
    // Numbers fill the placeholders from left to right. Surplus numbers are ignored, and a
    // placeholder without a number stays in the text.
    EXPECT_EQ(withNumbers(QStringLiteral("%d out of %d items"), {3, 10}), QStringLiteral("3 out of 10 items"));
    EXPECT_EQ(withNumbers(QStringLiteral("item %d"), {7, 8}), QStringLiteral("item 7"));
    EXPECT_EQ(withNumbers(QStringLiteral("%d of %d"), {-1}), QStringLiteral("-1 of %d"));
    EXPECT_EQ(withNumbers(QStringLiteral("none"), {1}), QStringLiteral("none"));
}
