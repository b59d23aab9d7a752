/*
 * Feeds written-out property lists to propertyListFromData and compares what comes back with the
 * expected value or refusal. A table row is built by reads or refuses, which add the document
 * around a bare element, or is spelled out where the document itself is the subject; expectCases
 * then runs the rows one after another. The result has three forms: a value, a readable document
 * that holds none, and a refusal with a reason. A second test feeds texts of many megabytes to
 * find which size limit answers first.
 */
#include "platform/defaults/PropertyList.h"

#include "support/TestSupport.h"

#include <QDateTime>
#include <QVariantList>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace varnelle;
using varnelle::test::utc;

namespace {

// Puts a body inside a complete document whose document type is external. That matters for
// entities: with an external type a parser may let an unknown reference pass, so a case built here
// proves that the reader refuses it by itself.
QByteArray inPlist(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">"
           + body + "</plist>\n";
}

// noValue and refused are kept apart because the reader answers them differently: an empty plist
// gives an optional that holds an invalid QVariant, a refused document gives std::nullopt.
enum class Outcome { value, noValue, refused };

struct Case {
    const char *name;
    QByteArray xml;
    Outcome outcome;
    // Left out in rows that expect no value or a refusal, where it is not looked at.
    QVariant value = {};
};

// The body is a bare element and the document is added here, so a row where the document matters
// is written out with its Outcome instead.
Case reads(const char *name, const QByteArray &body, const QVariant &value)
{
    return {name, inPlist(body), Outcome::value, value};
}

// Input that starts with an XML declaration or a plist element is taken as a whole document; the
// rest is wrapped. A case about an inner plist therefore has to bring its own outer one, or it
// would be passed on as it stands.
Case refuses(const char *name, const QByteArray &xml)
{
    return {name, xml.startsWith("<?xml") || xml.startsWith("<plist") ? xml : inPlist(xml), Outcome::refused};
}

// Runs each row through the reader. SCOPED_TRACE adds the row's name to a failure, since the
// checks are the same lines for the whole table. ASSERT_TRUE leaves the function, so a row that is
// refused against expectation also ends the rows after it.
void expectCases(const std::vector<Case> &cases)
{
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        QString problem;
        const std::optional<QVariant> read = propertyListFromData(row.xml, &problem);
        switch (row.outcome) {
        case Outcome::refused:
            // A refusal is two things at once: an empty optional and a reason in problem. When a
            // value comes back instead, the failure message shows it as XML.
            EXPECT_EQ(read, std::nullopt) << QString::fromUtf8(xmlPropertyListData(read.value_or(QVariant()))).toStdString();
            EXPECT_FALSE(problem.isEmpty());
            break;
        case Outcome::noValue:
            ASSERT_TRUE(read) << problem.toStdString();
            // The optional is set but holds an invalid QVariant: the document was read and had no
            // value in it.
            EXPECT_FALSE(read->isValid());
            break;
        case Outcome::value:
            ASSERT_TRUE(read) << problem.toStdString();
            // propertyListValuesEqual is used in place of the equality operator because the table
            // has a row for not-a-number, and a NaN does not equal itself under plain comparison.
            EXPECT_TRUE(propertyListValuesEqual(*read, row.value))
                << read->typeName() << " " << QString::fromUtf8(xmlPropertyListData(*read)).toStdString();
            break;
        }
    }
}

} // namespace

// Each file gives the value that a standard XML property-list reader (Python's plistlib) gives, or is refused
// where that reader refuses it. One reader reads the markup: "&;" is no reference to any XML reader, so it is
// refused wherever it stands; references are decoded before a value is read from its text, in linear time.
TEST(PropertyList, ValuesAreThoseAStandardReaderGives)
{
    // The bounds of qint64 mark where integers stop being accepted: 9223372036854775807 reads,
    // while 9223372036854775808 is refused and neither wraps round nor turns into a real.
    const qint64 largest = std::numeric_limits<qint64>::max();
    const qint64 smallest = std::numeric_limits<qint64>::min();
    // 1e400 is past the largest double and reads as infinity, where an integer past its range is
    // refused.
    const double infinity = std::numeric_limits<double>::infinity();
    // Base64 can be traced by its bits: a reference to A followed by AAA becomes AAAA, 24 zero
    // bits, so three zero bytes; AB== has 12 bits, 000000 and 000001, so one zero byte and four
    // bits dropped; AAAAA leaves one character past a group and is refused. Carriage returns
    // differ by how they are written: XML turns a literal one into a line feed before the value is
    // seen, while one given by reference is decoded later and stays. A leading zero does not mean
    // octal, so 010 is 10 and not 8.
    expectCases({
        refuses("\"&;\" in a text", "<string>Tom &; Jerry</string>"),
        refuses("\"&;\" at the start of a text", "<string>&;x</string>"),
        refuses("\"&;\" in a key", "<dict><key>&;</key><string>a</string></dict>"),
        refuses("\"&\" alone", "<string>a & b</string>"),
        refuses("a reference without its semicolon", "<string>&#65</string>"),
        reads("references of every kind", "<string>&lt;&#60;&#x3C;&amp;&gt;&quot;&apos;&#x1F600;</string>",
              QStringLiteral("<<<&>\"'😀")),
        reads("a leading zero is decimal", "<integer>010</integer>", qint64(10)),
        reads("hexadecimal", "<integer>0x1F</integer>", qint64(31)),
        reads("blanks and a sign around an integer", "<integer>\n +12 \n</integer>", qint64(12)),
        reads("the largest integer", "<integer>9223372036854775807</integer>", largest),
        reads("the smallest integer", "<integer>-9223372036854775808</integer>", smallest),
        reads("the largest integer in hexadecimal", "<integer>0x7fffffffffffffff</integer>", largest),
        reads("minus zero", "<integer>-0</integer>", qint64(0)),
        // A standard reader gives these as integers of any size; the store holds 64 signed bits.
        refuses("one past the largest integer", "<integer>9223372036854775808</integer>"),
        refuses("one below the smallest integer", "<integer>-9223372036854775809</integer>"),
        refuses("the largest unsigned integer", "<integer>18446744073709551615</integer>"),
        refuses("twenty nines", "<integer>99999999999999999999</integer>"),
        refuses("hexadecimal past the largest integer", "<integer>0x8000000000000000</integer>"),
        refuses("an integer followed by letters", "<integer>12abc</integer>"),
        refuses("a fraction as an integer", "<integer>1.5</integer>"),
        refuses("an empty integer", "<integer></integer>"),
        refuses("an integer without its text", "<integer/>"),
        refuses("a signed hexadecimal", "<integer>-0x10</integer>"),
        refuses("a bare 0x", "<integer>0x</integer>"),
        reads("reals in every written form", "<array><real>1.5</real><real> .5 </real><real>5.</real><real>-1E+3</real>"
                                             "<real>1e400</real><real>-Infinity</real><real>inf</real></array>",
              QVariantList{1.5, 0.5, 5.0, -1000.0, infinity, -infinity, infinity}),
        reads("not a number", "<real>nan</real>", std::numeric_limits<double>::quiet_NaN()),
        refuses("a real that is no number", "<real>abc</real>"),
        refuses("an empty real", "<real></real>"),
        refuses("a hexadecimal real", "<real>0x10</real>"),
        reads("a carriage return and line feed become a line feed", "<string>a\r\nb\rc</string>", QStringLiteral("a\nb\nc")),
        reads("a carriage return by reference stays", "<string>a&#13;b</string>", QStringLiteral("a\rb")),
        reads("a reference in data is decoded before base64", "<data>&#65;AAA</data>", QByteArray(3, '\0')),
        reads("data with blanks and padding", "<data>\n\tAA\n A=\n</data>", QByteArray(2, '\0')),
        reads("the bits after the last byte are dropped", "<data>AB==</data>", QByteArray(1, '\0')),
        reads("empty data", "<data/>", QByteArray()),
        refuses("data without its padding", "<data>AAA</data>"),
        refuses("data one character past a group", "<data>AAAAA</data>"),
        refuses("data starting with padding", "<data>=AAA</data>"),
        refuses("a control character", "<string>a\x01z</string>"),
        refuses("a control character by reference", "<string>&#1;</string>"),
        refuses("a NUL character by reference", "<string>&#0;</string>"),
        refuses("half a surrogate pair by reference", "<string>&#xD800;</string>"),
        refuses("U+FFFE", "<string>&#xFFFE;</string>"),
        refuses("bytes that are not UTF-8", "<string>\xff</string>"),
        refuses("an encoded surrogate", "<string>\xed\xa0\x80</string>"),
        reads("dates to the second, minute and day, blanks after",
              "<array><date>2020-01-02T03:04:05Z</date><date>2020-01-02T03:04Z</date><date>2020-01-02Z\n</date></array>",
              QVariantList{utc(2020, 1, 2, 3, 4, 5).toQDateTime(), utc(2020, 1, 2, 3, 4, 0).toQDateTime(),
                           utc(2020, 1, 2, 0, 0, 0).toQDateTime()}),
        reads("the first and the last day", "<array><date>0001-01-01T00:00:00Z</date><date>9999-12-31T23:59:59Z</date></array>",
              QVariantList{utc(1, 1, 1, 0, 0, 0).toQDateTime(), utc(9999, 12, 31, 23, 59, 59).toQDateTime()}),
        refuses("a date after blanks", "<date> 2020-01-02T03:04:05Z</date>"),
        refuses("a date with a fraction of a second", "<date>2020-01-02T03:04:05.5Z</date>"),
        refuses("a date without Z", "<date>2020-01-02T03:04:05</date>"),
        refuses("a year alone", "<date>2020Z</date>"),
        refuses("year 0", "<date>0000-01-02T03:04:05Z</date>"),
        refuses("30 February", "<date>2020-02-30T03:04:05Z</date>"),
        refuses("hour 24", "<date>2020-01-02T24:00:00Z</date>"),
        refuses("an empty date", "<date/>"),
        reads("text outside values is passed over",
              "x<dict>t<key>a</key>u<array>v<true/>w</array>y</dict>z", QVariantMap{{QStringLiteral("a"), QVariantList{true}}}),
        reads("text in a Boolean is passed over", "<array><true>x</true><false>y</false></array>", QVariantList{true, false}),
        reads("comments, instructions and CDATA inside a text", "<string>a<!--c-->b<?pi x?>c<![CDATA[<&>]]>d</string>",
              QStringLiteral("abc<&>d")),
        reads("a key given twice keeps its last value", "<dict><key>a</key><string>1</string><key>a</key><string>2</string></dict>",
              QVariantMap{{QStringLiteral("a"), QStringLiteral("2")}}),
        reads("attributes are passed over", "<string a=\"1\" b='>'>x</string>", QStringLiteral("x")),
        {"an empty plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"/>", Outcome::noValue},
        {"a plist holding only text", "<plist>\n x \n</plist>", Outcome::noValue},
        {"a value without a plist element", "<?xml version=\"1.0\"?><dict/>", Outcome::value, QVariantMap{}},
        {"a byte-order mark", "\xEF\xBB\xBF<plist><true/></plist>", Outcome::value, true},
        {"comments and blank lines after the end", "<plist><true/></plist>\n<!-- end -->\n\n", Outcome::value, true},
        {"the encoding the document declares", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist><string>\xc3\xa9</string></plist>",
         Outcome::value, QStringLiteral("Ã©")},
        refuses("text after the end", "<plist><true/></plist>x"),
        refuses("blanks before the declaration", " <?xml version=\"1.0\"?><plist><true/></plist>"),
        refuses("a key outside a dictionary", "<array><key>a</key></array>"),
        refuses("a key without its value", "<dict><key>a</key></dict>"),
        refuses("a value without its key", "<dict><string>a</string></dict>"),
        refuses("a key at the top", "<key>a</key>"),
        refuses("an entity declaration",
                "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY e \"x\">]><plist><string>&e;</string></plist>"),
        refuses("an undeclared entity", "<plist><string>a&e;b</string></plist>"),
        // A standard reader is lax with these; they are refused.
        refuses("an undeclared entity behind an external document type", "<string>a&e;b</string>"),
        refuses("digit group underscores", "<integer>1_000</integer>"),
        refuses("digits of another script", "<integer>\xd9\xa3</integer>"),
        refuses("stray characters in data", "<data>AA!AA</data>"),
        refuses("data after the padding", "<data>AA==AA==</data>"),
        refuses("text after a date", "<date>2020-01-02T03:04:05Zjunk</date>"),
        refuses("an element of another kind", "<array><foo/></array>"),
        refuses("an element inside a value", "<true><string>a</string></true>"),
        refuses("a prefixed element", "<array xmlns:x=\"u\"><x:true/></array>"),
        refuses("two values in the plist", "<string>a</string><string>b</string>"),
        refuses("a plist inside a plist", "<?xml version=\"1.0\"?><plist><plist><true/></plist></plist>"),
        refuses("an empty key without its value", "<dict><key></key></dict>"),
        // Python's codecs know more encodings than the parser.
        refuses("an encoding the parser does not know", "<?xml version=\"1.0\" encoding=\"utf8\"?><plist><true/></plist>"),
    });
}

// The reader's own size limit is the one that refuses a large file: a text of 12 MB reads (the parser
// would stop at 10 MB in one text node if it built a tree), one byte past 16 MiB is refused as too large.
TEST(PropertyList, TheSettingsFileLimitIsTheSizeLimit)
{
    // 12,000,000 bytes lie between the parser's 10 MB and the reader's 16 MiB, which is 16,777,216
    // bytes, so this size tells the two limits apart.
    const QByteArray text(12 * 1000 * 1000, 'x');
    const std::optional<QVariant> read = propertyListFromData(inPlist("<string>" + text + "</string>"));
    ASSERT_TRUE(read);
    // toString counts UTF-16 units, which equal the bytes here because the text is ASCII; a text
    // cut short would show in the count.
    EXPECT_EQ(read->toString().size(), text.size());
    QString problem;
    const QByteArray head = inPlist("<string>");
    const QByteArray tooLarge = head + QByteArray(16 * 1024 * 1024 - head.size() - 8, 'x') + "</string></plist>";
    // Makes sure that the sample is past the limit before the reader is asked, so that a later
    // change to the wrapper cannot leave it too short unnoticed.
    ASSERT_GT(tooLarge.size(), 16 * 1024 * 1024);
    EXPECT_EQ(propertyListFromData(tooLarge, &problem), std::nullopt);
    // The reason is checked too, since a document can also be refused for its markup and this test
    // is about its size.
    EXPECT_TRUE(problem.contains(QStringLiteral("too large"))) << problem.toStdString();
}
