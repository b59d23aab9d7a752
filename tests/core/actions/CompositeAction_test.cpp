#include "../CoreTestHelpers.h"

#include "core/actions/CompositeAction.h"
#include "core/actions/VRNAGlobalPreferencesPseudoAction.h"
#include "platform/defaults/UserDefaults.h"

#include "support/QtTestHelpers.h"
#include "support/StoredActions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace varnelle;
using namespace varnelle::test;

class CompositeActionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerTestAction(QStringLiteral("creation date"));
        registerTestAction(QStringLiteral("file lock"));
    }

    int popupChanges(CompositeAction &composite, const std::function<void()> &change)
    {
        int heard = 0;
        auto handle = composite.observeKey(QStringLiteral("popupIndex"), [&](KeyValueObservable *, const QString &) { ++heard; });
        change();
        return heard;
    }
};

TEST_F(CompositeActionTest, FlatListRoundTrip)
{
    CompositeAction composite;
    const QVariantMap parameters{{QStringLiteral("active"), qint64(1)},
                                 {QStringLiteral("count"), qint64(9)},
                                 {QStringLiteral("label"), QStringLiteral("purple")}};
    EXPECT_EQ(popupChanges(composite, [&] { composite.setFlatParameterList(compositeOfOne(QStringLiteral("file lock"), parameters)); }), 1);
    ASSERT_NE(composite.getCurrentAction(), nullptr);
    EXPECT_EQ(composite.getCurrentAction()->actionName(), QStringLiteral("file lock"));
    EXPECT_EQ(composite.getActionDictionaryList()->size(), 1);
    EXPECT_EQ(composite.getFlatParameterList(), compositeOfOne(QStringLiteral("file lock"), parameters));

    // Through the defaults: exactly the same shape comes back.
    composite.saveToPreferences();
    EXPECT_EQ(UserDefaults::standard().dictionary(QStringLiteral("composite action")).value_or(QVariantMap()),
              compositeOfOne(QStringLiteral("file lock"), parameters));
    CompositeAction loaded;
    loaded.loadFromPreferences();
    EXPECT_EQ(loaded.getFlatParameterList(), compositeOfOne(QStringLiteral("file lock"), parameters));
}

// Anything malformed read from the settings leaves the default action current, with no stop.
TEST_F(CompositeActionTest, DamagedFlatListsFallBackToTheDefaultAction)
{
    const struct {
        const char *name;
        QVariant value;
    } rows[] = {
        {"nothing", QVariant()},
        {"empty dictionary", QVariantMap()},
        {"empty array", QVariantMap{{QStringLiteral("composite actions array"), QVariantList()}}},
        {"array is a string", QVariantMap{{QStringLiteral("composite actions array"), QStringLiteral("x")}}},
        {"not a dictionary", QVariant(QStringLiteral("garbage"))},
        {"entry not a dictionary", QVariantMap{{QStringLiteral("composite actions array"), QVariantList{qint64(3)}}}},
        {"unknown action", compositeOfOne(QStringLiteral("no such action"), {})},
        {"action not available yet", compositeOfOne(QStringLiteral("advanced date time"), {})},
        {"name not a string",
         QVariantMap{{QStringLiteral("composite actions array"),
                      QVariantList{QVariantMap{{QStringLiteral("action name"), qint64(4)}}}}}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        CompositeAction composite;
        composite.setFlatParameterList(QVariantMap{{QStringLiteral("x"), 1}}); // start from something else
        composite.setFlatParameterList(compositeOfOne(QStringLiteral("file lock"), {}));
        EXPECT_EQ(popupChanges(composite, [&] { composite.setFlatParameterList(row.value); }), 1);
        ASSERT_NE(composite.getCurrentAction(), nullptr);
        EXPECT_EQ(composite.getCurrentAction()->actionName(), QStringLiteral("creation date"));

        UserDefaults::standard().setValue(QStringLiteral("composite action"), row.value);
        CompositeAction loaded;
        loaded.loadFromPreferences();
        ASSERT_NE(loaded.getCurrentAction(), nullptr);
        EXPECT_EQ(loaded.getCurrentAction()->actionName(), QStringLiteral("creation date"));
    }
}

TEST_F(CompositeActionTest, BadlyTypedParametersKeepTheSavedOnes)
{
    CompositeAction composite;
    QVariantMap flat = compositeOfOne(QStringLiteral("file lock"), {});
    QVariantList entries = flat.value(QStringLiteral("composite actions array")).toList();
    QVariantMap entry = entries.first().toMap();
    entry.insert(QStringLiteral("action parameter list"), QStringLiteral("not a dictionary"));
    flat.insert(QStringLiteral("composite actions array"), QVariantList{entry});
    composite.setFlatParameterList(flat);
    ASSERT_NE(composite.getCurrentAction(), nullptr);
    EXPECT_EQ(composite.getCurrentAction()->actionName(), QStringLiteral("file lock"));
    EXPECT_EQ(composite.getCurrentAction()->parameterList().value(QStringLiteral("label")).toString(), QStringLiteral("red"));
}

TEST_F(CompositeActionTest, SwitchingAwayAndBackKeepsTheParameters)
{
    ActionList &registry = ActionList::sharedActionList();
    CompositeAction composite;
    composite.loadFromPreferences();
    ASSERT_EQ(composite.getCurrentAction()->actionName(), QStringLiteral("creation date"));
    EXPECT_EQ(composite.popupIndex(), registry.popUpMenuIndexForName(QStringLiteral("creation date")));
    composite.getCurrentAction()->setParameterList({{QStringLiteral("label"), QStringLiteral("orange")}});

    EXPECT_EQ(popupChanges(composite, [&] { composite.setPopupIndex(registry.popUpMenuIndexForName(QStringLiteral("file lock"))); }), 1);
    EXPECT_EQ(composite.getCurrentAction()->actionName(), QStringLiteral("file lock"));
    composite.setPopupIndex(registry.popUpMenuIndexForName(QStringLiteral("creation date")));
    EXPECT_EQ(composite.getCurrentAction()->parameterList().value(QStringLiteral("label")).toString(), QStringLiteral("orange"));

    // A separator or an action that is not available keeps the current one.
    composite.setPopupIndex(registry.popUpMenuIndexForName(QStringLiteral("advanced date time")));
    composite.setPopupIndex(registry.nameArray().indexOf(QStringLiteral("separator")));
    composite.setPopupIndex(999);
    EXPECT_EQ(composite.getCurrentAction()->actionName(), QStringLiteral("creation date"));
}

// The action pop-up is bound by key, like any parameter, through the base class a binder holds.
TEST_F(CompositeActionTest, PopupIndexIsReachableByKey)
{
    ActionList &registry = ActionList::sharedActionList();
    CompositeAction composite;
    composite.loadFromPreferences();
    BaseAction &bound = composite;
    const QString key = QStringLiteral("popupIndex");
    EXPECT_EQ(bound.value(key), QVariant(qint64(registry.popUpMenuIndexForName(QStringLiteral("creation date")))));

    const int fileLock = registry.popUpMenuIndexForName(QStringLiteral("file lock"));
    int described = 0;
    auto descriptionHandle = composite.observeKey(QStringLiteral("userDescription"), [&](KeyValueObservable *, const QString &) { ++described; });
    EXPECT_EQ(popupChanges(composite, [&] { bound.setValue(qint64(fileLock), key); }), 1);
    EXPECT_EQ(described, 0);
    EXPECT_EQ(composite.getCurrentAction()->actionName(), QStringLiteral("file lock"));
    EXPECT_EQ(bound.value(key), QVariant(qint64(fileLock)));
    EXPECT_FALSE(composite.parameterList().contains(key)) << "the index is derived, never stored";

    EXPECT_EQ(popupChanges(composite, [&] { bound.setValue(QStringLiteral("0"), key); }), 0);
    EXPECT_EQ(popupChanges(composite, [&] { bound.setValue(QVariant(), key); }), 0);
    EXPECT_EQ(composite.getCurrentAction()->actionName(), QStringLiteral("file lock"));
}

TEST_F(CompositeActionTest, ForwardsToTheCurrentAction)
{
    CompositeAction composite;
    composite.setFlatParameterList(compositeOfOne(QStringLiteral("file lock"), {{QStringLiteral("label"), QStringLiteral("blue")}}));
    QVariantMap row, context;
    composite.addPreviewDataFor(QStringLiteral("/a/b.jpg"), row, context);
    EXPECT_EQ(row.value(QStringLiteral("name")).toString(), QStringLiteral("b.jpg"));
    EXPECT_EQ(row.value(QStringLiteral("label")).toString(), QStringLiteral("blue"));
    EXPECT_EQ(composite.actionName(), QStringLiteral("Composite action"));
    EXPECT_EQ(composite.prepareWithInputContext({}), QStringLiteral("proceed"));
}

TEST(GlobalSettings, DefaultsAndAccessors)
{
    VRNAGlobalPreferencesPseudoAction settings;
    EXPECT_EQ(settings.actionName(), QStringLiteral("KOLT global settings"));
    EXPECT_EQ(settings.shouldProcessFiles(), 1);
    EXPECT_EQ(settings.shouldProcessFolders(), 1);
    EXPECT_EQ(settings.shouldProcessSubfolders(), 0);
    EXPECT_TRUE(settings.shouldShowQuickLookThumbnail());
    EXPECT_FALSE(settings.shouldClearListAfterProcessing());
    EXPECT_EQ(settings.getShowSummary(), 1);
    EXPECT_FALSE(settings.lastHomeDirectory().isEmpty());
    settings.setValue(qint64(2), QStringLiteral("emptyFileListAfterProcessing"));
    EXPECT_FALSE(settings.shouldClearListAfterProcessing());
    settings.setValue(qint64(1), QStringLiteral("emptyFileListAfterProcessing"));
    EXPECT_TRUE(settings.shouldClearListAfterProcessing());

    int heard = 0;
    auto handle = settings.observeKey(QStringLiteral("processSubfolders"), [&](KeyValueObservable *, const QString &) { ++heard; });
    settings.setShouldProcessSubfolders(1);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(settings.shouldProcessSubfolders(), 1);
    int homeHeard = 0;
    auto homeHandle = settings.observeKey(QStringLiteral("lastHomeDirectory"), [&](KeyValueObservable *, const QString &) { ++homeHeard; });
    settings.setLastHomeDirectory(QStringLiteral("/elsewhere"));
    EXPECT_EQ(homeHeard, 0);
    EXPECT_EQ(settings.lastHomeDirectory(), QStringLiteral("/elsewhere"));
}

TEST(GlobalSettings, RoundTripThroughTheActionsKey)
{
    VRNAGlobalPreferencesPseudoAction settings;
    settings.setShouldProcessFolders(0);
    ActionList::sharedActionList().saveActionParametersToPreferences(settings);
    VRNAGlobalPreferencesPseudoAction loaded;
    ActionList::sharedActionList().loadActionParametersFromPreferences(loaded);
    EXPECT_EQ(loaded.shouldProcessFolders(), 0);
    EXPECT_EQ(loaded.parameterList(), settings.parameterList());
}

TEST_F(CompositeActionTest, MergedParametersNeverReplaceTheListOfActions)
{
    CompositeAction composite;
    composite.setFlatParameterList(compositeOfOne(QStringLiteral("file lock"), {}));
    composite.setParameterList({{QStringLiteral("actionList"), QStringLiteral("garbage")}, {QStringLiteral("other"), qint64(1)}});
    ASSERT_NE(composite.getCurrentAction(), nullptr);
    EXPECT_EQ(composite.getCurrentAction()->actionName(), QStringLiteral("file lock"));
    EXPECT_EQ(composite.parameterValueForKey(QStringLiteral("other")), QVariant(qint64(1)));
}

// The engine's thread reads the current action while the main thread switches it: it finds one whole
// action every time, never an empty or half-replaced list.
TEST_F(CompositeActionTest, TheCurrentActionCanBeReadWhileTheMainThreadSwitchesIt)
{
    ActionList &registry = ActionList::sharedActionList();
    CompositeAction composite;
    const QVariantMap fileLock = compositeOfOne(QStringLiteral("file lock"), {});
    const QVariantMap creationDate = compositeOfOne(QStringLiteral("creation date"), {});
    composite.setFlatParameterList(fileLock);
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> missing{0};
    std::atomic<int> strangers{0};
    std::thread engine([&] {
        while (!stop.load()) {
            const ActionPtr current = composite.getCurrentAction();
            const ParameterSnapshot snapshot = composite.takeParameterSnapshot();
            if (!current || snapshot.entries.size() < 2) {
                ++missing;
            } else if (const QString name = current->actionName();
                       name != QLatin1String("file lock") && name != QLatin1String("creation date")) {
                ++strangers;
            }
            ++reads;
        }
    });
    while (reads.load() == 0)
        std::this_thread::yield();
    for (int i = 0; i < 4000; ++i) {
        if (i % 100 == 99)
            composite.setPopupIndex(registry.popUpMenuIndexForName(i % 200 == 99 ? QStringLiteral("file lock")
                                                                                  : QStringLiteral("creation date")));
        else
            composite.setFlatParameterList(i % 2 ? fileLock : creationDate);
    }
    stop = true;
    engine.join();
    EXPECT_GT(reads.load(), 1);
    EXPECT_EQ(missing.load(), 0);
    EXPECT_EQ(strangers.load(), 0);
}

// A save that cannot be made is said, and good stored settings are never replaced by a list without actions.
TEST_F(CompositeActionTest, AFailedSaveIsLoggedAndKeepsTheStoredSettings)
{
    const QVariantMap stored = compositeOfOne(QStringLiteral("file lock"), {{QStringLiteral("label"), QStringLiteral("green")}});
    const struct {
        const char *name;
        std::function<void(CompositeAction &)> spoil;
    } rows[] = {
        {"no action",
         [](CompositeAction &c) {
             c.setParameterList({{QStringLiteral("actionList"),
                                  QVariant::fromValue(CompositeActionList(std::make_shared<const QList<ActionPtr>>()))}});
         }},
        {"a parameter that settings cannot hold",
         [](CompositeAction &c) {
             c.getCurrentAction()->setParameterList({{QStringLiteral("label"), QVariant::fromValue(QObjectList())}});
         }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(UserDefaults::standard().setValue(QStringLiteral("composite action"), stored));
        CompositeAction composite;
        composite.setFlatParameterList(compositeOfOne(QStringLiteral("file lock"), {}));
        row.spoil(composite);
        LogCapture log;
        EXPECT_FALSE(composite.saveToPreferences());
        EXPECT_TRUE(log.lines().join(QLatin1Char('\n')).contains(QStringLiteral("not saved"))
                    || log.lines().join(QLatin1Char('\n')).contains(QStringLiteral("could not be saved")))
            << log.lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(UserDefaults::standard().dictionary(QStringLiteral("composite action")).value_or(QVariantMap()), stored);
    }
}
