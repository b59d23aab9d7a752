#pragma once

#include <QAction>

#include <functional>

class QMenu;

namespace varnelle {

// A menu item that carries its behaviour as closures: what it does when chosen, an update just before its
// menu is shown, and whether it is enabled.
class SmartMenuItem : public QAction {
    Q_OBJECT
public:
    using ActionFunc = std::function<void()>;
    using UpdateFunc = std::function<void(SmartMenuItem &)>;
    using ValidateFunc = std::function<bool(SmartMenuItem &)>;

    // An item that does nothing when chosen.
    explicit SmartMenuItem(QObject *parent = nullptr);
    SmartMenuItem(const QString &title, ActionFunc action, UpdateFunc updateAction = {}, QObject *parent = nullptr);

    const ActionFunc &actionFunc() const { return m_actionFunc; }
    void setActionFunc(ActionFunc f) { m_actionFunc = f ? std::move(f) : [] {}; }
    const UpdateFunc &updateBeforeDisplayFunc() const { return m_updateBeforeDisplayFunc; }
    void setUpdateBeforeDisplayFunc(UpdateFunc f) { m_updateBeforeDisplayFunc = std::move(f); }
    const ValidateFunc &traditionalValidateFunc() const { return m_traditionalValidateFunc; }
    void setTraditionalValidateFunc(ValidateFunc f) { m_traditionalValidateFunc = std::move(f); }

    // The item's action: calls actionFunc.
    virtual void buttonPressed();
    // Calls updateBeforeDisplayFunc with the item, when set.
    virtual void updateBeforeDisplay();
    // traditionalValidateFunc's answer for the item; true without one.
    virtual bool validateMenuItem();

private:
    ActionFunc m_actionFunc = [] {};
    UpdateFunc m_updateBeforeDisplayFunc;
    ValidateFunc m_traditionalValidateFunc;
};

// Validates the smart items of a menu each time it is about to show: each is enabled exactly when its
// validateMenuItem() answers true. Installing twice on one menu is harmless.
void installMenuValidation(QMenu *menu);
// Runs that validation once, now.
void validateMenuItems(QMenu *menu);

} // namespace varnelle
