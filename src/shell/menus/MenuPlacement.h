#pragma once

#include <QList>

class QAction;
class QMenu;

namespace varnelle {

class MenuItemGroup;

// The menu that holds an item (the first menu it was added to), or null.
QMenu *menuHolding(QAction *item);

// Inserts `items`, in their order, directly after the last item of `group`, in the menu that holds the
// group's first item. A group that is empty or stands in no menu is a programming error and stops the
// program.
void insertAfterGroup(const MenuItemGroup &group, const QList<QAction *> &items);

} // namespace varnelle
