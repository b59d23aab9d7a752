#pragma once

#include <QHash>
#include <QString>

#include <memory>

class QMenuBar;

namespace varnelle {

class MenuItemGroup;

// The groups of the main menu, found by the title of each group's first item (English, French or German),
// so that code can put items next to a known group without knowing how the menu was made.
class MenuItemManager {
public:
    using GroupPointer = std::shared_ptr<MenuItemGroup>;

    // Reads the application's main menu as it is now.
    MenuItemManager();
    // Reads the given menu bar (none: no groups).
    explicit MenuItemManager(QMenuBar *mainMenu);
    virtual ~MenuItemManager();

    virtual GroupPointer aboutGroup() const { return group(QStringLiteral("About")); }
    virtual GroupPointer servicesGroup() const { return group(QStringLiteral("Services")); }
    virtual GroupPointer hideGroup() const { return group(QStringLiteral("Hide")); }
    virtual GroupPointer quitGroup() const { return group(QStringLiteral("Quit")); }
    virtual GroupPointer fileNewGroup() const { return group(QStringLiteral("FileNew")); }
    virtual GroupPointer filePrintGroup() const { return group(QStringLiteral("FilePrint")); }
    virtual GroupPointer preferencesGroup() const { return group(QStringLiteral("Preferences")); }
    virtual GroupPointer fileCloseGroup() const { return group(QStringLiteral("FileClose")); }
    virtual GroupPointer fileSaveGroup() const { return group(QStringLiteral("FileSave")); }
    virtual GroupPointer editCutGroup() const { return group(QStringLiteral("EditCut")); }
    virtual GroupPointer editUndoGroup() const { return group(QStringLiteral("EditUndo")); }
    virtual GroupPointer editFindGroup() const { return group(QStringLiteral("EditFind")); }
    virtual GroupPointer editStartDictationGroup() const { return group(QStringLiteral("EditStartDictation")); }
    virtual GroupPointer formatFontGroup() const { return group(QStringLiteral("FormatFont")); }
    virtual GroupPointer viewGroup() const { return group(QStringLiteral("View")); }
    virtual GroupPointer windowMinimizeGroup() const { return group(QStringLiteral("WindowMinimize")); }
    virtual GroupPointer windowBringAllToFront() const { return group(QStringLiteral("WindowBringAllToFront")); }
    virtual GroupPointer windowWindowGroup() const { return group(QStringLiteral("WindowWindow")); }
    virtual GroupPointer helpGroup() const { return group(QStringLiteral("Help")); }

    const QHash<QString, GroupPointer> &menuItemGroups() const { return m_menuItemGroups; }
    void setMenuItemGroups(QHash<QString, GroupPointer> groups) { m_menuItemGroups = std::move(groups); }

    // Records `newGroup` under `name` and puts its items, in order, directly after `existingGroup` in the
    // menu that holds it. A second group added after the same group lands between the two.
    virtual void addMenuItemGroupAfterExistingGroup(const MenuItemGroup &existingGroup, GroupPointer newGroup,
                                                    const QString &name);

    // The name under which a group whose first item has this title is recorded.
    static QString groupName(const QString &firstItemTitle);

private:
    GroupPointer group(const QString &name) const { return m_menuItemGroups.value(name); }
    void scan(QMenuBar *mainMenu);

    QHash<QString, GroupPointer> m_menuItemGroups;
};

} // namespace varnelle
