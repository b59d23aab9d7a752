/*
 * Inserts into the menu before appending, while the old last item still marks the place.
 */
#include "shell/menus/MenuItemGroup.h"

#include "shell/menus/MenuPlacement.h"

#include <QAction>

namespace varnelle {

void MenuItemGroup::addItemToEnd(QAction *menuItem)
{
    insertAfterGroup(*this, {menuItem});
    m_items.append(menuItem);
}

} // namespace varnelle
