#pragma once

#include "core/actions/BaseAction.h"

#include <QMetaType>

#include <memory>

namespace varnelle {

// The list of actions held by the composite action's "actionList" parameter. A list is never changed
// once it is the parameter's value: a change stores a new list, so a thread that read the list (the
// engine's, while the main thread switches the action) keeps a whole one.
using CompositeActionList = std::shared_ptr<const QList<ActionPtr>>;

// Holds the current action (element 0 of its list), forwards the processing calls to it, switches
// it when the action pop-up changes, and turns it into the flat parameter list that the defaults
// ("composite action") and droplets store.
class CompositeAction : public BaseAction {
    Q_OBJECT
public:
    static constexpr const char *actionListKey = "actionList";
    static constexpr const char *popupIndexKey = "popupIndex";
    static constexpr const char *compositeActionDefaultsKey = "composite action";
    static constexpr const char *compositeActionsArrayKey = "composite actions array";
    static constexpr const char *actionNameKey = "action name";
    static constexpr const char *actionParameterListKey = "action parameter list";
    static constexpr const char *defaultActionName = "creation date";

    CompositeAction();

    // -1 while the current action is not in the pop-up order (or there is none).
    int popupIndex() const;
    // Switches the current action to the one at the pop-up index. An index without an available
    // action leaves the current action in place (with a log line); observers of "popupIndex" hear
    // the change either way.
    void setPopupIndex(int index);
    void setOwner(QObject *owner) { m_owner = owner; }
    // Whether a switch stores the outgoing action's parameters under "actions" (on by default). A droplet
    // being run or edited keeps the user's own saved parameters untouched.
    void setSavesParametersOnSwitch(bool saves) { m_savesParametersOnSwitch = saves; }
    // "popupIndex" by key, for the pop-up's binding: a read answers popupIndex(), a write of a number
    // switches as setPopupIndex() does (one notification); a write of anything else is refused.
    void setValue(const QVariant &value, const QString &key) override;
    QVariant value(const QString &key) const override;

    QString actionName() const override;
    QString prepareWithInputContext(const QVariantMap &input) override;
    bool doubleHeightRows() override;
    void executeWithInputContext(const QVariantMap &input, QVariantMap &output) override;
    void batchWillStart() override;
    std::function<void(QVariantMap &)> detachedExecution(const QVariantMap &input) override;
    std::optional<QString> completionSummary() override;
    void prepareParameters() override;
    QVariantMap defaultParameters() const override;
    // The base merge, except that the list of actions is never replaced by anything but a list.
    void setParameterList(const QVariantMap &parameters) override;
    bool shouldRegisterWithActionList() const override;
    void addPreviewDataFor(const QString &path, QVariantMap &row, QVariantMap &context) override;
    using BaseAction::addPreviewDataFor;
    void collectParameterSnapshot(ParameterSnapshot &snapshot) const override;

    CompositeActionList getActionDictionaryList() const;
    // Element 0 of the list; null only when no action at all is available. Any thread.
    ActionPtr getCurrentAction() const;
    QVariantMap getFlatParameterList() const;
    // Rebuilds the list from a flat parameter list (outside data: anything malformed is left out
    // with a log line, and the default action stands in when nothing usable remains).
    void setFlatParameterList(const QVariant &flatParameterList);
    // Stores the flat parameter list under "composite action". A list without any action is not
    // stored (the stored settings stay); a failed save is logged. True when the settings were written.
    bool saveToPreferences() const;
    void loadFromPreferences();

private:
    void setActionList(QList<ActionPtr> actions);

    QObject *m_owner = nullptr;
    bool m_savesParametersOnSwitch = true;
};

} // namespace varnelle

Q_DECLARE_METATYPE(varnelle::CompositeActionList)
