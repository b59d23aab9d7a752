/*
 * Checks the two defaults storages: the standard one, which works on UserDefaults and converts
 * between kinds of value, and the test one, which answers a fallback for any kind but the one
 * asked for. Some tests use the shared storage and the standard domain, kept apart by uniqueKey.
 * Others give the storage two functions of their own, one that runs writes and one that runs
 * reads, and so direct it to a private file.
 */
#include "platform/defaults/UserDefaults.h"
#include "shell/defaults/StandardUserDefaultsStorage.h"
#include "shell/defaults/TestDefaultsStorage.h"

#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace varnelle;
using varnelle::test::TempDir;

namespace {
// Keys unique to one test, so that tests sharing the standard domain stay apart.
QString uniqueKey(const char *name)
{
    // The key is the running test's name, a dot and the given name. The suite's name is not part
    // of it, so tests of the same name in two suites would share keys. Outside a running test
    // there is no info to read.
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    return QString::fromUtf8(info->name()) + QLatin1Char('.') + QString::fromUtf8(name);
}
} // namespace

TEST(StandardUserDefaultsStorage, ARegisteredBooleanAnswersUntilAValueIsStored)
{
    StandardUserDefaultsStorage &storage = StandardUserDefaultsStorage::shared();
    const QString key = uniqueKey("flag");
    storage.registerDefault(true, key);
    EXPECT_TRUE(storage.getBoolean(key));
    EXPECT_TRUE(storage.defined(key));
    // A registered value answers reads and counts as defined, but is not written among the stored
    // ones.
    EXPECT_FALSE(UserDefaults::standard().storedObject(key).isValid());

    storage.store(false, key);
    EXPECT_FALSE(storage.getBoolean(key));
    // Registering again must not bring true back over the stored false.
    storage.registerDefault(true, key);
    EXPECT_FALSE(storage.getBoolean(key));
}

TEST(StandardUserDefaultsStorage, EachKindStoresItsOwnTypeAndArraysAreAbsentForOtherTypes)
{
    StandardUserDefaultsStorage &storage = StandardUserDefaultsStorage::shared();
    const QString number = uniqueKey("number");
    const QString list = uniqueKey("list");
    const QString interval = uniqueKey("interval");
    const QString missing = uniqueKey("missing");

    storage.store(7, number);
    storage.store(QVariantList{qint64(1), QStringLiteral("two")}, list);
    storage.store(12.5, interval);
    // The int 7 is stored as a 64-bit integer, while 12.5 stays a double.
    EXPECT_EQ(UserDefaults::standard().storedObject(number).typeId(), QMetaType::LongLong);
    EXPECT_EQ(UserDefaults::standard().storedObject(interval).typeId(), QMetaType::Double);
    EXPECT_EQ(storage.getInteger(number), 7);
    EXPECT_EQ(storage.getTimeInterval(interval), 12.5);
    EXPECT_EQ(storage.getArray(list), (QVariantList{qint64(1), QStringLiteral("two")}));
    // An array is absent both for a value of another type and for a missing key, whereas the
    // scalar getters answer 0 or false for a missing key.
    EXPECT_FALSE(storage.getArray(number).has_value());
    EXPECT_FALSE(storage.getArray(missing).has_value());
    EXPECT_EQ(storage.getInteger(missing), 0);
    EXPECT_EQ(storage.getTimeInterval(missing), 0.0);
    EXPECT_FALSE(storage.getBoolean(missing));
    EXPECT_FALSE(storage.defined(missing));

    storage.registerDefault(QVariantList{qint64(9)}, missing);
    EXPECT_EQ(storage.getArray(missing), QVariantList{qint64(9)});
}

TEST(StandardUserDefaultsStorage, NumbersReadAcrossKinds)
{
    StandardUserDefaultsStorage &storage = StandardUserDefaultsStorage::shared();
    struct Row {
        const char *name;
        QVariant stored;
        qint64 integer;
        double interval;
        bool boolean;
    };
    // Fractions are cut towards zero, so 2.7 gives 2 and -2.7 gives -2. A double outside the
    // integer range reads as 0 and is not clamped, yet it is still true as a Boolean. NaN is 0 and
    // false but stays NaN as an interval, and a list reads as nothing in all three.
    const std::vector<Row> rows = {
        {"integer", qint64(3), 3, 3.0, true},
        {"fraction", 2.7, 2, 2.7, true},
        {"negative fraction", -2.7, -2, -2.7, true},
        {"zero", qint64(0), 0, 0.0, false},
        {"true", true, 1, 1.0, true},
        {"not a number", std::nan(""), 0, 0.0, false},
        {"beyond the integers", 1e300, 0, 1e300, true},
        {"a list", QVariantList{qint64(1)}, 0, 0.0, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString key = uniqueKey(row.name);
        ASSERT_TRUE(UserDefaults::standard().setValue(key, row.stored));
        EXPECT_EQ(storage.getInteger(key), row.integer);
        // NaN is not equal to itself, so that row needs its own check, and the interval in its
        // table entry goes unused.
        if (std::isnan(row.stored.toDouble())) {
            EXPECT_TRUE(std::isnan(storage.getTimeInterval(key)));
        }
        else
            EXPECT_EQ(storage.getTimeInterval(key), row.interval);
        EXPECT_EQ(storage.getBoolean(key), row.boolean);
    }
}

// A settings file edited by hand holds text where the program writes numbers and Booleans; it reads
// as it would on the original platform.
TEST(StandardUserDefaultsStorage, TextInAHandEditedFileReadsByItsLeadingNumberOrLetter)
{
    struct Row {
        const char *name;
        const char *text;
        qint64 integer;
        double interval;
        bool boolean;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    const qint64 largest = std::numeric_limits<qint64>::max();
    // The integer reading stops at the first character that is no digit, so "1e3" gives 1 while
    // the interval gives 1000. Too many digits clamp to the largest integer, unlike a stored
    // double of that size, which reads as 0. The Boolean goes by the first letter or digit after
    // spaces, sign and zeros: "007" is true through its 7, ".5" is false because a point comes
    // first.
    const std::vector<Row> rows = {
        {"YES", "YES", 0, 0.0, true},
        {"true", "true", 0, 0.0, true},
        {"yes in lower case", "yes", 0, 0.0, true},
        {"NO", "NO", 0, 0.0, false},
        {"false", "false", 0, 0.0, false},
        {"empty", "", 0, 0.0, false},
        {"a whole number", "42", 42, 42.0, true},
        {"zero", "0", 0, 0.0, false},
        {"zeros before a digit", "007", 7, 7.0, true},
        {"space, sign, fraction and a unit", "  -7.5kg", -7, -7.5, true},
        {"exponent", "1e3", 1, 1000.0, true},
        {"a fraction below one", ".5", 0, 0.5, false},
        {"a word", "abc", 0, 0.0, false},
        {"too large for an integer", "99999999999999999999", largest, 1e20, true},
        {"too large for a double", "1e999", 1, infinity, true},
    };
    TempDir dir;
    const QString file = dir.filePath(QStringLiteral("hand-edited.plist"));
    {
        // Written by hand, so that each value arrives as a string element and not as the number or
        // Boolean that the program would store. The texts go in unescaped and so must not contain
        // "<" or "&".
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
        for (const Row &row : rows)
            xml += QByteArray("<key>") + row.name + "</key><string>" + row.text + "</string>\n";
        xml += "</dict>\n</plist>\n";
        // The file closes at the end of this block, which puts its bytes on disk before
        // UserDefaults reads it.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(xml);
    }
    UserDefaults defaults(file);
    StandardUserDefaultsStorage storage([&](const std::function<void(UserDefaults &)> &action) { action(defaults); },
                                        [&](const std::function<QVariant(UserDefaults &)> &access) { return access(defaults); });
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString key = QString::fromUtf8(row.name);
        // Makes sure that the raw text, leading spaces included, came through the file, so that a
        // failure below lies in the conversion.
        ASSERT_EQ(defaults.string(key), QString::fromUtf8(row.text));
        EXPECT_EQ(storage.getInteger(key), row.integer);
        EXPECT_EQ(storage.getTimeInterval(key), row.interval);
        EXPECT_EQ(storage.getBoolean(key), row.boolean);
        EXPECT_FALSE(storage.getArray(key).has_value());
    }
}

TEST(StandardUserDefaultsStorage, RunsEveryCallThroughItsTwoFunctions)
{
    TempDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("private.plist")));
    int syncs = 0;
    int accesses = 0;
    // The first function runs the writes and the second runs the reads and passes their result
    // back. Both hand over the private defaults and count their calls.
    StandardUserDefaultsStorage storage(
        [&](const std::function<void(UserDefaults &)> &action) {
            ++syncs;
            action(defaults);
        },
        [&](const std::function<QVariant(UserDefaults &)> &access) {
            ++accesses;
            return access(defaults);
        });
    storage.registerDefault(1.5, QStringLiteral("t"));
    storage.store(4, QStringLiteral("n"));
    EXPECT_EQ(storage.getTimeInterval(QStringLiteral("t")), 1.5);
    EXPECT_EQ(storage.getInteger(QStringLiteral("n")), 4);
    EXPECT_TRUE(storage.defined(QStringLiteral("n")));
    // The two are registerDefault and store; the three accesses are the two getters and defined.
    EXPECT_EQ(syncs, 2);
    EXPECT_EQ(accesses, 3);
    EXPECT_EQ(defaults.integer(QStringLiteral("n")), 4);
    // The value went to the private file and left the standard domain untouched.
    EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("n")));
}

TEST(TestDefaultsStorage, MissingKeysAndOtherTypesReadAsTheFallbacks)
{
    TestDefaultsStorage storage;
    storage.store(qint64(3), QStringLiteral("int"));
    storage.store(2.5, QStringLiteral("double"));
    storage.store(true, QStringLiteral("bool"));
    storage.store(QVariantList{qint64(1)}, QStringLiteral("list"));
    struct Row {
        const char *key;
        double interval;
        qint64 integer;
        bool boolean;
        QVariantList array;
    };
    // Nothing is converted here: the stored integer 3 reads as 3 through getInteger but as -1.0
    // through getTimeInterval, and 2.5 reads as -1 through getInteger. The fallbacks are -1.0, -1,
    // false and an empty list.
    const std::vector<Row> rows = {
        {"missing", -1.0, -1, false, {}},
        {"int", -1.0, 3, false, {}},
        {"double", 2.5, -1, false, {}},
        {"bool", -1.0, -1, true, {}},
        {"list", -1.0, -1, false, {qint64(1)}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.key);
        const QString key = QString::fromUtf8(row.key);
        EXPECT_EQ(storage.getTimeInterval(key), row.interval);
        EXPECT_EQ(storage.getInteger(key), row.integer);
        EXPECT_EQ(storage.getBoolean(key), row.boolean);
        // An array is present even for a missing key or another type, where the standard storage
        // answers with none.
        ASSERT_TRUE(storage.getArray(key).has_value());
        EXPECT_EQ(*storage.getArray(key), row.array);
    }
    EXPECT_TRUE(storage.defined(QStringLiteral("int")));
    EXPECT_FALSE(storage.defined(QStringLiteral("missing")));
}

TEST(TestDefaultsStorage, ScalarRegistrationsKeepWhatIsThereAndListRegistrationsReplaceIt)
{
    TestDefaultsStorage storage;
    storage.store(3, QStringLiteral("k"));
    // A value that is already there wins over a scalar registration, so 3 stays and 5 is dropped.
    storage.registerDefault(5, QStringLiteral("k"));
    EXPECT_EQ(storage.getInteger(QStringLiteral("k")), 3);
    storage.registerDefault(5.5, QStringLiteral("fresh"));
    EXPECT_EQ(storage.getTimeInterval(QStringLiteral("fresh")), 5.5);

    storage.store(QVariantList{qint64(2)}, QStringLiteral("list"));
    // For a list it is the other way round: the registered [1] takes the place of the stored [2].
    storage.registerDefault(QVariantList{qint64(1)}, QStringLiteral("list"));
    EXPECT_EQ(storage.getArray(QStringLiteral("list")), QVariantList{qint64(1)});
}
