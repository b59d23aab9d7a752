#include "../CoreTestHelpers.h"

#include "core/actions/BaseAction.h"

#include <gtest/gtest.h>

#include <thread>

using namespace varnelle;
using varnelle::test::TestAction;

namespace {

// Records which keys its observations heard.
struct HeardKeys {
    QStringList heard;
    std::vector<KeyValueObservation> handles;
    void observe(Action &action, const QStringList &keys)
    {
        for (const QString &key : keys)
            handles.push_back(action.observeKey(key, [this](KeyValueObservable *, const QString &k) { heard << k; }));
    }
};

} // namespace

TEST(BaseAction, NewActionHoldsOnlyActive)
{
    BaseAction action;
    EXPECT_EQ(action.parameterList(), (QVariantMap{{QStringLiteral("active"), qint64(1)}}));
    EXPECT_EQ(action.getParamString(QStringLiteral("absent")), QString());
    EXPECT_EQ(action.getParamInt(QStringLiteral("absent"), 42), 42);
    EXPECT_EQ(action.prepareWithInputContext({}), QStringLiteral("proceed"));
    EXPECT_FALSE(action.completionSummary().has_value());
}

TEST(BaseAction, WritingNoValueFollowsTheKindOfTheOldValue)
{
    struct Row {
        const char *name;
        QVariant before; // invalid: key absent
        QVariant after;  // invalid: key still absent
    };
    const QDateTime date = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
    const Row rows[] = {
        {"string", QStringLiteral("abc"), QString()},
        {"number", qint64(7), qint64(0)},
        {"boolean", true, qint64(0)},
        {"absent", QVariant(), QVariant()},
        {"date stays", date, date},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        BaseAction action;
        if (row.before.isValid())
            action.setParameterValue(row.before, QStringLiteral("k"));
        action.setParameterValue(QVariant(), QStringLiteral("k"));
        EXPECT_EQ(action.parameterList().contains(QStringLiteral("k")), row.after.isValid());
        if (row.after.isValid()) {
            EXPECT_EQ(action.parameterValueForKey(QStringLiteral("k")), row.after);
        }
    }
}

TEST(BaseAction, SingleKeyWriteNotifiesTheKeyAndTheTitle)
{
    BaseAction action;
    HeardKeys listener;
    listener.observe(action, {QStringLiteral("k"), QStringLiteral("userDescription"), QStringLiteral("other")});
    action.setValue(QStringLiteral("v"), QStringLiteral("k"));
    EXPECT_EQ(listener.heard, (QStringList{QStringLiteral("k"), QStringLiteral("userDescription")}));
    action.setParameterValue(QVariant(), QString()); // no key: nothing happens
    EXPECT_EQ(listener.heard.size(), 2);
}

TEST(BaseAction, RegisterDefaultNeverReplaces)
{
    BaseAction action;
    action.setParameterValue(QString(), QStringLiteral("empty"));
    action.registerDefaultParameterValue(QStringLiteral("x"), QStringLiteral("empty"));
    action.registerDefaultParameterValue(QStringLiteral("y"), QStringLiteral("fresh"));
    EXPECT_EQ(action.getParamString(QStringLiteral("empty")), QString());
    EXPECT_EQ(action.getParamString(QStringLiteral("fresh")), QStringLiteral("y"));
}

TEST(BaseAction, MergeAnnouncesOldAndNewKeysToTheAllValuesObserver)
{
    BaseAction action;
    action.setParameterValue(qint64(5), QStringLiteral("old"));
    QStringList heard;
    auto handles = action.registerObserverForAllValues([&](KeyValueObservable *, const QString &key) { heard << key; });
    action.setParameterList({{QStringLiteral("new"), qint64(1)}});
    heard.sort();
    // A key that did not exist when the observer registered is heard as well.
    EXPECT_EQ(heard, (QStringList{QStringLiteral("active"), QStringLiteral("new"), QStringLiteral("old")}));
    EXPECT_EQ(action.parameterList().size(), 3);
}

TEST(BaseAction, LimitToOneCharacter)
{
    BaseAction action;
    const struct {
        const char *value;
        const char *expected;
    } rows[] = {{"abc", "a"}, {"", ""}, {"x", "x"}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.value);
        action.setParameterValue(QString::fromUtf8(row.value), QStringLiteral("code"));
        EXPECT_EQ(action.limitTextFieldInputTo1Character(QStringLiteral("code")), QString::fromUtf8(row.expected));
        EXPECT_EQ(action.getParamString(QStringLiteral("code")), QString::fromUtf8(row.expected));
    }
}

TEST(BaseAction, PreviewRowNamesFileAndFolder)
{
    BaseAction action;
    QVariantMap row, context;
    action.addPreviewDataFor(QStringLiteral("/Users/x/Pictures/a.jpg"), row, context);
    EXPECT_EQ(row.value(QStringLiteral("name")).toString(), QStringLiteral("a.jpg"));
    EXPECT_EQ(row.value(QStringLiteral("absolute_path")).toString(), QStringLiteral("/Users/x/Pictures"));
    action.activate(nullptr); // no first text field: nothing happens
}

// A thread reading inside a snapshot scope sees the values of the snapshot, even while the main
// thread keeps writing, and its own writes stay private.
TEST(BaseAction, SnapshotScopeIsolatesAnotherThread)
{
    TestAction action;
    const ParameterSnapshot snapshot = action.takeParameterSnapshot();
    std::atomic<bool> stop{false};
    std::atomic<int> mismatches{0};
    std::thread reader([&] {
        ParameterSnapshotScope scope(snapshot);
        while (!stop.load()) {
            if (action.getParamString(QStringLiteral("label")) != QLatin1String("red"))
                ++mismatches;
        }
        action.setParameterValue(QStringLiteral("private"), QStringLiteral("label"));
        if (action.getParamString(QStringLiteral("label")) != QLatin1String("private"))
            ++mismatches;
    });
    for (int i = 0; i < 20000; ++i)
        action.setParameterValue(QStringLiteral("blue %1").arg(i), QStringLiteral("label"));
    stop.store(true);
    reader.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(action.getParamString(QStringLiteral("label")), QStringLiteral("blue 19999"));
}
