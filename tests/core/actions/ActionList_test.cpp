/*
 * Checks the registry that turns action names into action objects, and its agreement with the
 * pop-up menu and with the saved parameters. A name leads to a class name, to a pop-up index and,
 * once a factory is registered, to new actions that start from their defaults overlaid with what
 * the preferences hold. The registry and the preferences are shared by the tests of the program,
 * and a factory stays registered after the test that added it. Tests that depend on what is saved
 * therefore overwrite the "actions" value first.
 */
#include "../CoreTestHelpers.h"

#include "core/actions/ActionList.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/queues/Queues.h"

#include <gtest/gtest.h>

#include <QSet>

#include <thread>

using namespace varnelle;
using namespace varnelle::test;

// Settings and droplets saved by earlier versions name their action by these words: each stays known,
// with its class, whatever actions are added.
TEST(ActionList, KeepsEveryStoredNameAndGivesEachOnePlaceInThePopUp)
{
    const QStringList &names = ActionList::allActionNames();
    // The names are compared letter for letter. Both "substract" and "subtract" occur among them,
    // so changing a spelling on either side breaks the lookup of saved settings.
    const struct {
        const char *name;
        const char *className;
    } stored[] = {
        {"creation date", "ChangeCreationDateAction"},
        {"modification date", "ChangeModificationDateAction"},
        {"both dates", "ChangeCreationDateAndModificationDateAction"},
        {"EXIF date", "ChangeContentDateAction"},
        {"creation same as modification", "CopyModificationDateToCreationDateAction"},
        {"modification same as creation", "CopyCreationDateToModificationDateAction"},
        {"creation date same as EXIF date", "CopyContentDateToCreationDateAction"},
        {"EXIF date same as creation date", "CopyCreationDateToContentDateAction"},
        {"file dates from folder", "FileDatesFromFolderAction"},
        {"folder dates from files", "FolderDatesFromFilesAction"},
        {"standardize time zone", "StandardizeTimeZoneAction"},
        {"add or substract from creation date", "AdjustCreationDateAction"},
        {"add or substract from modification date", "AdjustModificationDateAction"},
        {"add or substract from both", "AdjustCreationDateAndModificationDateAction"},
        {"add or subtract from EXIF date", "AdjustContentDateAction"},
        {"add or subtract from creation and EXIF date", "AdjustCreationDateAndContentDateAction"},
        {"hide extension", "ChangeFileExtensionVisibilityAction"},
        {"file lock", "ChangeLockAction"},
        {"set creator and type code", "SetCreatorAndTypeCode"},
        {"set creator code", "SetCreatorCode"},
        {"set type code", "SetTypeCode"},
        {"remove creator and type code", "RemoveCreatorAndTypeCodeAction"},
        {"force finder update", "ForceFinderUpdateAction"},
        {"remove invisibles", "RemoveInvisiblesAction"},
        {"remove wherefroms", "RemoveWhereFromAction"},
        {"advanced date time", "AdvancedDateTimeAction"},
        {"set finder label", "ChangeLabelAction"},
        {"remove creation date", "RemoveCreationDateAction"},
        {"remove creation and modification date", "RemoveCreationDateAndModificationDateAction"},
        {"change tag", "ChangeTagAction"},
        {"delete tag", "RemoveTagAction"},
        {"strip metadata", "RemoveAllMetadataAction"},
        {"remove shooting date", "RemoveContentDateAction"},
        {"remove gps data", "RemoveGPSDataAction"},
    };
    for (const auto &row : stored) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(names.contains(QString::fromLatin1(row.name)));
        EXPECT_EQ(ActionList::classNameForActionName(QString::fromLatin1(row.name)), QString::fromLatin1(row.className));
    }
    // A set drops repeated names, so the two sizes agree only if every name is listed once.
    EXPECT_EQ(QSet<QString>(names.cbegin(), names.cend()).size(), names.size()) << "a name listed twice";

    ActionList &registry = ActionList::sharedActionList();
    // Titles and names are parallel lists: one index must mean the same entry in both.
    EXPECT_EQ(registry.popUpMenuItems().size(), registry.nameArray().size());
    // Every action name is in the pop-up exactly once, with a title; the other entries are separators.
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(ActionList::classNameForActionName(name).isEmpty());
        EXPECT_EQ(registry.nameArray().count(name), 1);
        const int index = registry.popUpMenuIndexForName(name);
        // The index is used for the next lookup, so the test stops here if the name is not in the
        // menu.
        ASSERT_GE(index, 0);
        // Name to index and back must return the same name; a shifted index would make the menu
        // choose a neighbouring action.
        EXPECT_EQ(registry.nameForPopUpIndex(index), name);
        EXPECT_FALSE(registry.popUpMenuItemStringForName(name).isEmpty());
    }
    // Entries that are not action names must have an empty title. With 34 names and 40 entries,
    // for example, exactly 6 titles would have to be empty.
    EXPECT_EQ(registry.count() - names.size(), registry.popUpMenuItems().count(QString()));
    // The reverse direction of the loop above: the menu may not offer a name that the registry
    // does not know.
    for (const QString &name : registry.nameArray())
        EXPECT_TRUE(name == QLatin1String(ActionList::separatorName) || ActionList::isKnownActionName(name))
            << "popUpTable offers '" << name.toStdString() << "', which registryTable does not list";
}

namespace {
// Action classes a library might register by mistake: one under a name the table lacks, one under a
// name the table gives another class.
struct UnlistedAction : TestAction {
    UnlistedAction() : TestAction(QStringLiteral("touch up")) {}
};
struct SecondLockAction : TestAction {
    SecondLockAction() : TestAction(QStringLiteral("file lock")) {}
};
} // namespace

TEST(ActionListDeathTest, AClassRegisteredOutsideTheTableStopsTheProgramNamingWhatToAdd)
{
    // This style starts the test program anew for each death check instead of only forking, which
    // matters in a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ActionList &registry = ActionList::sharedActionList();
    // The registration runs in the child process, so the registry of this process stays as it was
    // for later tests. The text is a regular expression matched against the child's error output.
    EXPECT_DEATH(addActionFactory<UnlistedAction>(registry),
                 "answers the name 'touch up', which registryTable does not list.*popUpTable");
    EXPECT_DEATH(addActionFactory<SecondLockAction>(registry),
                 "answers the name 'file lock', which registryTable gives the class ChangeLockAction");
}

TEST(ActionList, NamesOutsideThePopUp)
{
    ActionList &registry = ActionList::sharedActionList();
    // A name without a place in the menu gives -1 as its index and "Error" as its title, so
    // callers can ask for any name without checking it first.
    for (const char *name : {"KOLT global settings", "separator", "no such action"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(registry.popUpMenuIndexForName(QString::fromLatin1(name)), -1);
        EXPECT_EQ(registry.popUpMenuItemStringForName(QString::fromLatin1(name)), QStringLiteral("Error"));
    }
    // Valid indexes run from 0 to count() - 1, and both values just outside give an empty name. As
    // -1 is also the answer for an unknown name, a failed lookup can be passed straight on.
    EXPECT_EQ(registry.nameForPopUpIndex(-1), QString());
    EXPECT_EQ(registry.nameForPopUpIndex(registry.count()), QString());
}

TEST(ActionList, UnknownAndNotYetAvailableNamesGiveNoAction)
{
    ActionList &registry = ActionList::sharedActionList();
    // This name is in the table, as the first test requires, but has no factory here. Known and
    // available are different states, and creation returns null for both an unavailable and an
    // unknown name. Registering a factory for it anywhere in this program would break these two
    // checks.
    EXPECT_FALSE(registry.isActionAvailable(QStringLiteral("advanced date time")));
    EXPECT_EQ(registry.newActionForName(QStringLiteral("advanced date time")), nullptr);
    EXPECT_EQ(registry.newActionForName(QStringLiteral("no such action")), nullptr);
    EXPECT_EQ(registry.newActionForName(QString()), nullptr);
}

TEST(ActionList, CreatesFreshActionsWithSavedParametersAndObserver)
{
    registerTestAction(QStringLiteral("file lock"));
    TestMainController controller;
    // The controller has to be in place before the action is created, because the new action's
    // parameters are observed through it.
    MainControllerInterface::setSharedInstance(&controller);
    ActionList &registry = ActionList::sharedActionList();

    const ActionPtr first = registry.newActionForName(QStringLiteral("file lock"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->actionName(), QStringLiteral("file lock"));
    EXPECT_EQ(registry.lastActionToBeInitialized(), first);
    // Setting the label is a change from the default "red", and the controller must hear of it by
    // its key.
    first->setParameterList({{QStringLiteral("label"), QStringLiteral("green")}});
    EXPECT_TRUE(controller.observedKeys.contains(QStringLiteral("label")));
    // Saves the first action's current values, so the second one, made from the same name, must
    // start with "green" and not with the default.
    registry.saveActionParametersToPreferences(*first);

    const ActionPtr second = registry.newActionForName(QStringLiteral("file lock"));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->parameterList().value(QStringLiteral("label")).toString(), QStringLiteral("green"));
    // The controller is a local object, so the shared pointer to it must be cleared before it goes
    // out of scope.
    MainControllerInterface::setSharedInstance(nullptr);
}

TEST(ActionList, SavingAddsOneEntryAndKeepsTheOthers)
{
    registerTestAction(QStringLiteral("set type code"));
    // Replaces the whole saved dictionary with one foreign entry. That removes any earlier entry
    // for this action, which must then start from its defaults, and leaves something that saving
    // could wrongly drop.
    UserDefaults::standard().setValue(QStringLiteral("actions"),
                                      QVariantMap{{QStringLiteral("other"), QVariantMap{{QStringLiteral("a"), qint64(1)}}}});
    const ActionPtr action = ActionList::sharedActionList().newActionForName(QStringLiteral("set type code"));
    ASSERT_NE(action, nullptr);
    // The comparison object answers to another name, but its defaults do not depend on the name.
    EXPECT_EQ(action->parameterList(), std::make_shared<TestAction>()->parameterList()); // nothing saved: defaults
    ActionList::sharedActionList().saveActionParametersToPreferences(*action);
    const QVariantMap all = UserDefaults::standard().dictionary(QStringLiteral("actions")).value_or(QVariantMap());
    // A QVariantMap returns its keys sorted, so this order does not show which entry was written
    // first.
    EXPECT_EQ(all.keys(), (QStringList{QStringLiteral("other"), QStringLiteral("set type code")}));
    EXPECT_EQ(all.value(QStringLiteral("set type code")).toMap(), action->parameterList());
}

TEST(ActionList, DamagedSavedParametersKeepTheDefaults)
{
    registerTestAction(QStringLiteral("set type code"));
    // Damage at two levels: the whole value is not a dictionary, or it is one but the entry for
    // this action is a number.
    const QVariant damaged[] = {QVariant(QStringLiteral("not a dictionary")),
                                QVariant(QVariantMap{{QStringLiteral("set type code"), qint64(12)}})};
    for (const QVariant &value : damaged) {
        UserDefaults::standard().setValue(QStringLiteral("actions"), value);
        const ActionPtr action = ActionList::sharedActionList().newActionForName(QStringLiteral("set type code"));
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->parameterList().value(QStringLiteral("label")).toString(), QStringLiteral("red"));
        ActionList::sharedActionList().saveActionParametersToPreferences(*action); // repairs the value
    }
    // The last save ran on a damaged entry, and what it left behind can be read as a dictionary
    // again.
    EXPECT_TRUE(UserDefaults::standard().dictionary(QStringLiteral("actions")).has_value());
}

// A worker thread that asks for an action while the main thread asks too must not stop either.
TEST(ActionList, CreationFromAWorkerWhileTheMainThreadCreatesToo)
{
    registerTestAction(QStringLiteral("file lock"));
    // Both are atomic because the worker writes them while the main thread may read them.
    std::atomic<int> made{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i)
            if (ActionList::sharedActionList().newActionForName(QStringLiteral("file lock")))
                ++made;
        done = true;
    });
    int mainMade = 0;
    // The main thread keeps creating actions until the worker has finished, so the two compete for
    // the registry during the worker's 50 rounds.
    while (!done.load()) {
        if (ActionList::sharedActionList().newActionForName(QStringLiteral("file lock")))
            ++mainMade;
        // Lets work that the worker hands to the main thread run. Waiting in join() instead could
        // block both threads if a creation needs the main thread.
        QCoreApplication::processEvents();
    }
    worker.join();
    // All 50 requests must have returned an action: a null from a collision between the threads
    // would lower the count.
    EXPECT_EQ(made.load(), 50);
    EXPECT_GT(mainMade, 0);
}
