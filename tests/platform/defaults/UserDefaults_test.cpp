/*
 * Exercises the settings store against real files in temporary folders: a value set on one
 * instance is read back from memory, from a second instance or straight from the file. Recorder
 * watches the notifications for a key, while child processes of this same program act as rival
 * writers or are killed part way. Work that the store finishes later, on the main thread, is
 * awaited with spinUntil, so the checks on it must come after that call. Helpers build binary and
 * deeply nested files for the refusal tests, and the PropertyList tests look at the reader and the
 * writer directly.
 */
#include "platform/defaults/PropertyList.h"
#include "platform/defaults/UserDefaults.h"

#include "support/QtTestHelpers.h"
#include "support/TestSupport.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <thread>

using namespace varnelle;
using varnelle::test::fileBytes;
using varnelle::test::propertyListFile;
using varnelle::test::spinUntil;
using varnelle::test::utc;
using varnelle::test::writeFile;
using varnelle::test::TempDir;

namespace {

// A binary property list {"a": value}, as a copy from another system might be; the value is given
// as its encoded object (marker byte and contents).
QByteArray binaryPlistWithValue(const QByteArray &valueObject)
{
    // Byte offsets: the header fills 0 to 7, the dictionary starts at 8, the key at 11 and the
    // value at 13, which is the 08 0b 0d of the table appended below. A change to one part moves
    // the offsets of those after it.
    QByteArray bytes("bplist00");
    bytes += QByteArray::fromHex("d10102"); // a dictionary of one entry: key object 1, value object 2
    bytes += QByteArray::fromHex("5161"); // "a"
    bytes += valueObject;
    // The offset table follows the value, so its place depends on the value's length: the three
    // bytes of "xy" start at 13 and put the table at 16. The place is kept in one byte, so it must
    // not pass 255.
    const char offsetTable = char(bytes.size());
    bytes += QByteArray::fromHex("080b0d");
    // The trailer starts here: six zero bytes, then 1 as the size of an offset and 1 as the size
    // of an object reference. After that come the number of objects, 3, the index of the top
    // object, 0, and the start of the table, each in eight bytes with the high byte first.
    bytes += QByteArray(6, '\0') + QByteArray::fromHex("0101");
    bytes += QByteArray::fromHex("0000000000000003") + QByteArray::fromHex("0000000000000000");
    bytes += QByteArray(7, '\0') + offsetTable;
    return bytes;
}

// A settings file whose one value is `depth` arrays, one inside the other.
QByteArray nestedArrays(int depth)
{
    // The root dictionary adds a level of its own: a depth of 3 gives four containers in all. The
    // text is built without recursion, so 50,000 levels cost this helper no stack.
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>" + QByteArray("<array>").repeated(depth)
           + QByteArray("</array>").repeated(depth) + "</dict></plist>";
}

// Wraps the integer 1 in lists from the inside out: a depth of 0 gives 1 itself, 2 gives a list
// holding a list holding 1. It makes a value and not a file, so it serves the tests of writing.
QVariant nestedValue(int depth)
{
    QVariant value = qint64(1);
    for (int i = 0; i < depth; ++i)
        value = QVariantList{value};
    return value;
}

QStringList damagedCopies(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.damaged-*")}, QDir::Files);
}

// A record of the notifications one key received.
struct Recorder {
    QStringList values;
    int calls = 0;
    bool allOnMainThread = true;
    // Declared last, so it is destroyed first, while the fields that its callback writes to still
    // exist.
    KeyValueObservation observation;

    // The callback keeps the recorder's address, so the recorder must stay where it is while it is
    // watching. It also refers to defaults, which has to live as long as the watch can fire.
    void observe(UserDefaults &defaults, const QString &key)
    {
        observation = defaults.observeKey(key, [this, &defaults, key](KeyValueObservable *object, const QString &changed) {
            EXPECT_EQ(object, &defaults);
            EXPECT_EQ(changed, key);
            ++calls;
            allOnMainThread = allOnMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
            // Reads the store from inside the callback: the list shows what a listener finds at
            // that moment, and an absent value is recorded as an empty text.
            values.append(defaults.object(key).toString());
        });
    }
};

} // namespace

// Child processes of this test program.

// Arguments: file, key prefix, number of keys, rounds. Writes every key once per round, the round
// number as its value.
VARNELLE_CHILD_ENTRY(writeRounds)
{
    // A failed write ends the process with 1, which the parent sees as the exit code. Rounds run
    // outside keys, so all keys advance together and each ends with the value of rounds.
    UserDefaults defaults(arguments.at(0));
    const QString prefix = arguments.at(1);
    const int keys = arguments.at(2).toInt();
    const int rounds = arguments.at(3).toInt();
    for (int round = 1; round <= rounds; ++round)
        for (int key = 0; key < keys; ++key)
            if (!defaults.setValue(prefix + QString::number(key), qint64(round)))
                return 1;
    return 0;
}

// Arguments: file. Writes forever, announcing on standard output once writing is under way.
VARNELLE_CHILD_ENTRY(writeForever)
{
    UserDefaults defaults(arguments.at(0));
    const QString bulk(20000, QLatin1Char('x'));
    for (qint64 i = 0;; ++i) {
        // Both keys go out in one call and carry the same number, so a file that mixes two writes
        // shows itself by a bulk text that does not end in the counter.
        defaults.setValues({{QStringLiteral("counter"), i}, {QStringLiteral("bulk"), bulk + QString::number(i)}});
        if (i == 20) {
            fputs("writing\n", stdout);
            // Standard output to a pipe is buffered, so without the flush the parent would wait
            // for a line that stays in this process.
            fflush(stdout);
        }
    }
}

// Arguments: file, key, text value.
VARNELLE_CHILD_ENTRY(writeOne)
{
    UserDefaults defaults(arguments.at(0));
    return defaults.setValue(arguments.at(1), arguments.at(2)) ? 0 : 1;
}

// Writes through one instance and reads through another opened afterwards, so what is compared has
// been through the file. Each row's name doubles as its key.
TEST(UserDefaults, EveryPropertyListTypeRoundTripsThroughTheFileWithItsType)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("types.plist"));
    struct Row {
        const char *name;
        QVariant value;
    };
    const QVariantMap nested{{QStringLiteral("inner"), QVariantMap{{QStringLiteral("list"), QVariantList{qint64(1), QStringLiteral("1"), true}}}},
                             {QStringLiteral("empty map"), QVariantMap{}}};
    // The rows pick values that a text format can blur: 2.0 against the integer 2, a carriage
    // return against a line feed, empty text and empty data against nothing, one third and the
    // smallest denormal against a shorter decimal. Data holding NUL bytes is built with its
    // length, 4, since a plain literal would end at its first byte.
    const std::vector<Row> rows = {
        {"text with markup, accents, line breaks", QStringLiteral("a<b>&\"' é ☃\nline two\ttab")},
        {"text with carriage returns, which XML reads as line feeds", QStringLiteral("a\r\nb\rc ]]> &; 😀")},
        {"empty text", QString(QLatin1String(""))},
        {"text that begins with a byte order mark", QStringLiteral("\uFEFFfirst")},
        {"integer", qint64(2)},
        {"negative integer", qint64(-42)},
        {"largest integer", std::numeric_limits<qint64>::max()},
        {"smallest integer", std::numeric_limits<qint64>::min()},
        {"double", 1.0 / 3.0},
        {"tiny double", 1e-300},
        {"whole double stays a double", 2.0},
        {"infinities, not-a-number and the extremes of doubles",
         QVariantList{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                      std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::denorm_min(),
                      std::numeric_limits<double>::max(), 0.1}},
        {"true", true},
        {"false", false},
        {"date", utc(2024, 2, 29, 23, 59, 58).toQDateTime()},
        {"date before 2001", utc(1950, 6, 1, 12, 0, 1).toQDateTime()},
        {"data with NUL bytes", QByteArray("\0\1\2\xff", 4)},
        {"empty data", QByteArray("")},
        {"list of mixed values", QVariantList{qint64(1), 1.5, QStringLiteral("x"), false, QByteArray("d"), QVariantList{}}},
        {"nested dictionary", nested},
    };
    {
        UserDefaults writer(path);
        for (const Row &row : rows)
            ASSERT_TRUE(writer.setValue(QString::fromUtf8(row.name), row.value)) << row.name;
        // Keys are text in the file just as values are, so they need the same escaping and must
        // keep a leading byte-order mark.
        ASSERT_TRUE(writer.setValue(QStringLiteral("key <with> & markup"), QStringLiteral("v")));
        ASSERT_TRUE(writer.setValue(QStringLiteral("\uFEFFkey"), QStringLiteral("w")));
    }
    UserDefaults reader(path);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QVariant read = reader.object(QString::fromUtf8(row.name));
        // The type is compared on its own, as a value that merely converts, such as 2 for 2.0,
        // would answer a typed read differently.
        EXPECT_EQ(read.typeId(), row.value.typeId()) << read.typeName();
        EXPECT_TRUE(propertyListValuesEqual(read, row.value)) << read.toString().toStdString();
    }
    EXPECT_EQ(reader.string(QStringLiteral("key <with> & markup")), QStringLiteral("v"));
    EXPECT_EQ(reader.string(QStringLiteral("\uFEFFkey")), QStringLiteral("w")) << "a key keeps its first character";
    EXPECT_EQ(reader.date(QStringLiteral("date"))->timeSpec(), Qt::UTC);
}

TEST(UserDefaults, DatesOfAnyYearRoundTripThroughTheFileAsDates)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("dates.plist"));
    struct Row {
        const char *text;
        QDateTime date;
    };
    const std::vector<Row> rows = {
        {"0001-01-01T00:00:00Z", utc(1, 1, 1, 0, 0, 0).toQDateTime()},
        {"1905-06-07T08:09:10Z", utc(1905, 6, 7, 8, 9, 10).toQDateTime()},
        {"1932-12-12T00:00:00Z", utc(1932, 12, 12, 0, 0, 0).toQDateTime()},
        {"2069-01-20T00:00:00Z", utc(2069, 1, 20, 0, 0, 0).toQDateTime()},
        {"2500-01-01T00:00:00Z", utc(2500, 1, 1, 0, 0, 0).toQDateTime()},
        {"9999-12-31T23:59:59Z", utc(9999, 12, 31, 23, 59, 59).toQDateTime()},
    };
    {
        UserDefaults writer(path);
        for (const Row &row : rows)
            ASSERT_TRUE(writer.setValue(QString::fromLatin1(row.text), row.date)) << row.text;
        // Texts that look like dates, alone and next to dates in a list, stay texts.
        ASSERT_TRUE(writer.setValue(QStringLiteral("text"), QStringLiteral("1905-06-07T08:09:10Z")));
        // The list mixes both kinds, so the reader has to go by the element of each entry and
        // cannot settle on a type for the whole list.
        ASSERT_TRUE(writer.setValue(QStringLiteral("list"), QVariantList{QStringLiteral("1905-06-07T08:09:10Z"), utc(1905, 6, 7, 8, 9, 10).toQDateTime()}));
    }
    const QByteArray xml = fileBytes(path);
    UserDefaults reader(path);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        // The raw file is searched as well: a round trip alone would also pass if the date were
        // stored as some other element and turned back.
        EXPECT_TRUE(xml.contains("<date>" + QByteArray(row.text) + "</date>"));
        const QVariant read = reader.object(QString::fromLatin1(row.text));
        ASSERT_EQ(read.typeId(), QMetaType::QDateTime) << read.typeName();
        EXPECT_EQ(read.toDateTime(), row.date);
        EXPECT_EQ(read.toDateTime().timeSpec(), Qt::UTC);
    }
    EXPECT_EQ(reader.object(QStringLiteral("text")), QVariant(QStringLiteral("1905-06-07T08:09:10Z")));
    const QVariantList list = reader.object(QStringLiteral("list")).toList();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(0), QVariant(QStringLiteral("1905-06-07T08:09:10Z")));
    EXPECT_EQ(list.at(1), QVariant(utc(1905, 6, 7, 8, 9, 10).toQDateTime()));
}

// Dates in every form a standard reader takes: to the second, the minute or the day, blanks after.
TEST(UserDefaults, DatesWrittenByHandAreRead)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("hand.plist"));
    // Parts left out of a date read as zero: 2100-01-01Z is midnight and 2100-01-01T10:11Z is
    // 10:11:00. The date inside the XML comment sits between a value and the next key, where a
    // further value would break the pairing, and the one in CDATA has to stay text.
    writeFile(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                    "<key>old</key><date>1900-01-01T00:00:00Z</date>\n"
                    "<key>spaced</key><date>1820-03-04T05:06:07Z\n  </date >\n"
                    "<key>day</key><date>2100-01-01Z</date>\n"
                    "<key>minute</key><date>2100-01-01T10:11Z</date>\n"
                    "<!-- <date>not read</date> -->\n"
                    "<key>quoted</key><string><![CDATA[<date>2000-01-01T00:00:00Z</date>]]></string>\n"
                    "</dict>\n</plist>\n");
    UserDefaults defaults(path);
    EXPECT_TRUE(damagedCopies(dir.path()).isEmpty());
    EXPECT_EQ(defaults.object(QStringLiteral("old")), QVariant(utc(1900, 1, 1, 0, 0, 0).toQDateTime()));
    EXPECT_EQ(defaults.object(QStringLiteral("spaced")), QVariant(utc(1820, 3, 4, 5, 6, 7).toQDateTime()));
    EXPECT_EQ(defaults.object(QStringLiteral("day")), QVariant(utc(2100, 1, 1, 0, 0, 0).toQDateTime()));
    EXPECT_EQ(defaults.object(QStringLiteral("minute")), QVariant(utc(2100, 1, 1, 10, 11, 0).toQDateTime()));
    EXPECT_EQ(defaults.object(QStringLiteral("quoted")), QVariant(QStringLiteral("<date>2000-01-01T00:00:00Z</date>")));
}

// setValue stores the form that the file can hold, so the answer is the same now and after a
// restart of the program. Each row is therefore read from this instance and from a fresh one on
// the same file.
TEST(UserDefaults, ValuesAreStoredAsTheyWillReadBack)
{
    TempDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("normal.plist")));
    struct Row {
        const char *name;
        QVariant value;
        QVariant expected;
    };
    // 10:00:00.999 at one hour ahead of UTC is 09:00:00 once the fraction is dropped. 2000-12-31
    // 23:59:59.5 lies 0.5 s before the start of 2001, where Date counts from: rounding down gives
    // -1 and so 23:59:59, while cutting towards zero would give midnight of the new year.
    const std::vector<Row> rows = {
        {"int becomes qint64", QVariant(int(7)), QVariant(qint64(7))},
        {"unsigned becomes qint64", QVariant(uint(7)), QVariant(qint64(7))},
        {"float becomes double", QVariant(1.5f), QVariant(1.5)},
        {"string list becomes list", QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b")}),
         QVariant(QVariantList{QStringLiteral("a"), QStringLiteral("b")})},
        {"local date becomes UTC to the second",
         QVariant(QDateTime(QDate(2020, 1, 1), QTime(10, 0, 0, 999), QTimeZone(3600))),
         QVariant(utc(2020, 1, 1, 9, 0, 0).toQDateTime())},
        {"date before 2001 keeps its second", QVariant(QDateTime(QDate(2000, 12, 31), QTime(23, 59, 59, 500), Qt::UTC)),
         QVariant(utc(2000, 12, 31, 23, 59, 59).toQDateTime())},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(defaults.setValue(QStringLiteral("k"), row.value));
        EXPECT_TRUE(propertyListValuesEqual(defaults.object(QStringLiteral("k")), row.expected))
            << defaults.object(QStringLiteral("k")).toString().toStdString();
        EXPECT_TRUE(propertyListValuesEqual(UserDefaults(defaults.filePath()).object(QStringLiteral("k")), row.expected));
    }
}

// One stored value stands through all the refusals. It is looked for in memory and in the file,
// since a refusal that came after either was changed would still return false.
TEST(UserDefaults, RefusesWhatIsNoPropertyListValueAndChangesNothing)
{
    TempDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("refuse.plist")));
    ASSERT_TRUE(defaults.setValue(QStringLiteral("k"), QStringLiteral("kept")));
    // One bad part refuses the whole: a colour or half a surrogate pair inside a list, or a bad
    // key in a dictionary, leaves nothing of the rest stored. The largest unsigned integer is
    // refused because it does not fit qint64, where an unsigned 7 does.
    const std::vector<std::pair<const char *, QVariant>> rows = {
        {"colour", QVariant(QColor(Qt::red))},
        {"text holding a NUL character", QVariant(QStringLiteral("a") + QChar(0) + QStringLiteral("b"))},
        {"text holding a control character, which XML cannot hold", QVariant(QStringLiteral("a\x01b"))},
        {"list of texts, one holding half a surrogate pair", QVariant(QStringList{QStringLiteral("a"), QString(QChar(0xD800))})},
        {"dictionary with a key holding U+FFFF", QVariant(QVariantMap{{QString(QChar(0xFFFF)), true}})},
        {"date after year 9999", QVariant(utc(10000, 1, 1, 0, 0, 0).toQDateTime())},
        {"date before year 1", QVariant(utc(-1, 12, 31, 23, 59, 59).toQDateTime())},
        {"list holding a colour", QVariant(QVariantList{qint64(1), QColor(Qt::red)})},
        {"integer too large", QVariant(std::numeric_limits<quint64>::max())},
    };
    for (const auto &[name, value] : rows) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(defaults.setValue(QStringLiteral("k"), value));
        EXPECT_EQ(defaults.string(QStringLiteral("k")), QStringLiteral("kept"));
        EXPECT_EQ(propertyListFile(defaults.filePath()).value(QStringLiteral("k")).toString(), QStringLiteral("kept"));
    }
    EXPECT_FALSE(defaults.setValue(QStringLiteral("key\x1b"), true));
    EXPECT_EQ(propertyListFile(defaults.filePath()).keys(), QStringList{QStringLiteral("k")});
}

TEST(UserDefaults, TypedReadsAnswerAbsentForAnotherTypeWithoutConverting)
{
    TempDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("typed.plist")));
    defaults.setValues({{QStringLiteral("text 2"), QStringLiteral("2")},
                        {QStringLiteral("integer 2"), qint64(2)},
                        {QStringLiteral("integer 1"), qint64(1)},
                        {QStringLiteral("true"), true},
                        {QStringLiteral("double"), 2.5},
                        {QStringLiteral("list"), QVariantList{qint64(1)}},
                        {QStringLiteral("map"), QVariantMap{{QStringLiteral("a"), qint64(1)}}},
                        {QStringLiteral("data"), QByteArray("x")},
                        {QStringLiteral("date"), utc(2020, 1, 1, 0, 0, 0).toQDateTime()}});
    // Columns: string, integer, double, boolean, array, dictionary, data, date.
    struct Row {
        const char *key;
        bool string, integer, doubleValue, boolean, array, dictionary, data, date;
    };
    // The single widening is that an integer also answers as a double. true is no integer and 1 is
    // no boolean, and the text 2 answers as text alone.
    const std::vector<Row> rows = {
        {"text 2", true, false, false, false, false, false, false, false},
        {"integer 2", false, true, true, false, false, false, false, false},
        {"integer 1", false, true, true, false, false, false, false, false},
        {"true", false, false, false, true, false, false, false, false},
        {"double", false, false, true, false, false, false, false, false},
        {"list", false, false, false, false, true, false, false, false},
        {"map", false, false, false, false, false, true, false, false},
        {"data", false, false, false, false, false, false, true, false},
        {"date", false, false, false, false, false, false, false, true},
        {"missing", false, false, false, false, false, false, false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.key);
        const QString key = QString::fromUtf8(row.key);
        EXPECT_EQ(defaults.string(key).has_value(), row.string);
        EXPECT_EQ(defaults.integer(key).has_value(), row.integer);
        EXPECT_EQ(defaults.doubleValue(key).has_value(), row.doubleValue);
        EXPECT_EQ(defaults.boolean(key).has_value(), row.boolean);
        EXPECT_EQ(defaults.array(key).has_value(), row.array);
        EXPECT_EQ(defaults.dictionary(key).has_value(), row.dictionary);
        EXPECT_EQ(defaults.data(key).has_value(), row.data);
        EXPECT_EQ(defaults.date(key).has_value(), row.date);
    }
    EXPECT_EQ(defaults.integer(QStringLiteral("integer 2")), 2);
    EXPECT_EQ(defaults.doubleValue(QStringLiteral("integer 2")), 2.0);
}

TEST(UserDefaults, RegisteredDefaultsAnswerAfterStoredValuesAndAreNeverWritten)
{
    TempDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("registered.plist")));
    defaults.registerDefaults({{QStringLiteral("flag"), true}, {QStringLiteral("count"), 5}});
    // Registered values form a layer beneath the stored ones: boolean and contains fall through to
    // it, storedObject does not.
    EXPECT_EQ(defaults.boolean(QStringLiteral("flag")), true);
    EXPECT_TRUE(defaults.contains(QStringLiteral("count")));
    EXPECT_FALSE(defaults.storedObject(QStringLiteral("flag")).isValid());

    ASSERT_TRUE(defaults.setValue(QStringLiteral("flag"), false));
    defaults.registerDefaults({{QStringLiteral("flag"), true}});
    EXPECT_EQ(defaults.boolean(QStringLiteral("flag")), false);

    const QVariantMap inFile = propertyListFile(defaults.filePath());
    EXPECT_EQ(inFile.keys(), QStringList{QStringLiteral("flag")});
    // A second instance on the same file has no registrations, so count is absent there: they
    // belong to the instance and not to the file.
    EXPECT_EQ(UserDefaults(defaults.filePath()).object(QStringLiteral("count")).isValid(), false);

    // Removing the stored value uncovers the registered true; the key does not become absent.
    ASSERT_TRUE(defaults.removeObject(QStringLiteral("flag")));
    EXPECT_EQ(defaults.boolean(QStringLiteral("flag")), true);
    EXPECT_EQ(defaults.dictionaryRepresentation().value(QStringLiteral("count")), QVariant(qint64(5)));
}

TEST(UserDefaults, ARegistrationThatChangesTheAnswerIsNotified)
{
    TempDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("registration-notice.plist")));
    Recorder fresh, stored;
    fresh.observe(defaults, QStringLiteral("fresh"));
    stored.observe(defaults, QStringLiteral("stored"));
    ASSERT_TRUE(defaults.setValue(QStringLiteral("stored"), QStringLiteral("mine")));
    stored.calls = 0;

    // fresh goes from absent to "a" on the first registration and stays there on the second, so it
    // is told once. stored answers "mine" before and after, as the stored value covers "b", and is
    // not told at all.
    defaults.registerDefaults({{QStringLiteral("fresh"), QStringLiteral("a")}, {QStringLiteral("stored"), QStringLiteral("b")}});
    defaults.registerDefaults({{QStringLiteral("fresh"), QStringLiteral("a")}});
    EXPECT_EQ(fresh.calls, 1);
    EXPECT_EQ(stored.calls, 0);
}

TEST(UserDefaults, AWriteOnTheMainThreadNotifiesInsideTheWriteEveryTime)
{
    TempDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("main-write.plist")));
    Recorder recorder;
    recorder.observe(defaults, QStringLiteral("k"));
    QStringList signalled;
    QObject::connect(&defaults, &UserDefaults::valueChanged, [&](const QString &key) { signalled.append(key); });

    // The test handles no events between a write and its check, so the notification has to come
    // from within setValue.
    defaults.setValue(QStringLiteral("k"), QStringLiteral("one"));
    EXPECT_EQ(recorder.values, QStringList{QStringLiteral("one")});
    // Writing the same value again is notified too, unlike a registration that changes nothing.
    defaults.setValue(QStringLiteral("k"), QStringLiteral("one"));
    EXPECT_EQ(recorder.calls, 2);
    defaults.setValue(QStringLiteral("other"), QStringLiteral("x"));
    EXPECT_EQ(recorder.calls, 2);
    EXPECT_EQ(signalled, (QStringList{QStringLiteral("k"), QStringLiteral("k"), QStringLiteral("other")}));

    recorder.observation.reset();
    defaults.setValue(QStringLiteral("k"), QStringLiteral("two"));
    EXPECT_EQ(recorder.calls, 2);
}

TEST(UserDefaults, AWriteFromAWorkerThreadIsStoredAtOnceAndNotifiedOnTheMainThread)
{
    TempDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("worker-write.plist")));
    Recorder recorder;
    recorder.observe(defaults, QStringLiteral("k"));

    QString seenByWorker;
    // The worker reads its own write back before the main thread has handled an event, so the
    // store has to be up to date as soon as setValue returns.
    std::thread worker([&] {
        defaults.setValue(QStringLiteral("k"), QStringLiteral("from worker"));
        seenByWorker = defaults.string(QStringLiteral("k")).value_or(QString());
    });
    // Joining first does two things: seenByWorker can be read without a race, and since the main
    // thread has handled no events by then, a count above zero would have come from the worker.
    worker.join();
    EXPECT_EQ(seenByWorker, QStringLiteral("from worker"));
    EXPECT_EQ(recorder.calls, 0) << "a listener ran on the worker thread";

    ASSERT_TRUE(spinUntil([&] { return recorder.calls > 0; }, 30000));
    EXPECT_TRUE(recorder.allOnMainThread);
    EXPECT_EQ(recorder.values, QStringList{QStringLiteral("from worker")});
}

TEST(UserDefaults, AChangeMadeByAnotherProcessReachesAListenerOnTheMainThread)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("shared.plist"));
    UserDefaults defaults(path);
    defaults.setValue(QStringLiteral("untouched"), QStringLiteral("same"));
    // untouched watches a key that is in the file but does not change: taking in the new file must
    // compare values and not announce all the keys in it.
    Recorder changed, untouched;
    changed.observe(defaults, QStringLiteral("k"));
    untouched.observe(defaults, QStringLiteral("untouched"));

    ASSERT_EQ(test::runProgram(test::testProgramPath(),
                               test::childProgramArguments(QStringLiteral("writeOne"),
                                                           {path, QStringLiteral("k"), QStringLiteral("from child")})),
              0);
    ASSERT_TRUE(spinUntil([&] { return changed.calls > 0; }, 30000));
    EXPECT_TRUE(changed.allOnMainThread);
    EXPECT_EQ(changed.values.last(), QStringLiteral("from child"));
    EXPECT_EQ(untouched.calls, 0);
    EXPECT_EQ(defaults.string(QStringLiteral("untouched")), QStringLiteral("same"));
}

TEST(UserDefaults, TwoProcessesWritingOneDomainKeepEachOthersKeys)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("race.plist"));
    constexpr int keys = 20;
    constexpr int rounds = 10; // 200 writes per process
    QProcess first, second;
    // Both children run at the same time on one file with keys of their own, a0 to a19 and b0 to
    // b19. A writer that saved its own copy without first taking in the file would drop the
    // other's keys or turn them back.
    first.start(test::testProgramPath(), test::childProgramArguments(QStringLiteral("writeRounds"),
                                                                     {path, QStringLiteral("a"), QString::number(keys), QString::number(rounds)}));
    second.start(test::testProgramPath(), test::childProgramArguments(QStringLiteral("writeRounds"),
                                                                      {path, QStringLiteral("b"), QString::number(keys), QString::number(rounds)}));
    ASSERT_TRUE(first.waitForFinished(120000));
    ASSERT_TRUE(second.waitForFinished(120000));
    ASSERT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    ASSERT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();

    const QVariantMap contents = propertyListFile(path);
    // 40 keys must be there, each at round 10; a missing key or a lower number would be a lost
    // write.
    EXPECT_EQ(contents.size(), 2 * keys);
    for (const char *prefix : {"a", "b"})
        for (int key = 0; key < keys; ++key) {
            const QString name = QString::fromLatin1(prefix) + QString::number(key);
            EXPECT_EQ(contents.value(name), QVariant(qint64(rounds))) << name.toStdString();
        }
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("race.plist.tmp-*")}, QDir::Files).isEmpty());
}

TEST(UserDefaults, AProcessKilledWhileWritingLeavesAFileThatParses)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("killed.plist"));
    // The kill can land at a different point each time, hence several tries. The file stays
    // between them, so later writers also start from what a killed one left.
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        QProcess writer;
        writer.start(test::testProgramPath(), test::childProgramArguments(QStringLiteral("writeForever"), {path}));
        // The child prints its line after write number 20, so from here on the file holds a
        // counter of 20 or more.
        ASSERT_TRUE(writer.waitForReadyRead(60000));
        ::kill(pid_t(writer.processId()), SIGKILL);
        ASSERT_TRUE(writer.waitForFinished(30000));

        // The file is read directly and not through UserDefaults, which would set a broken file
        // aside and hide the damage.
        const std::optional<QVariant> root = propertyListFromData(fileBytes(path));
        ASSERT_TRUE(root.has_value());
        const QVariantMap contents = root->toMap();
        EXPECT_GE(contents.value(QStringLiteral("counter")).toLongLong(), 20);
        EXPECT_TRUE(contents.value(QStringLiteral("bulk")).toString().endsWith(contents.value(QStringLiteral("counter")).toString()));
    }
    // A temporary file the dead writer left behind goes with the next write.
    writeFile(path + QStringLiteral(".tmp-99999-0"), "half a plist");
    UserDefaults defaults(path);
    // Half a plist under a temporary name must not be mistaken for the settings: counter still
    // comes from the real file, and the next write clears the leftover.
    EXPECT_TRUE(defaults.integer(QStringLiteral("counter")).has_value());
    ASSERT_TRUE(defaults.setValue(QStringLiteral("after"), true));
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("killed.plist.tmp-*")}, QDir::Files).isEmpty());
    EXPECT_TRUE(damagedCopies(dir.path()).isEmpty());
}

TEST(UserDefaults, ADamagedFileIsSetAsideAndDefaultsStillWork)
{
    struct Row {
        const char *name;
        QByteArray contents;
    };
    // The rows go wrong at different depths: no XML at all, XML cut off, a sound list where a
    // dictionary belongs, a format other than XML, and single values that cannot exist, such as
    // month 13. One bad value condemns the whole file. The last row gives its length, 84, because
    // the NUL byte inside would otherwise end the literal.
    const std::vector<Row> rows = {
        {"not a property list", "this is not XML at all"},
        {"cut short", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><string>x</str"},
        {"empty file", ""},
        {"a list, not a dictionary", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><integer>1</integer></array></plist>"},
        {"binary", binaryPlistWithValue(QByteArray::fromHex("527879")) /* "xy" */},
        {"binary, with a text holding a NUL character", binaryPlistWithValue(QByteArray::fromHex("63007800000079")) /* UTF-16 "x", NUL, "y" */},
        {"a date that is no date", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><date>garbage</date></dict></plist>"},
        {"a date in month 13", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><date>2020-13-01T00:00:00Z</date></dict></plist>"},
        {"a date in year 0", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><date>0000-01-01T00:00:00Z</date></dict></plist>"},
        {"an empty date", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><date/></dict></plist>"},
        {"arrays nested 50,000 deep", nestedArrays(50000)},
        {"XML with a NUL byte in a key", QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a\0b</key><true/></dict></plist>", 84)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const QString path = dir.filePath(QStringLiteral("damaged.plist"));
        writeFile(path, row.contents);

        // The capture must start first, as the file is read and reported while the instance is
        // being constructed.
        varnelle::test::LogCapture log;
        UserDefaults defaults(path);
        const QStringList aside = damagedCopies(dir.path());
        ASSERT_EQ(aside.size(), 1);
        // The bytes are moved as they were, so settings can still be recovered from the copy, and
        // the old name is free for a new file.
        EXPECT_EQ(fileBytes(dir.filePath(aside.first())), row.contents);
        EXPECT_FALSE(QFile::exists(path));
        // The user is told once which file was set aside and where it went.
        const QString settingsFileLogPrefix = QStringLiteral("The settings file ");
        const QStringList told = log.linesStartingWith(settingsFileLogPrefix);
        ASSERT_EQ(told.size(), 1) << told.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(told.first(), QStringLiteral("The settings file %1 could not be read as a property list; it was moved "
                                               "to %2 and the settings start again from their defaults")
                                    .arg(path, dir.filePath(aside.first())));

        defaults.registerDefaults({{QStringLiteral("flag"), true}});
        EXPECT_EQ(defaults.boolean(QStringLiteral("flag")), true);
        ASSERT_TRUE(defaults.setValue(QStringLiteral("k"), qint64(1)));
        EXPECT_EQ(propertyListFile(path).value(QStringLiteral("k")), QVariant(qint64(1)));
    }
}

// A file that stays damaged while the program runs is set aside once it has settled, and the write that
// waited for it is made then.
TEST(UserDefaults, AFileDamagedWhileRunningIsSetAsideOnceItHasSettled)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("later.plist"));
    UserDefaults defaults(path);
    ASSERT_TRUE(defaults.setValue(QStringLiteral("old"), qint64(1)));
    writeFile(path, "garbage");

    // The write reports success though the file cannot be read at this point: the value is held
    // until the damage is dealt with.
    ASSERT_TRUE(defaults.setValue(QStringLiteral("new"), qint64(2)));
    // Both conditions are awaited, as the path can be empty between moving the damaged file away
    // and writing the new one.
    ASSERT_TRUE(spinUntil([&] { return damagedCopies(dir.path()).size() == 1 && QFile::exists(path); }, 20000));
    EXPECT_EQ(fileBytes(dir.filePath(damagedCopies(dir.path()).value(0))), "garbage");
    const QVariantMap contents = propertyListFile(path);
    EXPECT_EQ(contents.value(QStringLiteral("new")), QVariant(qint64(2)));
    // old was in the lost file. The new file starts from the waiting write, even though this
    // instance had old in memory before.
    EXPECT_FALSE(contents.contains(QStringLiteral("old")));
    EXPECT_FALSE(defaults.contains(QStringLiteral("old")));
}

// Another program rewrites the file in place with valid contents (as `cat good.plist > file` or an editor's
// save does): the half-written file is not set aside but read again once complete, and a write made
// meanwhile is kept and saved over the new contents.
TEST(UserDefaults, AFileRewrittenInPlaceWhileRunningIsReadAgainOnceComplete)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("rewritten.plist"));
    UserDefaults defaults(path);
    ASSERT_TRUE(defaults.setValues({{QStringLiteral("k"), QStringLiteral("before")}, {QStringLiteral("other"), qint64(7)}}));
    Recorder recorder;
    recorder.observe(defaults, QStringLiteral("k"));
    const QByteArray rewritten = xmlPropertyListData(
        QVariantMap{{QStringLiteral("k"), QStringLiteral("after")}, {QStringLiteral("other"), qint64(7)}});

    varnelle::test::LogCapture log;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Half of the bytes go out now and the rest later: for 301 bytes that is 150 and 151, so the
    // odd byte is not lost. The flush hands the first half to the system, where the store can see
    // it.
    ASSERT_EQ(file.write(rewritten.left(rewritten.size() / 2)), rewritten.size() / 2);
    ASSERT_TRUE(file.flush());
    const QString waiting = QStringLiteral("The settings file %1 changed and cannot be read yet").arg(path);
    // Waits until the store has noticed the half-written file. A damaged copy ends the wait as
    // well, since that is the failure this test looks for and waiting on would hide it behind a
    // timeout.
    ASSERT_TRUE(spinUntil([&] { return !log.linesStartingWith(waiting).isEmpty() || !damagedCopies(dir.path()).isEmpty(); }));
    // Saving at this moment would replace the file by a rename, and the second half would then go
    // to a file without a name, since the open handle stays with the old one. The write is
    // accepted and has to wait.
    EXPECT_TRUE(defaults.setValue(QStringLiteral("mine"), qint64(1)));
    ASSERT_EQ(file.write(rewritten.mid(rewritten.size() / 2)), rewritten.size() - rewritten.size() / 2);
    file.close();

    ASSERT_TRUE(spinUntil([&] { return recorder.values.contains(QStringLiteral("after")) && propertyListFile(path).contains(QStringLiteral("mine")); }, 20000))
        << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(damagedCopies(dir.path()).isEmpty());
    EXPECT_TRUE(log.linesStartingWith(QStringLiteral("The settings file %1 could not be read").arg(path)).isEmpty());
    const QVariantMap contents = propertyListFile(path);
    EXPECT_EQ(contents.value(QStringLiteral("k")), QVariant(QStringLiteral("after")));
    EXPECT_EQ(contents.value(QStringLiteral("other")), QVariant(qint64(7)));
    EXPECT_EQ(contents.value(QStringLiteral("mine")), QVariant(qint64(1)));
}

TEST(UserDefaults, AFailedWriteKeepsTheValueAndTheNextWriteSavesIt)
{
    TempDir dir;
    // A plain file where the settings folder should be makes every write fail.
    const QString folder = dir.filePath(QStringLiteral("settings"));
    writeFile(folder, "in the way");
    const QString path = folder + QStringLiteral("/blocked.plist");
    UserDefaults defaults(path);

    // False means not saved, not forgotten: the value answers reads from memory and waits for a
    // write that succeeds.
    EXPECT_FALSE(defaults.setValue(QStringLiteral("first"), qint64(1)));
    EXPECT_EQ(defaults.integer(QStringLiteral("first")), 1);

    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Nothing sets first again. Writing second has to carry along what is still unsaved, and a
    // store that wrote just the new key would lose it.
    EXPECT_TRUE(defaults.setValue(QStringLiteral("second"), qint64(2)));
    const QVariantMap contents = propertyListFile(path);
    EXPECT_EQ(contents.value(QStringLiteral("first")), QVariant(qint64(1)));
    EXPECT_EQ(contents.value(QStringLiteral("second")), QVariant(qint64(2)));
}

TEST(UserDefaults, AValueSetAgainLeavesTheFileAloneAndAChangeStillReplacesIt)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("again.plist"));
    UserDefaults defaults(path);
    ASSERT_TRUE(defaults.setValues({{QStringLiteral("location"), QStringLiteral("/a")}, {QStringLiteral("n"), qint64(1)}}));
    // Gives 0 when the file cannot be examined. The check that written is not 0 keeps two failed
    // lookups from passing as an unchanged file.
    const auto inode = [&] {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    const ino_t written = inode();
    ASSERT_NE(written, ino_t(0));

    // The file is replaced by a rename on every write, so an unchanged inode means no write.
    EXPECT_TRUE(defaults.setValue(QStringLiteral("location"), QStringLiteral("/a")));
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(inode(), written);

    // One write lies between the two readings. The new file exists beside the old one until the
    // rename, so their numbers differ; after a second write the system could give the first number
    // out again.
    EXPECT_TRUE(defaults.setValue(QStringLiteral("location"), QStringLiteral("/b")));
    EXPECT_NE(inode(), written);
    EXPECT_EQ(propertyListFile(path).value(QStringLiteral("location")), QVariant(QStringLiteral("/b")));
    // Another process's copy still takes in the change.
    UserDefaults theirs(path);
    EXPECT_EQ(theirs.string(QStringLiteral("location")), QStringLiteral("/b"));
}

TEST(UserDefaults, SynchronizeTakesInOtherWritersAndWritesRemovals)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("sync.plist"));
    UserDefaults mine(path);
    // Both instances are opened before there is a file, so what theirs learns about a has to come
    // from the file that mine writes.
    UserDefaults theirs(path);
    ASSERT_TRUE(mine.setValues({{QStringLiteral("a"), qint64(1)}, {QStringLiteral("b"), qint64(2)}}));
    ASSERT_TRUE(theirs.synchronize());
    EXPECT_EQ(theirs.integer(QStringLiteral("a")), 1);

    ASSERT_TRUE(theirs.removeObject(QStringLiteral("a")));
    // mine last saw a with the value 1 and writes c without having asked about the removal. It has
    // to take in the file first and then add c; saving its own copy would bring a back.
    ASSERT_TRUE(mine.setValue(QStringLiteral("c"), qint64(3)));
    const QVariantMap contents = propertyListFile(path);
    EXPECT_EQ(contents.keys(), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_FALSE(mine.contains(QStringLiteral("a")));
}

TEST(UserDefaults, DomainsLiveInTheConfigFolder)
{
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    // Stops here when the variable is not set, before anything is written to a folder the test did
    // not mean to touch.
    ASSERT_FALSE(configHome.isEmpty());
    EXPECT_EQ(UserDefaults::domainFilePath(QStringLiteral("org.example.Other")),
              QDir(configHome).filePath(QStringLiteral("varnelle/org.example.Other.plist")));
    UserDefaults &other = UserDefaults::forDomain(QStringLiteral("org.example.Other"));
    EXPECT_EQ(&other, &UserDefaults::forDomain(QStringLiteral("org.example.Other")));
    EXPECT_NE(&other, &UserDefaults::standard());
    ASSERT_TRUE(other.setValue(QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_EQ(propertyListFile(other.filePath()).value(QStringLiteral("k")).toString(), QStringLiteral("v"));
}

TEST(KeyValueObserverList, ACallbackRemovedDuringAPassIsSkippedAndHandlesOutliveTheList)
{
    auto list = std::make_unique<KeyValueObserverList>();
    std::vector<int> calls;
    // Declared before first because the first callback refers to it and ends it while the pass is
    // running. Callbacks run in the order they were added, so second has not had its turn by then.
    KeyValueObservation second;
    KeyValueObservation first = list->add(QStringLiteral("k"), [&](KeyValueObservable *, const QString &) {
        calls.push_back(1);
        second.reset();
    });
    second = list->add(QStringLiteral("k"), [&](KeyValueObservable *, const QString &) { calls.push_back(2); });
    KeyValueObservation other = list->add(QStringLiteral("other"), [&](KeyValueObservable *, const QString &) { calls.push_back(3); });
    // The list must cope with losing an entry while it goes through them. calls holding just 1
    // shows that second was skipped and that other, under another key, was not called.
    list->notify(nullptr, QStringLiteral("k"));
    EXPECT_EQ(calls, std::vector<int>{1});
    EXPECT_TRUE(first.isActive());
    EXPECT_FALSE(second.isActive());

    list.reset();
    EXPECT_FALSE(first.isActive());
    first.reset(); // no list any more: nothing to do, nothing to crash
}

// Nesting is bounded both ways: a deeply nested file is refused with its reason instead of running the
// readers out of stack, a value the reader would refuse is never written, and stray closing tags do not
// hide nesting behind them. The deepest allowed value round-trips.
TEST(PropertyList, NestingDeeperThanTheLimitIsRefusedReadingAndWriting)
{
    QString problem;
    EXPECT_EQ(propertyListFromData(nestedArrays(50000), &problem), std::nullopt);
    EXPECT_TRUE(problem.contains(QStringLiteral("nest deeper"))) << problem.toStdString();
    // A counter that just adds openings and takes off closings would sink by 1000 before the 5000
    // openings start, and show 1000 levels too few.
    const QByteArray hidden = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>"
                              + QByteArray("</array>").repeated(1000) + QByteArray("<array>").repeated(5000)
                              + QByteArray("</array>").repeated(5000) + "</dict></plist>";
    EXPECT_EQ(propertyListFromData(hidden), std::nullopt);
    // "<array/>" is empty and nests nothing.
    const QByteArray empties = "<?xml version=\"1.0\"?><plist version=\"1.0\"><array>" + QByteArray("<array/>").repeated(5000)
                               + "</array></plist>";
    ASSERT_TRUE(propertyListFromData(empties));

    // The root dictionary counts as the first level.
    const QVariantMap deepest{{QStringLiteral("a"), nestedValue(maximumPropertyListDepth - 1)}};
    const QByteArray xml = xmlPropertyListData(deepest);
    ASSERT_FALSE(xml.isEmpty());
    const std::optional<QVariant> back = propertyListFromData(xml, &problem);
    ASSERT_TRUE(back) << problem.toStdString();
    EXPECT_TRUE(propertyListValuesEqual(*back, deepest));
    EXPECT_TRUE(xmlPropertyListData(QVariantMap{{QStringLiteral("a"), nestedValue(maximumPropertyListDepth)}}).isEmpty());
    UserDefaults store(TempDir().filePath(QStringLiteral("deep.plist")));
    EXPECT_FALSE(store.setValue(QStringLiteral("a"), nestedValue(maximumPropertyListDepth + 1)));
}

// The markup is read as XML reads it: a quoted attribute value holding "/>" opens its element, comments, CDATA
// sections and processing instructions hold no elements, text between values is passed over, misplaced
// elements and more values than the limit are refused.
TEST(PropertyList, MarkupIsReadAsXmlReadsIt)
{
    const QByteArray head = "<?xml version=\"1.0\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">";
    // Puts a value under the key a in a sound document, so that a refusal is due to the value.
    // Rows about the dictionary or the plist itself build on head directly.
    const auto wrapped = [&head](const QByteArray &value) { return head + "<dict><key>a</key>" + value + "</dict></plist>"; };
    struct Row {
        const char *name;
        QByteArray xml;
        QVariant value;  // of "a"; invalid: refused
        QString problem; // a text the reason holds
    };
    // In the first row 250,000 arrays are opened and not one is closed, yet the reason must be the
    // nesting: the depth has to be checked as elements open, before the parser reaches the end and
    // finds the document unfinished.
    const Row rows[] = {
        {"arrays opened by tags whose attribute holds \"/>\", 250,000 deep",
         wrapped(QByteArray("<array a=\"/>\">").repeated(250000)), {}, QStringLiteral("nest deeper")},
        {"20,000 keys", varnelle::test::propertyListWithKeys(20000), {}, QStringLiteral("more than 10000 values")},
        {"an attribute holding \"<\"", wrapped("<string z=\"<\">no</string>"), {}, QStringLiteral("not well-formed XML")},
        {"attributes holding \">\" and \"/>\"",
         wrapped("<array x='>' y=\"/>\"><string q='/>'>text</string><array b=\"/>\"/></array>"),
         QVariantList{QStringLiteral("text"), QVariantList{}}, {}},
        {"comments, CDATA and instructions hold no elements",
         wrapped("<!-- <array> --><string><![CDATA[<dict>&]]>&lt;<?pi <array>?></string>"), QStringLiteral("<dict>&<"), {}},
        {"true written with its end tag", wrapped("<true></true>"), true, {}},
        {"a key inside an array", wrapped("<array><key>x</key></array>"), {}, QStringLiteral("a key outside a dictionary")},
        {"a dictionary key without its value", head + "<dict><key>a</key></dict></plist>", {}, QStringLiteral("a key without its value")},
        {"two values in the plist", head + "<dict/><dict/></plist>", {}, QStringLiteral("more than one value")},
        {"text between values, passed over", wrapped("<array>x<true/>y</array>z"), QVariantList{true}, {}},
        {"an element of another kind", wrapped("<foo/>"), {}, QStringLiteral("an element of another kind")},
        {"an unknown reference, which a document with an external type would let pass", wrapped("<string>&bogus;</string>"), {},
         QStringLiteral("bogus")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QString problem;
        const std::optional<QVariant> read = propertyListFromData(row.xml, &problem);
        // An invalid value in the row means a refusal, and the reason is compared so that a row
        // cannot pass for the wrong cause.
        if (!row.value.isValid()) {
            EXPECT_EQ(read, std::nullopt);
            EXPECT_TRUE(problem.contains(row.problem)) << problem.toStdString();
            continue;
        }
        ASSERT_TRUE(read) << problem.toStdString();
        EXPECT_TRUE(propertyListValuesEqual(read->toMap().value(QStringLiteral("a")), row.value))
            << QString::fromUtf8(xmlPropertyListData(*read)).toStdString();
    }
}

// What is at the settings path is not a file: a pipe (which would block a plain read for ever) and a
// device that never ends. Each is refused at once, never read from, never replaced, and the user is told
// once that the settings cannot be saved; a damaged file that was set aside is told as such.
TEST(UserDefaults, OnlyARegularFileIsReadAndProblemsReachTheUserOnce)
{
    QList<UserDefaults::StoreProblem> told;
    bool onMainThread = true;
    TempDir dir;
    // Problems of earlier tests' files, waiting for a handler, are delivered too; only this test's count.
    UserDefaults::setProblemHandler([&](const UserDefaults::StoreProblem &problem) {
        onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        if (problem.filePath.startsWith(dir.path() + QLatin1Char('/')))
            told.append(problem);
    });
    const QString fifo = dir.filePath(QStringLiteral("fifo.plist"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath(QStringLiteral("zero.plist"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    for (const QString &path : {fifo, zero}) {
        SCOPED_TRACE(path.toStdString());
        UserDefaults defaults(path);
        EXPECT_FALSE(defaults.setValue(QStringLiteral("k"), qint64(1)));
        EXPECT_FALSE(defaults.synchronize());
        EXPECT_TRUE(damagedCopies(dir.path()).isEmpty());
    }
    // A save by rename would have put a regular file in place of the pipe and of the link; both
    // must still be what they were.
    QFileInfo fifoInfo(fifo);
    EXPECT_FALSE(fifoInfo.isFile());
    EXPECT_TRUE(QFileInfo(zero).isSymLink());

    const QString damaged = dir.filePath(QStringLiteral("deep.plist"));
    writeFile(damaged, nestedArrays(50000));
    {
        UserDefaults defaults(damaged);
        UserDefaults again(damaged); // told once
    }
    ASSERT_TRUE(spinUntil([&] { return told.size() >= 3; }, 10000));
    // Gives a surplus report the chance to arrive, so that the count of 3 below is final and not
    // just the first three.
    QCoreApplication::processEvents();
    // The handler refers to local variables of this test, so it is taken away before they go.
    UserDefaults::setProblemHandler({});
    ASSERT_EQ(told.size(), 3);
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(told[0].kind, UserDefaults::StoreProblem::Kind::cannotSave);
    EXPECT_EQ(told[0].filePath, fifo);
    EXPECT_EQ(told[1].kind, UserDefaults::StoreProblem::Kind::cannotSave);
    EXPECT_EQ(told[1].filePath, zero);
    EXPECT_EQ(told[2].kind, UserDefaults::StoreProblem::Kind::setAside);
    EXPECT_EQ(told[2].filePath, damaged);
    EXPECT_EQ(told[2].detail, dir.filePath(damagedCopies(dir.path()).value(0)));
}
