#include "../CoreTestHelpers.h"

#include "core/actions/CompositeAction.h"
#include "core/actions/VRNAGlobalPreferencesPseudoAction.h"
#include "platform/defaults/UserDefaults.h"

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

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

QVariantMap flatListFor(const QString &name, const QVariantMap &parameters)
{
    return {{QStringLiteral("composite actions array"),
             QVariantList{QVariantMap{{QStringLiteral("action name"), name}, {QStringLiteral("action parameter list"), parameters}}}}};
}

} // namespace

TEST_F(CompositeActionTest, FlatListRoundTrip)
{
    CompositeAction composite;
    const QVariantMap parameters{{QStringLiteral("active"), qint64(1)},
                                 {QStringLiteral("count"), qint64(9)},
                                 {QStringLiteral("label"), QStringLiteral("purple")}};
    EXPECT_EQ(popupChanges(composite, [&] { composite.setFlatParameterList(flatListFor(QStringLiteral("file lock"), parameters)); }), 1);
    ASSERT_NE(composite.getCurrentAction(), nullptr);
    EXPECT_EQ(composite.getCurrentAction()->actionName(), QStringLiteral("file lock"));
    EXPECT_EQ(composite.getActionDictionaryList()->size(), 1);
    EXPECT_EQ(composite.getFlatParameterList(), flatListFor(QStringLiteral("file lock"), parameters));

    // Through the defaults: exactly the same shape comes back.
    composite.saveToPreferences();
    EXPECT_EQ(UserDefaults::standard().dictionary(QStringLiteral("composite action")).value_or(QVariantMap()),
              flatListFor(QStringLiteral("file lock"), parameters));
    CompositeAction loaded;
    loaded.loadFromPreferences();
    EXPECT_EQ(loaded.getFlatParameterList(), flatListFor(QStringLiteral("file lock"), parameters));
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
        {"unknown action", flatListFor(QStringLiteral("no such action"), {})},
        {"action not available yet", flatListFor(QStringLiteral("advanced date time"), {})},
        {"name not a string",
         QVariantMap{{QStringLiteral("composite actions array"),
                      QVariantList{QVariantMap{{QStringLiteral("action name"), qint64(4)}}}}}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        CompositeAction composite;
        composite.setFlatParameterList(QVariantMap{{QStringLiteral("x"), 1}}); // start from something else
        composite.setFlatParameterList(flatListFor(QStringLiteral("file lock"), {}));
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
    QVariantMap flat = flatListFor(QStringLiteral("file lock"), {});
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
    composite.setFlatParameterList(flatListFor(QStringLiteral("file lock"), {{QStringLiteral("label"), QStringLiteral("blue")}}));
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
    composite.setFlatParameterList(flatListFor(QStringLiteral("file lock"), {}));
    composite.setParameterList({{QStringLiteral("actionList"), QStringLiteral("garbage")}, {QStringLiteral("other"), qint64(1)}});
    ASSERT_NE(composite.getCurrentAction(), nullptr);
    EXPECT_EQ(composite.getCurrentAction()->actionName(), QStringLiteral("file lock"));
    EXPECT_EQ(composite.parameterValueForKey(QStringLiteral("other")), QVariant(qint64(1)));
}
