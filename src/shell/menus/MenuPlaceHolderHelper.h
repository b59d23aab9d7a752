#pragma once

#include <QHash>
#include <QString>

#include <functional>

class QAction;
class QMenu;

namespace varnelle {

// Makers of menu items kept under placeholder keys, so that an item titled with a key can be replaced by
// a freshly made item.
class MenuPlaceHolderHelper {
public:
    using MenuItemCreationFunc = std::function<QAction *()>;

    static MenuPlaceHolderHelper &shared();
    MenuPlaceHolderHelper() = default;
    virtual ~MenuPlaceHolderHelper() = default;

    const QHash<QString, MenuItemCreationFunc> &registry() const { return m_registry; }
    void setRegistry(QHash<QString, MenuItemCreationFunc> registry) { m_registry = std::move(registry); }

    // Keeps the maker under the key, replacing an earlier one.
    virtual void registerPlaceHolder(const QString &placeHolderKey, MenuItemCreationFunc menuItemCreationFunc);
    // In the menu's own items (not submenus): the first item titled with a registered key is replaced, in
    // place, by a new item of that key's maker.
    virtual void replacePlaceHolders(QMenu *menu);

private:
    QHash<QString, MenuItemCreationFunc> m_registry;
};

} // namespace varnelle
