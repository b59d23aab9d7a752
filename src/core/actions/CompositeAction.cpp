/*
 * Wraps a list of actions as a single action, storing the list as one of its own parameters and
 * forwarding work to the first entry, the current action. Lists are shared and constant, so a
 * change builds a new list and stores it, which leaves earlier snapshots as they were. The menu
 * position is derived from the current action's name, and setting it swaps the first entry. For
 * persistence the list is flattened to names and parameter dictionaries, and loading builds new
 * actions from them through the registry. A list must exist from construction on, though it may be
 * empty.
 */
#include "core/actions/CompositeAction.h"

#include "core/actions/ActionList.h"
#include "platform/AppText.h"
#include "platform/Log.h"
#include "platform/defaults/UserDefaults.h"

namespace varnelle {

namespace {
// The pointer is to a constant list, so holders of the same variant can share it without copying
// or locking.
QVariant listValue(QList<ActionPtr> actions)
{
    return QVariant::fromValue(CompositeActionList(std::make_shared<const QList<ActionPtr>>(std::move(actions))));
}
} // namespace

CompositeAction::CompositeAction()
{
    // This first read fills the dictionary. Virtual calls made here resolve to this class, so its
    // own defaultParameters supplies the list.
    prepareParameters();
}

QString CompositeAction::actionName() const
{
    return QStringLiteral("Composite action");
}

bool CompositeAction::shouldRegisterWithActionList() const
{
    return false;
}

QVariantMap CompositeAction::defaultParameters() const
{
    QVariantMap parameters = BaseAction::defaultParameters();
    QList<ActionPtr> list;
    if (ActionPtr action = ActionList::sharedActionList().newActionBackendForName(key(defaultActionName)))
        list.append(action);
    // The list is inserted even when the default action could not be made: an empty list is valid,
    // whereas a missing one is fatal in getActionDictionaryList.
    parameters.insert(key(actionListKey), listValue(std::move(list)));
    return parameters;
}

void CompositeAction::setActionList(QList<ActionPtr> actions)
{
    // Observers are not told; callers that change the current action announce the menu position
    // themselves.
    storeWithoutNotification(listValue(std::move(actions)), key(actionListKey));
}

void CompositeAction::setParameterList(const QVariantMap &parameters)
{
    QVariantMap merged = parameters;
    const auto list = merged.constFind(key(actionListKey));
    // Both a value of another type and a null list pointer are refused. Dropping the key keeps the
    // present list while the other parameters are still merged, and prevents the fatal check from
    // firing on the next read.
    if (list != merged.constEnd() && !(list->canConvert<CompositeActionList>() && list->value<CompositeActionList>())) {
        systemLog(QStringLiteral("A list of actions that is not one was ignored."));
        merged.remove(key(actionListKey));
    }
    BaseAction::setParameterList(merged);
}

CompositeActionList CompositeAction::getActionDictionaryList() const
{
    const QVariant value = parameterValueForKey(key(actionListKey));
    if (!value.canConvert<CompositeActionList>() || !value.value<CompositeActionList>())
        qFatal("CompositeAction: param action list not found");
    return value.value<CompositeActionList>();
}

void CompositeAction::prepareParameters()
{
    BaseAction::prepareParameters();
    // The list is the parameter itself, so reading it is the whole refresh; it must exist.
    getActionDictionaryList();
}

ActionPtr CompositeAction::getCurrentAction() const
{
    const CompositeActionList list = getActionDictionaryList();
    return list->isEmpty() ? ActionPtr() : list->first();
}

// Yields -1 when the list is empty.
int CompositeAction::popupIndex() const
{
    const ActionPtr current = getCurrentAction();
    return current ? ActionList::sharedActionList().popUpMenuIndexForName(current->actionName()) : -1;
}

void CompositeAction::setPopupIndex(int index)
{
    ActionList &registry = ActionList::sharedActionList();
    ActionPtr outgoing = getCurrentAction();
    if (outgoing) {
        // Validation comes before the save, so that any parameter it changes is included in what
        // is stored.
        outgoing->validateNow();
        if (m_savesParametersOnSwitch)
            registry.saveActionParametersToPreferences(*outgoing);
    }
    const QString name = registry.nameForPopUpIndex(index);
    ActionPtr incoming = name.isEmpty() ? ActionPtr() : registry.newActionForName(name);
    if (incoming) {
        // Works on a copy, as the stored list is constant. Only the first entry is exchanged: [A,
        // B] with incoming C becomes [C, B].
        QList<ActionPtr> list = *getActionDictionaryList();
        if (list.isEmpty())
            list.append(incoming);
        else
            list[0] = incoming;
        setActionList(std::move(list));
    } else {
        systemLog(QStringLiteral("No action is available at menu position %1; the current action stays.").arg(index));
    }
    // Announced even when the switch failed, so that an observer which re-reads the position gets
    // that of the action that stayed.
    didChangeValueForKey(key(popupIndexKey));
}

QVariant CompositeAction::value(const QString &key) const
{
    if (key == QLatin1String(popupIndexKey))
        return qint64(popupIndex());
    return BaseAction::value(key);
}

void CompositeAction::setValue(const QVariant &value, const QString &key)
{
    // The menu position must be caught here, because the base class would store it as an ordinary
    // parameter and the action would not change.
    if (key != QLatin1String(popupIndexKey)) {
        BaseAction::setValue(value, key);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        setPopupIndex(value.toInt());
        return;
    default:
        systemLog(QStringLiteral("A menu position that is not a number was ignored."));
    }
}

QString CompositeAction::prepareWithInputContext(const QVariantMap &input)
{
    const ActionPtr current = getCurrentAction();
    // With no current action, the input is reported as not applicable instead of being passed on.
    return current ? current->prepareWithInputContext(input) : QStringLiteral("doesNotApply");
}

bool CompositeAction::doubleHeightRows()
{
    const ActionPtr current = getCurrentAction();
    return current && current->doubleHeightRows();
}

void CompositeAction::executeWithInputContext(const QVariantMap &input, QVariantMap &output)
{
    // The composite's own preparation runs first, then the current action; both write into the
    // same output map, so the current action's entries win for equal keys.
    BaseAction::executeWithInputContext(input, output);
    if (const ActionPtr current = getCurrentAction())
        current->executeWithInputContext(input, output);
}

std::function<void(QVariantMap &)> CompositeAction::detachedExecution(const QVariantMap &input)
{
    const ActionPtr current = getCurrentAction();
    // An empty function is returned when there is no current action, so the result must be tested
    // before it is called.
    return current ? current->detachedExecution(input) : nullptr;
}

void CompositeAction::batchWillStart()
{
    if (const ActionPtr current = getCurrentAction())
        current->batchWillStart();
}

std::optional<QString> CompositeAction::completionSummary()
{
    const ActionPtr current = getCurrentAction();
    return current ? current->completionSummary() : std::nullopt;
}

void CompositeAction::addPreviewDataFor(const QString &path, QVariantMap &row, QVariantMap &context)
{
    // Name and folder go in first, so the current action finds them in the row and may replace
    // them.
    BaseAction::addPreviewDataFor(path, row);
    if (const ActionPtr current = getCurrentAction())
        current->addPreviewDataFor(path, row, context);
}

void CompositeAction::collectParameterSnapshot(ParameterSnapshot &snapshot) const
{
    // Lists are never changed in place, so the snapshot's list stays what it was when it was taken.
    const QVariantMap own = parameterList();
    const CompositeActionList list = own.value(key(actionListKey)).value<CompositeActionList>();
    if (!list)
        qFatal("CompositeAction: param action list not found");
    // The recorded dictionary and the list walked below come from the same read, so the snapshot
    // cannot pair one list with the actions of another. Nested composites add their own entries
    // through the recursive call.
    snapshot.entries.emplace_back(this, own);
    for (const ActionPtr &action : *list)
        if (action)
            action->collectParameterSnapshot(snapshot);
}

// Entries keep the list's order, and each holds an action's name and parameters. The composite's
// own other parameters, such as the active flag, are not part of the result.
QVariantMap CompositeAction::getFlatParameterList() const
{
    QVariantList entries;
    for (const ActionPtr &action : *getActionDictionaryList()) {
        if (!action)
            continue;
        entries << QVariantMap{{key(actionNameKey), action->actionName()},
                               {key(actionParameterListKey), action->parameterList()}};
    }
    return QVariantMap{{key(compositeActionsArrayKey), entries}};
}

void CompositeAction::setFlatParameterList(const QVariant &flatParameterList)
{
    ActionList &registry = ActionList::sharedActionList();
    QList<ActionPtr> list;
    const ActionPtr standBy = registry.newActionForName(key(defaultActionName));
    // The default action holds the first place until a stored one has been built, so unusable
    // settings still leave something to run.
    if (standBy)
        list.append(standBy);

    // A value of the wrong type converts to an empty map, so the steps below find no entries and
    // the default action remains. An invalid value takes the same way without a log line.
    const QVariantMap flat = flatParameterList.toMap();
    if (flatParameterList.isValid() && flatParameterList.typeId() != QMetaType::QVariantMap)
        systemLog(QStringLiteral("Stored action settings are not a dictionary; the default action is used."));
    const QVariant array = flat.value(key(compositeActionsArrayKey));
    if (array.isValid() && array.typeId() != QMetaType::QVariantList)
        systemLog(QStringLiteral("Stored action settings hold no list of actions; the default action is used."));
    int added = 0;
    const QVariantList entries = array.typeId() == QMetaType::QVariantList ? array.toList() : QVariantList();
    for (const QVariant &entryValue : entries) {
        if (entryValue.typeId() != QMetaType::QVariantMap) {
            systemLog(QStringLiteral("A stored action entry is not a dictionary; it is left out."));
            continue;
        }
        const QVariantMap entry = entryValue.toMap();
        const QVariant name = entry.value(key(actionNameKey));
        if (name.typeId() != QMetaType::QString) {
            systemLog(QStringLiteral("A stored action entry has no action name; it is left out."));
            continue;
        }
        const ActionPtr action = registry.newActionForName(name.toString());
        if (!action)
            continue; // the registry has said why
        const QVariant parameters = entry.value(key(actionParameterListKey));
        // Damaged or absent parameters do not cost the entry: the action is still added with what
        // the registry gave it.
        if (parameters.typeId() == QMetaType::QVariantMap)
            action->setParameterList(parameters.toMap());
        else if (parameters.isValid())
            systemLog(QStringLiteral("The stored parameters of the action '%1' are damaged; its saved settings are used.")
                          .arg(name.toString()));
        list.append(action);
        ++added;
    }
    // With three stored entries of which one is damaged, the list is [default, X, Y] and becomes
    // [X, Y]. The test of standBy keeps the first stored action from being removed when no default
    // could be made.
    if (added > 0 && standBy)
        list.removeFirst();
    setActionList(std::move(list));
    didChangeValueForKey(key(popupIndexKey));
}

bool CompositeAction::saveToPreferences() const
{
    const QVariantMap flat = getFlatParameterList();
    if (flat.value(key(compositeActionsArrayKey)).toList().isEmpty()) {
        // Settings without an action would load as the default action: the user's stored choice stays.
        systemLog(QStringLiteral("The action settings were not saved: there is no action to save."));
        return false;
    }
    if (!UserDefaults::standard().setValue(key(compositeActionDefaultsKey), flat)) {
        systemLog(QStringLiteral("The action settings could not be saved to \"%1\".")
                      .arg(UserDefaults::standard().filePath()));
        return false;
    }
    return true;
}

void CompositeAction::loadFromPreferences()
{
    const QVariant stored = UserDefaults::standard().object(key(compositeActionDefaultsKey));
    // An empty dictionary counts as nothing stored and leads to the defaults without a log line.
    if (stored.typeId() == QMetaType::QVariantMap && !stored.toMap().isEmpty()) {
        setFlatParameterList(stored);
        return;
    }
    if (stored.isValid() && stored.typeId() != QMetaType::QVariantMap)
        systemLog(QStringLiteral("The stored composite action is damaged; the default action is used."));
    // Resets the composite's other parameters as well, which setFlatParameterList alone would
    // leave untouched.
    replaceParameters(defaultParameters());
    // The round trip rebuilds the list with newActionForName, where defaultParameters used
    // newActionBackendForName, and announces the menu position, which replaceParameters does not.
    setFlatParameterList(getFlatParameterList());
}

} // namespace varnelle
