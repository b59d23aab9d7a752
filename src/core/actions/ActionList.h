#pragma once

#include "core/actions/ActionContract.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

namespace varnelle {

// The process-wide registry of actions: the 34 action names with their classes and pop-up titles,
// the creation of a fresh action by name, and each action's saved parameters (defaults key
// "actions"). The actions themselves register a factory when their library is set up; a name
// without one is known but not available, and asking for it gives no action.
class ActionList {
public:
    using Factory = std::function<ActionPtr()>;

    static constexpr const char *actionsDefaultsKey = "actions";
    // The name at a separator's pop-up index: no action has it.
    static constexpr const char *separatorName = "separator";

    static ActionList &sharedActionList();

    // The 34 action names in the registry's own order, and the class that implements each.
    static const QStringList &allActionNames();
    static QString classNameForActionName(const QString &name);
    static bool isKnownActionName(const QString &name);
    // Stops the program, naming what to add, when an action class (its Qt class name, namespace and all)
    // answers a name the registry's table lacks, or one the table gives another class: the table is what
    // the menu and stored settings know, and an action missing from it would be left out unseen.
    static void checkActionClass(const QString &name, const char *className);

    // Makes an action available (replacing an earlier factory of the name). The factory makes the
    // action with its default parameters; it runs on the main thread.
    void registerActionFactory(const QString &name, Factory factory);
    void unregisterActionFactory(const QString &name);
    bool isActionAvailable(const QString &name) const;

    // Records the action created last (kept alive until the next creation).
    void registerAction(const ActionPtr &action, const QString &name);
    ActionPtr lastActionToBeInitialized() const;

    // A new action with its saved parameters, observed by the main controller; created on the main
    // thread while the caller waits (no lock is held meanwhile). Null, with a log line, when the
    // name is unknown or its action is not available.
    ActionPtr newActionForName(const QString &name);
    // A new action of the name with its default parameters only (nothing loaded, nobody observes).
    ActionPtr newActionBackendForName(const QString &name);

    QStringList popUpMenuItems() const { return m_popUpMenuItemsArray; }
    QStringList nameArray() const { return m_nameArray; }
    int count() const { return int(m_nameArray.size()); }
    // "Error" for a name outside the pop-up order.
    QString popUpMenuItemStringForName(const QString &name) const;
    // -1 for a name outside the pop-up order.
    int popUpMenuIndexForName(const QString &name) const;
    // An index outside the pop-up, or one of a separator, gives an empty string.
    QString nameForPopUpIndex(int index) const;

    void saveActionParametersToPreferences(const ActionStorage &action);
    void loadActionParametersFromPreferences(ActionStorage &action);

private:
    ActionList();
    ActionPtr createOnMainThread(const QString &name, bool loadAndObserve);
    Factory factoryFor(const QString &name) const;

    QStringList m_nameArray;
    QStringList m_popUpMenuItemsArray;
    mutable std::mutex m_factoryMutex; // guards m_factories only
    QHash<QString, Factory> m_factories;
    ActionPtr m_lastActionToBeInitialized; // main thread
};

// Registers action class A under the name it answers, unless a factory already has that name (a test's
// stand-in is kept); the registry's table must list the name with A's class (checkActionClass). Every
// action library registers its classes through this.
template <class A> void addActionFactory(ActionList &registry)
{
    const QString name = A().actionName();
    ActionList::checkActionClass(name, A::staticMetaObject.className());
    if (!registry.isActionAvailable(name))
        registry.registerActionFactory(name, [] { return std::make_shared<A>(); });
}

} // namespace varnelle
