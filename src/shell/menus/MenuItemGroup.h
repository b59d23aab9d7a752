#pragma once

#include <QList>

class QAction;

namespace varnelle {

// One run of menu items between separators.
class MenuItemGroup {
public:
    explicit MenuItemGroup(QList<QAction *> rawGroup) : m_items(std::move(rawGroup)) {}
    virtual ~MenuItemGroup() = default;

    const QList<QAction *> &items() const { return m_items; }
    void setItems(QList<QAction *> items) { m_items = std::move(items); }

    // Puts the item into the menu right after the group's last item and makes it the group's last item.
    // The group must be non-empty and stand in a menu.
    virtual void addItemToEnd(QAction *menuItem);

private:
    QList<QAction *> m_items;
};

} // namespace varnelle
