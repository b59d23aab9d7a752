/*
 * Runs the defaults-backed variables, mostly on a settings file of their own, and compares what a
 * variable returns with what the defaults hold and what reaches the property list on disk. Initial
 * values are registered rather than stored, so they answer reads without appearing in the file.
 * Listeners follow the key itself, so they also hear writes made directly, by a second defaults
 * object or from another thread. The colour variable works differently: it keeps its own value,
 * tells its listeners first and stores afterwards.
 */
#include "bricks/variables/ColorReadWriteDefaultVariable.h"
#include "bricks/variables/UserDefaultsVariable.h"
#include "platform/defaults/PropertyList.h"

#include "support/QtTestHelpers.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using namespace varnelle;
using varnelle::test::propertyListFile;
using varnelle::test::spinUntil;
using varnelle::test::TempDir;

namespace {

// No case has the raw value 0, so a zero is rejected like any other unknown number.
enum class Speed { slow = 1, fast = 2 };

// Each test gets its own settings file.
struct Fixture {
    TempDir dir;
    // Needs the directory, so it must stay declared after it: members are built in order and
    // destroyed in reverse, which closes the defaults before the directory goes.
    UserDefaults defaults{dir.filePath(QStringLiteral("variables.plist"))};
};

} // namespace

// Stands outside the unnamed namespace because a specialization must be declared in a namespace
// that encloses the primary template, and before the first use that would instantiate it for
// Speed.
template <> struct varnelle::RawRepresentation<Speed> {
    using RawValue = qint64;
    static RawValue rawValue(Speed speed) { return qint64(speed); }
    static std::optional<Speed> fromRawValue(RawValue raw)
    {
        // Checked before the cast, since casting 7 would give a Speed that equals no case. A case
        // added to the enum has to be added here as well.
        if (raw != 1 && raw != 2)
            return std::nullopt;
        return Speed(raw);
    }
};

TEST(UserDefaultsVariable, AFreshKeyReadsTheInitialValueAndNothingIsStored)
{
    Fixture f;
    // Puts some content into the file, so the check below looks at a property list that lacks this
    // key instead of at no list.
    f.defaults.setValue(QStringLiteral("other"), true);
    UserDefaultsVariable<qint64> variable(QStringLiteral("reviewPrompter.successfullyProcessedFiles"), 0, {}, &f.defaults);
    EXPECT_EQ(variable.value(), 0);
    EXPECT_EQ(f.defaults.registeredObject(variable.storageKey()), QVariant(qint64(0)));
    EXPECT_FALSE(propertyListFile(f.defaults.filePath()).contains(variable.storageKey()));

    f.defaults.setValue(QStringLiteral("kept"), qint64(12));
    // A stored 12 wins over the initial 0, and constructing the variable does not overwrite it.
    UserDefaultsVariable<qint64> stored(QStringLiteral("kept"), 0, {}, &f.defaults);
    EXPECT_EQ(stored.value(), 12);
    EXPECT_EQ(propertyListFile(f.defaults.filePath()).value(QStringLiteral("kept")), QVariant(qint64(12)));
}

TEST(UserDefaultsVariable, AWriteCallsEveryListenerOnceDuringTheWriteAndReachesTheFile)
{
    Fixture f;
    UserDefaultsVariable<qint64> total(QStringLiteral("total"), 0, {}, &f.defaults);
    f.defaults.setValue(QStringLiteral("total"), qint64(100));
    std::vector<qint64> first, second;
    total.addHotListener([&](qint64 v) { first.push_back(v); });
    total.addColdListener([&](qint64 v) { second.push_back(v); });
    EXPECT_EQ(first, std::vector<qint64>{100});

    // One modification counts as one write: 100 + 7 reaches both listeners once. The hot one
    // already holds the 100 it was given at registration.
    total.modifyValue([](qint64 &v) { v += 7; });
    EXPECT_EQ(first, (std::vector<qint64>{100, 107}));
    EXPECT_EQ(second, std::vector<qint64>{107});
    EXPECT_EQ(propertyListFile(f.defaults.filePath()).value(QStringLiteral("total")), QVariant(qint64(107)));
}

TEST(UserDefaultsVariable, WritesMadeElsewhereReachTheListeners)
{
    Fixture f;
    UserDefaultsVariable<bool> flag(QStringLiteral("flag"), false, {}, &f.defaults);
    std::vector<bool> heard;
    flag.addColdListener([&](bool v) { heard.push_back(v); });

    f.defaults.setValue(QStringLiteral("flag"), true); // directly, in this process
    EXPECT_EQ(heard, std::vector<bool>{true});

    // A separate object on the same path does not notify the first one directly. The change
    // arrives only while events are processed, hence the spinning instead of an immediate check.
    UserDefaults elsewhere(f.defaults.filePath()); // another writer of the same file
    elsewhere.setValue(QStringLiteral("flag"), false);
    ASSERT_TRUE(spinUntil([&] { return heard.size() == 2; }, 30000));
    EXPECT_EQ(heard.back(), false);
}

TEST(UserDefaultsVariable, AWriteFromAWorkerThreadReachesTheListenersOnTheMainThread)
{
    Fixture f;
    UserDefaultsVariable<QString> name(QStringLiteral("name"), QStringLiteral("none"), {}, &f.defaults);
    QStringList heard;
    bool onMain = true;
    name.addColdListener([&](const QString &v) {
        heard.append(v);
        onMain = onMain && QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    std::thread worker([&] { name.setValue(QStringLiteral("worker")); });
    // Once the join returns, the write is complete, but the main thread has processed no events
    // since it began. The new value is therefore readable already, while the listener has yet to
    // be called.
    worker.join();
    EXPECT_EQ(name.value(), QStringLiteral("worker"));
    EXPECT_TRUE(heard.isEmpty());
    ASSERT_TRUE(spinUntil([&] { return !heard.isEmpty(); }, 30000));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(heard, QStringList{QStringLiteral("worker")});
}

TEST(UserDefaultsVariable, AStoredValueOfAnotherTypeIsNeverHandedOut)
{
    struct Row {
        const char *name;
        QVariant stored;
    };
    // Nothing is converted on the way out: the text "1" is not parsed and true does not count as
    // 1. The last row is an integer, but 2 to the power of 40 does not fit a 32-bit int.
    const std::vector<Row> rows = {
        {"text", QStringLiteral("1")},
        {"Boolean", true},
        {"fraction", 0.5},
        {"list", QVariantList{qint64(1)}},
        {"integer out of range", qint64(1) << 40},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        f.defaults.setValue(QStringLiteral("ninteenSeventyTwoMode"), row.stored);
        UserDefaultsVariable<int> mode(QStringLiteral("ninteenSeventyTwoMode"), 0, {}, &f.defaults);
        EXPECT_EQ(mode.value(), 0);
        // Registers 1, unlike the 0 given to the constructor, to show that the read goes on to the
        // registered defaults and not to an initial value kept inside the variable.
        f.defaults.registerDefaults({{QStringLiteral("ninteenSeventyTwoMode"), qint64(1)}});
        EXPECT_EQ(mode.value(), 1) << "the registered default answers for a stored value that is no int";
    }
}

TEST(RawRepresentableUserDefaultsVariable, StoresTheRawValueAndIgnoresOneThatNamesNoCase)
{
    Fixture f;
    RawRepresentableUserDefaultsVariable<Speed> speed(QStringLiteral("speed"), Speed::slow, &f.defaults);
    EXPECT_EQ(f.defaults.registeredObject(QStringLiteral("speed")), QVariant(qint64(1)));
    std::vector<Speed> heard;
    speed.addColdListener([&](Speed v) { heard.push_back(v); });
    speed.setValue(Speed::fast);
    EXPECT_EQ(f.defaults.storedObject(QStringLiteral("speed")), QVariant(qint64(2)));
    EXPECT_EQ(heard, std::vector<Speed>{Speed::fast});

    // 7 names no case, so the read gives slow, not the fast written before. The heard list is
    // compared before this write, so nothing is claimed here about what listeners are told.
    f.defaults.setValue(QStringLiteral("speed"), qint64(7));
    EXPECT_EQ(speed.value(), Speed::slow);
}

TEST(CodableUserDefaultsVariable, StoresCompactJsonAndReadsNilValueForWhatDoesNotDecode)
{
    Fixture f;
    // The initial list and the nil value differ on purpose, so that a read shows which of the two
    // answered: the initial one for a key with nothing stored, the nil value for a stored object
    // that does not decode.
    CodableUserDefaultsVariable<QStringList> columns(QStringLiteral("columns"), {QStringLiteral("a")}, {QStringLiteral("nil")},
                                                     &f.defaults);
    EXPECT_EQ(f.defaults.registeredObject(QStringLiteral("columns")), QVariant(QStringLiteral("[\"a\"]")));
    EXPECT_EQ(columns.value(), QStringList{QStringLiteral("a")});

    struct Row {
        const char *name;
        QVariant stored;
    };
    const std::vector<Row> rows = {
        {"not JSON", QStringLiteral("[\"a\"")},
        {"JSON of another type", QStringLiteral("{\"a\":1}")},
        {"two values", QStringLiteral("[\"a\"],[\"b\"]")},
        {"not text", qint64(3)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        f.defaults.setValue(QStringLiteral("columns"), row.stored);
        EXPECT_EQ(columns.value(), QStringList{QStringLiteral("nil")});
        // Reading leaves the undecodable object where it is; it is neither removed nor replaced by
        // the nil value.
        EXPECT_TRUE(propertyListValuesEqual(f.defaults.storedObject(QStringLiteral("columns")), row.stored));
    }
    columns.setValue({QStringLiteral("x"), QStringLiteral("y z")});
    // Compact means no space after the comma, while the space inside "y z" belongs to the string
    // and stays.
    EXPECT_EQ(f.defaults.storedObject(QStringLiteral("columns")), QVariant(QStringLiteral("[\"x\",\"y z\"]")));
    EXPECT_EQ(columns.value(), (QStringList{QStringLiteral("x"), QStringLiteral("y z")}));
    // A nil value set later applies to the reads that follow, so the undecodable text now gives an
    // empty list instead of the earlier "nil".
    columns.setNilValue({});
    f.defaults.setValue(QStringLiteral("columns"), QStringLiteral("oops"));
    EXPECT_TRUE(columns.value().isEmpty());
}

TEST(CodableUserDefaultsVariable, AValueThatDoesNotEncodeIsNeitherRegisteredNorStored)
{
    Fixture f;
    // JSON has no way to write NaN, so there is nothing to register. The key stays absent and the
    // read gives the nil value, -1.0.
    CodableUserDefaultsVariable<double> ratio(QStringLiteral("ratio"), std::nan(""), -1.0, &f.defaults);
    EXPECT_FALSE(f.defaults.contains(QStringLiteral("ratio")));
    EXPECT_EQ(ratio.value(), -1.0);

    int calls = 0;
    ratio.addColdListener([&](double) { ++calls; });
    ratio.setValue(0.25);
    EXPECT_EQ(f.defaults.string(QStringLiteral("ratio")), QStringLiteral("0.25"));
    // Infinity does not encode either. The write is dropped as a whole: the stored 0.25 remains
    // and the count stays at the 1 call made for it.
    ratio.setValue(std::numeric_limits<double>::infinity());
    EXPECT_EQ(ratio.value(), 0.25);
    EXPECT_EQ(calls, 1);
}

TEST(NillableCodableUserDefaultsVariable, AbsentIsTheJsonNullLiteral)
{
    Fixture f;
    NillableCodableUserDefaultsVariable<qint64> limit(QStringLiteral("limit"), std::nullopt, &f.defaults);
    EXPECT_EQ(f.defaults.registeredObject(QStringLiteral("limit")), QVariant(QStringLiteral("null")));
    EXPECT_EQ(limit.value(), std::nullopt);

    std::vector<std::optional<qint64>> heard;
    limit.addColdListener([&](const std::optional<qint64> &v) { heard.push_back(v); });
    limit.setValue(42);
    EXPECT_EQ(f.defaults.storedObject(QStringLiteral("limit")), QVariant(QStringLiteral("42")));
    EXPECT_EQ(limit.value(), 42);
    // Writing nullopt stores the text null and does not remove the key, so the listener hears it
    // as a change like any other.
    limit.setValue(std::nullopt);
    EXPECT_EQ(f.defaults.storedObject(QStringLiteral("limit")), QVariant(QStringLiteral("null")));
    EXPECT_EQ(heard, (std::vector<std::optional<qint64>>{42, std::nullopt}));

    // Valid JSON, but a string and not an integer, so it reads as absent.
    f.defaults.setValue(QStringLiteral("limit"), QStringLiteral("\"text\""));
    EXPECT_EQ(limit.value(), std::nullopt);
}

TEST(UserDefaultsVariable, ReleasingTheVariableEndsItsObservation)
{
    Fixture f;
    int calls = 0;
    {
        // Held by pointer so that the release can happen between starting and reading the capture,
        // while the defaults live on for the second write.
        auto variable = std::make_unique<UserDefaultsVariable<qint64>>(QStringLiteral("k"), 0, UserDefaultsVariable<qint64>::Converter{},
                                                                      &f.defaults);
        variable->addColdListener([&](qint64) { ++calls; });
        f.defaults.setValue(QStringLiteral("k"), qint64(1));
        ::testing::internal::CaptureStdout();
        variable.reset();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\"disposing of end of life bag\"\n");
    }
    f.defaults.setValue(QStringLiteral("k"), qint64(2));
    EXPECT_EQ(calls, 1);
}

TEST(UserDefaultsVariable, TheStandardDefaultsAreUsedWhenNoneIsGiven)
{
    // Goes to the process-wide defaults and not to a fixture's file, so the key carries a
    // distinctive name. Writing 4 over the initial 3 tells a stored value from the fallback.
    UserDefaultsVariable<qint64> variable(QStringLiteral("UserDefaultsVariable.standard"), 3);
    variable.setValue(4);
    EXPECT_EQ(UserDefaults::standard().integer(QStringLiteral("UserDefaultsVariable.standard")), 4);
}

TEST(ColorReadWriteDefaultVariable, ListenersHearTheColourBeforeItIsStoredAndALaterVariableReadsIt)
{
    Fixture f;
    ColorReadWriteDefaultVariable colour(QStringLiteral("highlight"), QColor(Qt::red), &f.defaults);
    EXPECT_FALSE(f.defaults.contains(QStringLiteral("highlight")));
    // Starts as true, so the false expected below also proves that the listener ran.
    bool storedWhenHeard = true;
    colour.addColdListener([&](const QColor &) { storedWhenHeard = f.defaults.contains(QStringLiteral("highlight")); });
    // The alpha of 40 makes the read by the later variable check that transparency survives
    // storing.
    colour.setValue(QColor(10, 20, 30, 40));
    EXPECT_FALSE(storedWhenHeard);
    EXPECT_EQ(f.defaults.storedObject(QStringLiteral("highlight")).typeId(), QMetaType::QByteArray);

    ColorReadWriteDefaultVariable later(QStringLiteral("highlight"), QColor(Qt::red), &f.defaults);
    EXPECT_EQ(later.value(), QColor(10, 20, 30, 40));

    // Undecodable bytes matter only to a variable built afterwards, which starts from its initial
    // colour. The existing one does not reread the key.
    f.defaults.setValue(QStringLiteral("highlight"), QByteArray("not a colour"));
    EXPECT_EQ(colour.value(), QColor(10, 20, 30, 40)) << "the variable keeps its own value";
    ColorReadWriteDefaultVariable fromJunk(QStringLiteral("highlight"), QColor(Qt::blue), &f.defaults);
    EXPECT_EQ(fromJunk.value(), QColor(Qt::blue));
}

// A listener that writes the colour again runs its own pass; the later listeners of the outer pass are
// still told the outer colour, and the defaults keep the colour the variable ends with.
TEST(ColorReadWriteDefaultVariable, ANestedWriteDoesNotChangeWhatTheOuterPassTells)
{
    Fixture f;
    ColorReadWriteDefaultVariable colour(QStringLiteral("highlight"), QColor(Qt::red), &f.defaults);
    QStringList calls;
    colour.addColdListener([&](const QColor &c) {
        calls << QStringLiteral("a ") + c.name();
        // Only green triggers the inner write, so the blue pass does not start another and the
        // recursion ends.
        if (c == QColor(Qt::green))
            colour.setValue(QColor(Qt::blue));
    });
    colour.addColdListener([&](const QColor &c) { calls << QStringLiteral("b ") + c.name(); });
    colour.setValue(QColor(Qt::green));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("a #00ff00"), QStringLiteral("a #0000ff"), QStringLiteral("b #0000ff"),
                                  QStringLiteral("b #00ff00")}));
    EXPECT_EQ(colour.value(), QColor(Qt::blue));
    // Storing follows the listeners, so the outer write gets to that step after the nested one has
    // finished; storing its own green there would undo the blue.
    EXPECT_EQ(colorForKey(f.defaults, QStringLiteral("highlight")), QColor(Qt::blue));
}
