/*
 * Swaps placeholder items in a menu for items made on demand. Makers are registered under a key
 * text, and a later pass over a menu matches item texts against those keys.
 */
#include "shell/menus/MenuPlaceHolderHelper.h"

#include <QAction>
#include <QMenu>

namespace varnelle {

MenuPlaceHolderHelper &MenuPlaceHolderHelper::shared()
{
    static auto *instance = new MenuPlaceHolderHelper;
    return *instance;
}

void MenuPlaceHolderHelper::registerPlaceHolder(const QString &placeHolderKey, MenuItemCreationFunc menuItemCreationFunc)
{
    m_registry.insert(placeHolderKey, std::move(menuItemCreationFunc));
}

void MenuPlaceHolderHelper::replacePlaceHolders(QMenu *menu)
{
    if (!menu)
        return;
    for (auto it = m_registry.cbegin(); it != m_registry.cend(); ++it) {
        // Listed afresh for each key, since the previous key may have changed the menu.
        const QList<QAction *> items = menu->actions();
        for (qsizetype index = 0; index < items.size(); ++index) {
            QAction *placeHolder = items.at(index);
            if (placeHolder->text() != it.key())
                continue;
            QAction *replacement = it.value() ? it.value()() : nullptr;
            if (!replacement)
                break;
            if (!replacement->parent())
                replacement->setParent(menu);
            // With items A, KEY, B the new item goes in before B; a null `before` appends it.
            QAction *before = index + 1 < items.size() ? items.at(index + 1) : nullptr;
            menu->removeAction(placeHolder);
            menu->insertAction(before, replacement);
            // A placeholder with another parent is left to that parent.
            if (placeHolder->parent() == menu)
                placeHolder->deleteLater();
            break;
        }
    }
}

} // namespace varnelle
