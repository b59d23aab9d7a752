/*
 * Splits the main menu's submenus into groups at their separators and files each group under a
 * name derived from its first item's title. The scan runs once, during construction: shownTitle()
 * strips mnemonics, then groupName() maps known English, French and German titles to one common
 * name. Groups added later are recorded under a name the caller gives. The groups hold plain
 * pointers to the menu's actions and do not delete them.
 */
#include "shell/menus/MenuItemManager.h"

#include "shell/menus/ApplicationMainMenu.h"
#include "shell/menus/MenuItemGroup.h"
#include "shell/menus/MenuPlacement.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <initializer_list>

namespace varnelle {

namespace {
// Titles compare by canonical equivalence: composed and decomposed accents are the same text.
QString canonical(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C);
}

// A menu title as shown: without mnemonic markers ("&File" is "File", "&&" is "&").
QString shownTitle(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Drops the marker and keeps the character after it, so "Save &As" gives "Save As" and "A
        // && B" gives "A & B". An "&" at the very end has nothing to mark and stays.
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size()) {
            ++i;
        }
        shown += text.at(i);
    }
    return shown;
}

// `t` must already be canonical, as only the listed texts are normalized here.
bool isOneOf(const QString &t, std::initializer_list<const char *> texts)
{
    for (const char *text : texts)
        if (t == canonical(QString::fromUtf8(text)))
            return true;
    return false;
}

bool containsAny(const QString &t, std::initializer_list<const char *> texts)
{
    for (const char *text : texts)
        if (t.contains(canonical(QString::fromUtf8(text))))
            return true;
    return false;
}

bool beginsWith(const QString &t, const char *text)
{
    return t.startsWith(canonical(QString::fromUtf8(text)));
}
} // namespace

// The first match wins, so exact titles are tested before the looser searches for parts of a
// title.
QString MenuItemManager::groupName(const QString &firstItemTitle)
{
    const QString t = canonical(firstItemTitle);
    if (isOneOf(t, {"New", "Nouveau", "Neu"}))
        return QStringLiteral("FileNew");
    if (isOneOf(t, {"Close", "Fermer", "Schließen"}))
        return QStringLiteral("FileClose");
    if (isOneOf(t, {"Cut", "Couper", "Ausschneiden"}))
        return QStringLiteral("EditCut");
    if (isOneOf(t, {"Find", "Rechercher", "Suchen"}))
        return QStringLiteral("EditFind");
    if (isOneOf(t, {"Undo", "Annuler", "Wiederrufen"}))
        return QStringLiteral("EditUndo");
    if (isOneOf(t, {"Bring All to Front", "Ramener tout au premier plan", "Alle nach vorne bringen"}))
        return QStringLiteral("WindowBringAllToFront");
    if (isOneOf(t, {"Minimize", "Placer dans le Dock", "Im Dock ablegen"}))
        return QStringLiteral("WindowMinimize");
    if (isOneOf(t, {"Start Dictation"}))
        return QStringLiteral("EditStartDictation");
    if (isOneOf(t, {"Font", "Police", "Schrift"}))
        return QStringLiteral("FormatFont");
    if (isOneOf(t, {"Text", "Texte"}))
        return QStringLiteral("FormatText");
    // Must stay ahead of the "Hide " test: "Hide Toolbar" and "Symbolleiste ausblenden" contain
    // texts listed there and would otherwise be named "Hide".
    if (isOneOf(t, {"Show Toolbar", "Hide Toolbar", "Afficher la barre d'outil", "Symbolleiste ausblenden",
                    "Symbolleiste einblenden"}))
        return QStringLiteral("View");
    if (containsAny(t, {"About "}) || beginsWith(t, "À propos de ") || beginsWith(t, "Über "))
        return QStringLiteral("About");
    if (containsAny(t, {"Preferences", "Préférences", "Einstellungen"}))
        return QStringLiteral("Preferences");
    if (containsAny(t, {"Hide ", "Masquer", " ausblenden"}))
        return QStringLiteral("Hide");
    if (containsAny(t, {"Quit ", "Quitter", "Beenden"}))
        return QStringLiteral("Quit");
    // The bare title "Help" fails the leading-space test but gets the same name from the fallback
    // at the end.
    if (containsAny(t, {" Help", "Hilfe"}) || beginsWith(t, "Aide "))
        return QStringLiteral("Help");
    if (containsAny(t, {"Start Dictation"}))
        return QStringLiteral("EditStartDictation");
    if (containsAny(t, {"Page Setup"}))
        return QStringLiteral("FilePrint");
    // An unknown title becomes its own group name, returned as given rather than in canonical
    // form.
    return firstItemTitle;
}

MenuItemManager::MenuItemManager() : MenuItemManager(applicationMainMenu()) {}

MenuItemManager::MenuItemManager(QMenuBar *mainMenu)
{
    scan(mainMenu);
}

MenuItemManager::~MenuItemManager() = default;

void MenuItemManager::scan(QMenuBar *mainMenu)
{
    // Without a registered menu bar the manager is still built, with no groups from the scan.
    if (!mainMenu)
        return;
    for (QAction *topLevel : mainMenu->actions()) {
        QMenu *submenu = topLevel->menu();
        if (!submenu)
            continue;
        QList<QAction *> run;
        // Turns the collected items into a group. Leading or adjacent separators leave the run
        // empty, and then no group is made, which also keeps run.first() valid.
        auto finishRun = [&] {
            if (run.isEmpty())
                return;
            const QString name = groupName(shownTitle(run.first()->text()));
            m_menuItemGroups.insert(name, std::make_shared<MenuItemGroup>(run));
            run.clear();
        };
        for (QAction *item : submenu->actions()) {
            if (item->isSeparator())
                finishRun();
            else
                run.append(item);
        }
        // The last run has no separator after it to finish it.
        finishRun();
    }
}

void MenuItemManager::addMenuItemGroupAfterExistingGroup(const MenuItemGroup &existingGroup, GroupPointer newGroup,
                                                         const QString &name)
{
    // A null group is still recorded under its name; only the placement in the menu is skipped.
    m_menuItemGroups.insert(name, newGroup);
    if (newGroup)
        insertAfterGroup(existingGroup, newGroup->items());
}

} // namespace varnelle
