/*
 * Finds the menu an item stands in and uses it to insert new items behind a group that is already
 * there.
 */
#include "shell/menus/MenuPlacement.h"

#include "shell/menus/MenuItemGroup.h"

#include <QAction>
#include <QMenu>

namespace varnelle {

QMenu *menuHolding(QAction *item)
{
    if (!item)
        return nullptr;
    for (QObject *object : item->associatedObjects())
        if (auto *menu = qobject_cast<QMenu *>(object))
            return menu;
    return nullptr;
}

void insertAfterGroup(const MenuItemGroup &group, const QList<QAction *> &items)
{
    if (group.items().isEmpty())
        qFatal("menu group is empty: nothing to insert after");
    QMenu *menu = menuHolding(group.items().first());
    if (!menu)
        qFatal("menu group stands in no menu");
    const QList<QAction *> present = menu->actions();
    const qsizetype last = present.indexOf(group.items().last());
    if (last < 0)
        qFatal("last item of the menu group is not in its menu");

    // Group B, C in menu A, B, C, D gives last = 2 and `before` = D; inserting X, then Y, before D
    // yields A, B, C, X, Y, D. A null `before` appends.
    QAction *before = last + 1 < present.size() ? present.at(last + 1) : nullptr;
    for (QAction *item : items) {
        if (!item->parent())
            item->setParent(menu); // the menu keeps what it was given
        menu->insertAction(before, item);
    }
}

} // namespace varnelle
