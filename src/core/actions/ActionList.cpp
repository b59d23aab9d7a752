/*
 * Maps action names to classes, menu places and factories, and turns a name into a live action
 * with its saved parameters. A request passes the name and factory checks, then moves to the main
 * thread, where the factory runs, saved values are merged in and the main controller starts
 * observing. The two static tables are fixed; the factory map is filled at run time under a mutex,
 * while the menu arrays stay unchanged after construction. Saved parameters share one dictionary
 * in the user defaults, with an entry for each action name.
 */
#include "core/actions/ActionList.h"

#include "core/MainControllerInterface.h"
#include "platform/Log.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/queues/Queues.h"

#include <QCoreApplication>

namespace varnelle {

namespace {

struct NameAndClass {
    // Compared exactly with saved and requested names, so even the spelling 'substract' has to
    // stay as it is.
    const char *name;
    // Without its namespace, because checkActionClass compares only the part after the last '::'.
    const char *className;
};

// The stored vocabulary of action names (defaults, droplets): never translated, never renamed.
constexpr NameAndClass registryTable[] = {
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

// One menu row; its position in popUpTable becomes its pop-up index, so separators take up an
// index too.
struct PopUpEntry {
    const char *name; // nullptr: a separator
    // English source text, looked up in the "App" translation context when the list is
    // constructed; empty for a separator.
    const char *title;
};

// The action menu: its order and its visible titles.
const PopUpEntry popUpTable[] = {
    {"creation date", QT_TRANSLATE_NOOP("App", "Change creation date")},
    {"modification date", QT_TRANSLATE_NOOP("App", "Change modification date")},
    {"both dates", QT_TRANSLATE_NOOP("App", "Change creation and modification date")},
    {"EXIF date", QT_TRANSLATE_NOOP("App", "Change EXIF date")},
    {nullptr, ""},
    {"creation same as modification", QT_TRANSLATE_NOOP("App", "Set creation date to modification date")},
    {"modification same as creation", QT_TRANSLATE_NOOP("App", "Set modification date to creation date")},
    {"creation date same as EXIF date", QT_TRANSLATE_NOOP("App", "Set creation date to EXIF date")},
    {"EXIF date same as creation date", QT_TRANSLATE_NOOP("App", "Set EXIF date to creation date")},
    {"file dates from folder", QT_TRANSLATE_NOOP("App", "Set file dates from their folder")},
    {"folder dates from files", QT_TRANSLATE_NOOP("App", "Set folder dates from their files")},
    {nullptr, ""},
    {"add or substract from creation date", QT_TRANSLATE_NOOP("App", "Add to or subtract from creation date")},
    {"add or substract from modification date", QT_TRANSLATE_NOOP("App", "Add to or subtract from modification date")},
    {"add or substract from both", QT_TRANSLATE_NOOP("App", "Add to or subtract from both dates")},
    {"add or subtract from EXIF date", QT_TRANSLATE_NOOP("App", "Add to or subtract from EXIF date")},
    {"add or subtract from creation and EXIF date", QT_TRANSLATE_NOOP("App", "Add to or subtract from creation and EXIF date")},
    {"standardize time zone", QT_TRANSLATE_NOOP("App", "Standardize time zone")},
    {"advanced date time", QT_TRANSLATE_NOOP("App", "Advanced date and time")},
    {nullptr, ""},
    {"remove creation date", QT_TRANSLATE_NOOP("App", "Remove creation date")},
    {"remove creation and modification date", QT_TRANSLATE_NOOP("App", "Remove creation and modification date")},
    {"remove shooting date", QT_TRANSLATE_NOOP("App", "Remove shooting date")},
    {nullptr, ""},
    {"hide extension", QT_TRANSLATE_NOOP("App", "Show or hide file extension")},
    {"file lock", QT_TRANSLATE_NOOP("App", "Lock or unlock files")},
    {"set finder label", QT_TRANSLATE_NOOP("App", "Set colour label")},
    {"set creator and type code", QT_TRANSLATE_NOOP("App", "Set creator and type code")},
    {"set creator code", QT_TRANSLATE_NOOP("App", "Set creator code")},
    {"set type code", QT_TRANSLATE_NOOP("App", "Set type code")},
    {"remove creator and type code", QT_TRANSLATE_NOOP("App", "Remove creator and type code")},
    {"force finder update", QT_TRANSLATE_NOOP("App", "Force file manager update")},
    {"remove invisibles", QT_TRANSLATE_NOOP("App", "Remove invisible files")},
    {"remove wherefroms", QT_TRANSLATE_NOOP("App", "Remove download origins")},
    {nullptr, ""},
    {"change tag", QT_TRANSLATE_NOOP("App", "Change metadata tag")},
    {"delete tag", QT_TRANSLATE_NOOP("App", "Delete metadata tag")},
    {"strip metadata", QT_TRANSLATE_NOOP("App", "Remove all metadata")},
    {"remove gps data", QT_TRANSLATE_NOOP("App", "Remove GPS data")},
};

} // namespace

// The instance is created on first use and never deleted, so no static destructor can take it away
// from code that still runs at exit.
ActionList &ActionList::sharedActionList()
{
    static ActionList *instance = new ActionList();
    return *instance;
}

// Builds two parallel arrays with one entry in each for every table row, so that one index serves
// both: 0 to 3 are the date changes, 4 is the first separator and 5 is 'creation same as
// modification'.
ActionList::ActionList()
{
    for (const PopUpEntry &entry : popUpTable) {
        m_nameArray << QString::fromLatin1(entry.name ? entry.name : separatorName);
        // Translated once here, so a translator has to be installed before the first call of
        // sharedActionList(); a later one does not change these titles.
        m_popUpMenuItemsArray << (entry.name ? QCoreApplication::translate("App", entry.title) : QString());
    }
}

const QStringList &ActionList::allActionNames()
{
    static const QStringList names = [] {
        QStringList list;
        for (const NameAndClass &row : registryTable)
            list << QString::fromLatin1(row.name);
        return list;
    }();
    return names;
}

QString ActionList::classNameForActionName(const QString &name)
{
    for (const NameAndClass &row : registryTable)
        if (name == QLatin1String(row.name))
            return QString::fromLatin1(row.className);
    return {};
}

bool ActionList::isKnownActionName(const QString &name)
{
    return allActionNames().contains(name);
}

void ActionList::checkActionClass(const QString &name, const char *className)
{
    const QString listed = classNameForActionName(name);
    if (listed.isEmpty())
        qFatal("ActionList: the action class %s answers the name '%s', which registryTable does not list. Add "
               "the name with its class to registryTable, and its menu place and title to popUpTable "
               "(src/core/actions/ActionList.cpp).",
               className, qUtf8Printable(name));
    // The class name may carry its namespace: 'varnelle::ChangeLockAction' is cut to
    // 'ChangeLockAction', and a name without '::' stays whole.
    if (QString::fromLatin1(className).section(QStringLiteral("::"), -1) != listed)
        qFatal("ActionList: the action class %s answers the name '%s', which registryTable gives the class %s.",
               className, qUtf8Printable(name), qUtf8Printable(listed));
}

void ActionList::registerActionFactory(const QString &name, Factory factory)
{
    std::lock_guard lock(m_factoryMutex);
    m_factories.insert(name, std::move(factory));
}

void ActionList::unregisterActionFactory(const QString &name)
{
    std::lock_guard lock(m_factoryMutex);
    m_factories.remove(name);
}

// Returns a copy, or an empty function for a name without a factory. The copy lets callers run the
// factory after the lock is released; under the lock, a factory that asked this registry for
// another one would block itself, since std::mutex is not recursive.
ActionList::Factory ActionList::factoryFor(const QString &name) const
{
    std::lock_guard lock(m_factoryMutex);
    return m_factories.value(name);
}

bool ActionList::isActionAvailable(const QString &name) const
{
    return bool(factoryFor(name));
}

void ActionList::registerAction(const ActionPtr &action, const QString &)
{
    // Drops the reference to the previous action, which is destroyed here if nobody else holds it.
    m_lastActionToBeInitialized = action;
}

ActionPtr ActionList::lastActionToBeInitialized() const
{
    return m_lastActionToBeInitialized;
}

// The two checks tell apart a name that is not in the table and one whose factory is missing; each
// logs and gives null, so callers must test the result.
ActionPtr ActionList::newActionForName(const QString &name)
{
    if (!isKnownActionName(name)) {
        systemLog(QStringLiteral("There is no action named '%1'; it is left out.").arg(name));
        return {};
    }
    if (!isActionAvailable(name)) {
        systemLog(QStringLiteral("The action '%1' is not available in this version; it is left out.").arg(name));
        return {};
    }
    // Creation, loading and observation happen on the main thread. Waiting for it with a lock held
    // would stop the main thread as soon as it asked for an action itself, so no lock is held here:
    // the main thread runs one creation at a time anyway.
    ActionPtr result;
    // The lambda writes to result by reference, which works only because the call returns after
    // the lambda has run.
    runOnMainThreadSync([&] { result = createOnMainThread(name, true); });
    return result;
}

// Runs the factory directly on the calling thread, with no log line, no record as last action and
// no saved values. Null when no factory has the name.
ActionPtr ActionList::newActionBackendForName(const QString &name)
{
    QString actionName = name;
    if (!isKnownActionName(name)) {
        // Class names accepted for the two actions that keep their own dictionary.
        if (name == QLatin1String("RemoveWhereFromsAction"))
            actionName = QStringLiteral("remove wherefroms");
        else if (name == QLatin1String("AdvancedDateTimeAction"))
            actionName = QStringLiteral("advanced date time");
    }
    const Factory factory = factoryFor(actionName);
    return factory ? factory() : ActionPtr();
}

ActionPtr ActionList::createOnMainThread(const QString &name, bool loadAndObserve)
{
    // Looked up again because the factory may have been unregistered between the caller's check
    // and this point.
    const Factory factory = factoryFor(name);
    ActionPtr action = factory ? factory() : ActionPtr();
    if (!action) {
        systemLog(QStringLiteral("The action '%1' could not be created; it is left out.").arg(name));
        return {};
    }
    // A factory that makes another action than the one it was registered for is a build mistake.
    if (action->actionName() != name)
        qFatal("ActionList: action different from promised action name. Found %s. Were promised: %s",
               qUtf8Printable(action->actionName()), qUtf8Printable(name));
    registerAction(action, name);
    if (loadAndObserve) {
        // Loading comes first so that the merge of saved values is over before the controller
        // begins to observe; without a controller the action is returned unobserved.
        loadActionParametersFromPreferences(*action);
        if (MainControllerInterface *controller = MainControllerInterface::sharedInstance())
            controller->observeAllParameters(action);
    }
    return action;
}

// The two arrays share their indexes: 'file lock' is at 25 in m_nameArray, so its title is read at
// 25 too. Unknown names and separators arrive as -1 and give 'Error'.
QString ActionList::popUpMenuItemStringForName(const QString &name) const
{
    const int index = popUpMenuIndexForName(name);
    if (index < 0 || index >= m_popUpMenuItemsArray.size())
        return QStringLiteral("Error");
    return m_popUpMenuItemsArray.at(index);
}

int ActionList::popUpMenuIndexForName(const QString &name) const
{
    // Without this test indexOf would find the first separator and answer 4.
    if (name == QLatin1String(separatorName))
        return -1;
    return int(m_nameArray.indexOf(name));
}

// The inverse of popUpMenuIndexForName for real actions: 3 gives 'EXIF date', while 4, a
// separator, gives an empty string.
QString ActionList::nameForPopUpIndex(int index) const
{
    if (index < 0 || index >= m_nameArray.size() || m_nameArray.at(index) == QLatin1String(separatorName))
        return {};
    return m_nameArray.at(index);
}

// Reads the whole dictionary, replaces this action's entry and writes everything back, so that the
// entries of the other actions are kept.
void ActionList::saveActionParametersToPreferences(const ActionStorage &action)
{
    UserDefaults &defaults = UserDefaults::standard();
    const QVariant stored = defaults.object(QString::fromLatin1(actionsDefaultsKey));
    QVariantMap all;
    // Any other stored type is replaced: the map stays empty here, so after the save it holds this
    // action alone.
    if (stored.typeId() == QMetaType::QVariantMap)
        all = stored.toMap();
    else if (stored.isValid())
        systemLog(QStringLiteral("The saved action settings were not a dictionary; they are started afresh."));
    all.insert(action.actionName(), action.parameterList());
    if (!defaults.setValue(QString::fromLatin1(actionsDefaultsKey), all))
        systemLog(QStringLiteral("The settings of the action '%1' could not be saved.").arg(action.actionName()));
    defaults.synchronize();
}

// Without a saved dictionary or an entry for the action, the parameters silently stay as they are;
// only an entry of the wrong type is logged.
void ActionList::loadActionParametersFromPreferences(ActionStorage &action)
{
    const std::optional<QVariantMap> all = UserDefaults::standard().dictionary(QString::fromLatin1(actionsDefaultsKey));
    if (!all)
        return;
    const QVariant entry = all->value(action.actionName());
    if (!entry.isValid())
        return;
    if (entry.typeId() != QMetaType::QVariantMap) {
        systemLog(QStringLiteral("The saved settings of the action '%1' are damaged; its defaults are kept.")
                      .arg(action.actionName()));
        return;
    }
    // A merge: a parameter missing from the saved entry, such as one added since it was stored,
    // keeps its default.
    action.setParameterList(entry.toMap());
}

} // namespace varnelle
