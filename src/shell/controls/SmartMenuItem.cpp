/*
 * Menu actions that run closures when triggered and can be enabled or disabled by a validation
 * closure. installMenuValidation() ties validateMenuItems() to the menu's aboutToShow signal, so
 * the enabled states are worked out afresh at each opening.
 */
#include "shell/controls/SmartMenuItem.h"

#include <QMenu>

namespace varnelle {

SmartMenuItem::SmartMenuItem(QObject *parent) : QAction(parent)
{
    connect(this, &QAction::triggered, this, [this] { buttonPressed(); });
}

SmartMenuItem::SmartMenuItem(const QString &title, ActionFunc action, UpdateFunc updateAction, QObject *parent)
    : SmartMenuItem(parent)
{
    setText(title);
    setActionFunc(std::move(action));
    m_updateBeforeDisplayFunc = std::move(updateAction);
}

void SmartMenuItem::buttonPressed()
{
    m_actionFunc();
}

void SmartMenuItem::updateBeforeDisplay()
{
    if (m_updateBeforeDisplayFunc)
        m_updateBeforeDisplayFunc(*this);
}

bool SmartMenuItem::validateMenuItem()
{
    // An item without a validation function counts as valid, so the next validation enables it
    // even if it was disabled by hand.
    return m_traditionalValidateFunc ? m_traditionalValidateFunc(*this) : true;
}

void validateMenuItems(QMenu *menu)
{
    if (!menu)
        return;
    // Only the menu's direct actions are visited; a submenu needs its own installMenuValidation().
    for (QAction *action : menu->actions())
        if (auto *item = qobject_cast<SmartMenuItem *>(action))
            item->setEnabled(item->validateMenuItem());
}

void installMenuValidation(QMenu *menu)
{
    static const char *installedProperty = "varnelleMenuValidation";
    if (!menu || menu->property(installedProperty).toBool())
        return;
    // The mark lives on the menu itself, so a repeated call does not connect a second time.
    menu->setProperty(installedProperty, true);
    // With the menu as context, the connection ends with it and the captured pointer is not used
    // afterwards.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { validateMenuItems(menu); });
}

} // namespace varnelle
