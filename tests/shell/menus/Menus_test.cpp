/*
 * Builds small menu bars from lists of titles and checks how a manager divides them into groups:
 * each run of items between separators is one group, named after the title of its first item.
 * Further tests insert new groups behind existing ones, append single items and swap placeholder
 * items for real ones. Two views are compared: menuTitles reads what stands in the menu, with "-"
 * for a separator, while titles reads what a group believes it holds. The main menu registration
 * is global, so the test that uses it clears it again.
 */
#include "shell/menus/ApplicationMainMenu.h"
#include "shell/menus/MenuItemGroup.h"
#include "shell/menus/MenuItemManager.h"
#include "shell/menus/MenuPlaceHolderHelper.h"

#include "support/TestSupport.h"
#include "support/UiTestHelpers.h"

#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

using namespace varnelle;
using varnelle::test::menuTitles;

namespace {
// The titles contain accents, umlauts and ellipses as UTF-8 bytes, so they are decoded explicitly.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Adds a menu whose items are the given titles; "-" is a separator.
QMenu *addMenu(QMenuBar &bar, const QString &title, const QStringList &items)
{
    // The bar owns the menu it creates here, so the returned pointer is good only as long as the
    // bar lives.
    QMenu *menu = bar.addMenu(title);
    for (const QString &item : items) {
        if (item == QLatin1String("-"))
            menu->addSeparator();
        else
            menu->addAction(item);
    }
    return menu;
}

// A missing group gives an empty list, so a failed lookup shows up as a mismatch in the comparison
// instead of a null dereference.
QStringList titles(const MenuItemManager::GroupPointer &group)
{
    QStringList result;
    if (group)
        for (QAction *action : group->items())
            result << action->text();
    return result;
}

// The new actions have no parent and stand in no menu; they get their place only when a manager
// inserts the group.
std::shared_ptr<MenuItemGroup> newGroup(const QStringList &names)
{
    QList<QAction *> items;
    for (const QString &name : names)
        items << new QAction(name);
    return std::make_shared<MenuItemGroup>(items);
}
} // namespace

TEST(MenuItemManager, GroupNamesFromFirstItemTitles)
{
    struct Row {
        const char *title;
        const char *name;
    };
    // Titles in several languages lead to one English key. Some match as a whole ("Couper"),
    // others by a part around the program's name ("Masquer Varnelle"), and a title that no rule
    // matches is returned unchanged, as with "Dienste".
    const Row rows[] = {
        {"New", "FileNew"},
        {"Nouveau", "FileNew"},
        {"Neu", "FileNew"},
        {"Close", "FileClose"},
        {"Schließen", "FileClose"},
        {"Couper", "EditCut"},
        {"Suchen", "EditFind"},
        {"Wiederrufen", "EditUndo"},
        {"Annuler", "EditUndo"},
        {"Alle nach vorne bringen", "WindowBringAllToFront"},
        {"Placer dans le Dock", "WindowMinimize"},
        {"Start Dictation", "EditStartDictation"},
        {"Start Dictation…", "EditStartDictation"}, // rule 17: contains
        {"Police", "FormatFont"},
        {"Texte", "FormatText"},
        {"Hide Toolbar", "View"}, // before "Hide " is tested
        {"Symbolleiste einblenden", "View"},
        {"Afficher la barre d'outils", "Afficher la barre d'outils"}, // not an exact title: its own name
        {"About Varnelle", "About"},
        {"À propos de Varnelle", "About"},
        {"Über Varnelle", "About"},
        {"Preferences…", "Preferences"},
        {"Préférences…", "Preferences"},
        {"Pre" "\xCC\x81" "fe" "\xCC\x81" "rences…", "Preferences"}, // decomposed accents are the same text
        {"Einstellungen …", "Preferences"},
        {"Hide Varnelle", "Hide"},
        {"Masquer Varnelle", "Hide"},
        {"Varnelle ausblenden", "Hide"},
        {"Quit Varnelle", "Quit"},
        {"Quitter Varnelle", "Quit"},
        {"Beenden", "Quit"},
        {"Varnelle beenden", "Varnelle beenden"}, // the test is case-sensitive
        {"Varnelle Help", "Help"},
        {"Aide Varnelle", "Help"},
        {"Varnelle-Hilfe", "Help"},
        {"Help", "Help"}, // no rule: its own title is the name
        {"Page Setup…", "FilePrint"},
        {"Services", "Services"},
        {"Dienste", "Dienste"},
        {"new", "new"}, // case matters
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.title);
        EXPECT_EQ(MenuItemManager::groupName(u(row.title)), u(row.name));
    }
}

TEST(MenuItemManager, ScansStandardMenusInThreeLanguages)
{
    struct Language {
        const char *name;
        QStringList app, file, edit, window, help;
    };
    // Only the first title of each run matters for the name. The English file list, for example,
    // splits into New and Open…, then Close, then Page Setup… and Print…, giving FileNew,
    // FileClose and FilePrint.
    const Language languages[] = {
        {"English",
         {u("About Varnelle"), "-", u("Preferences…"), "-", u("Services"), "-", u("Hide Varnelle"), u("Hide Others"), "-",
          u("Quit Varnelle")},
         {u("New"), u("Open…"), "-", u("Close"), "-", u("Page Setup…"), u("Print…")},
         {u("Undo"), u("Redo"), "-", u("Cut"), u("Copy"), "-", u("Find")},
         {u("Minimize"), u("Zoom"), "-", u("Bring All to Front")},
         {u("Varnelle Help")}},
        {"French",
         {u("À propos de Varnelle"), "-", u("Préférences…"), "-", u("Masquer Varnelle"), "-", u("Quitter Varnelle")},
         {u("Nouveau"), "-", u("Fermer")},
         {u("Annuler"), "-", u("Couper"), "-", u("Rechercher")},
         {u("Placer dans le Dock"), "-", u("Ramener tout au premier plan")},
         {u("Aide Varnelle")}},
        {"German",
         {u("Über Varnelle"), "-", u("Einstellungen …"), "-", u("Varnelle ausblenden"), "-", u("Beenden")},
         {u("Neu"), "-", u("Schließen")},
         {u("Wiederrufen"), "-", u("Ausschneiden"), "-", u("Suchen")},
         {u("Im Dock ablegen"), "-", u("Alle nach vorne bringen")},
         {u("Varnelle-Hilfe")}},
    };
    for (const Language &language : languages) {
        SCOPED_TRACE(language.name);
        QMenuBar bar;
        // The menus themselves carry the same English titles in all three passes, so the groups
        // can be found only through the titles of their items.
        addMenu(bar, "Varnelle", language.app);
        addMenu(bar, "File", language.file);
        addMenu(bar, "Edit", language.edit);
        addMenu(bar, "Window", language.window);
        addMenu(bar, "Help", language.help);
        // Made after the menus are filled, so that all items are in place for the scan.
        const MenuItemManager manager(&bar);
        // A separator follows the first item of each app list, so the about group holds that item
        // alone.
        EXPECT_EQ(titles(manager.aboutGroup()), QStringList{language.app.first()});
        EXPECT_TRUE(manager.preferencesGroup());
        EXPECT_TRUE(manager.hideGroup());
        EXPECT_TRUE(manager.quitGroup());
        EXPECT_TRUE(manager.fileNewGroup());
        EXPECT_TRUE(manager.fileCloseGroup());
        EXPECT_TRUE(manager.editUndoGroup());
        EXPECT_TRUE(manager.editCutGroup());
        EXPECT_TRUE(manager.editFindGroup());
        EXPECT_TRUE(manager.windowMinimizeGroup());
        EXPECT_TRUE(manager.windowBringAllToFront());
        // The help menus have no separator, so the whole menu is one group.
        EXPECT_EQ(titles(manager.helpGroup()), language.help);
        // No run in these lists begins with a title that leads to either group, so both lookups
        // give a null pointer.
        EXPECT_FALSE(manager.windowWindowGroup());
        EXPECT_FALSE(manager.fileSaveGroup());
    }
}

TEST(MenuItemManager, RunsBetweenSeparators)
{
    QMenuBar bar;
    // The leading, doubled and trailing separators must not produce empty groups.
    addMenu(bar, "Edit", {"-", "Undo", "Redo", "-", "-", "Cut", "Copy", "Paste", "-"});
    addMenu(bar, "Other", {"Close"});
    addMenu(bar, "Later", {"Close", "Close All"});
    // An entry directly on the bar, with no menu behind it, must be passed over by the scan.
    bar.addAction(QStringLiteral("No submenu"));
    const MenuItemManager manager(&bar);
    EXPECT_EQ(titles(manager.editUndoGroup()), (QStringList{"Undo", "Redo"}));
    EXPECT_EQ(titles(manager.editCutGroup()), (QStringList{"Cut", "Copy", "Paste"}));
    EXPECT_EQ(titles(manager.fileCloseGroup()), (QStringList{"Close", "Close All"})) << "the later run wins";
    // The three are EditUndo, EditCut and FileClose. Both runs that start with "Close" share one
    // key and so count once.
    EXPECT_EQ(manager.menuItemGroups().size(), 3);
}

TEST(MenuItemManager, MnemonicMarkersAreNotPartOfTheTitle)
{
    QMenuBar bar;
    // A single "&" marks a shortcut letter and "&&" stands for a literal ampersand. "&Close" must
    // thus be read as "Close" to reach the FileClose rule, and "Save && Quit" becomes the key
    // "Save & Quit".
    addMenu(bar, "&File", {"&Close", "-", "Save && Quit"});
    const MenuItemManager manager(&bar);
    EXPECT_TRUE(manager.fileCloseGroup());
    EXPECT_TRUE(manager.menuItemGroups().contains(QStringLiteral("Save & Quit")));
}

TEST(MenuItemManager, NoMenuNoGroups)
{
    QMenuBar empty;
    EXPECT_TRUE(MenuItemManager(&empty).menuItemGroups().isEmpty());
    EXPECT_TRUE(MenuItemManager(nullptr).menuItemGroups().isEmpty());
    // Clears the registration first, so that the default constructor finds no menu bar whatever
    // ran before.
    setApplicationMainMenu(nullptr);
    EXPECT_FALSE(MenuItemManager().helpGroup());

    QMenuBar bar;
    addMenu(bar, "Help", {"Varnelle Help"});
    setApplicationMainMenu(&bar);
    EXPECT_TRUE(MenuItemManager().helpGroup()) << "the default reads the registered main menu";
    // The registered bar is a local variable, so the registration is dropped before the bar is
    // destroyed; otherwise a later default manager would read a dangling pointer.
    setApplicationMainMenu(nullptr);
}

TEST(MenuItemManager, GroupsAddedAfterTheSameGroupStackInReverse)
{
    struct Row {
        const char *name;
        QStringList helpMenu;
        QStringList expected;
    };
    // Each insertion goes directly behind the help group's last item. A1 and A2 go in first, then
    // B1 and B2 take the same spot and push them down, which gives B before A while the order
    // inside each group stays. In the second row the new items also stay ahead of the separator.
    const Row rows[] = {
        {"help group alone", {"Varnelle Help"}, {"Varnelle Help", "B1", "B2", "A1", "A2"}},
        {"help group followed by another",
         {"Varnelle Help", "-", "Release Notes"},
         {"Varnelle Help", "B1", "B2", "A1", "A2", "-", "Release Notes"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QMenuBar bar;
        QMenu *help = addMenu(bar, "Help", row.helpMenu);
        MenuItemManager manager(&bar);
        const auto helpGroup = manager.helpGroup();
        ASSERT_TRUE(helpGroup);
        // The last argument is the key under which the new group can be found afterwards, as the
        // lookups of "A" and "B" below show.
        manager.addMenuItemGroupAfterExistingGroup(*helpGroup, newGroup({"A1", "A2"}), "A");
        manager.addMenuItemGroupAfterExistingGroup(*helpGroup, newGroup({"B1", "B2"}), "B");
        EXPECT_EQ(menuTitles(help), row.expected);
        EXPECT_EQ(titles(manager.menuItemGroups().value("A")), (QStringList{"A1", "A2"}));
        EXPECT_EQ(titles(manager.menuItemGroups().value("B")), (QStringList{"B1", "B2"}));
        EXPECT_EQ(titles(helpGroup), QStringList{"Varnelle Help"}) << "the existing group keeps its items";
    }
}

TEST(MenuItemGroup, AddItemToEnd)
{
    QMenuBar bar;
    QMenu *edit = addMenu(bar, "Edit", {"Cut", "Copy", "-", "Find"});
    MenuItemManager manager(&bar);
    const auto cut = manager.editCutGroup();
    ASSERT_TRUE(cut);
    // The new item goes behind Copy, the last item of the group, and not to the end of the menu,
    // where it would join the Find run. The group's own list must grow along with the menu.
    cut->addItemToEnd(new QAction(QStringLiteral("Paste")));
    EXPECT_EQ(menuTitles(edit), (QStringList{"Cut", "Copy", "Paste", "-", "Find"}));
    EXPECT_EQ(titles(cut), (QStringList{"Cut", "Copy", "Paste"}));
}

TEST(MenuItemGroupDeathTest, AGroupInNoMenuStopsTheProgram)
{
    // In this style the child process runs the test binary afresh instead of carrying on from a
    // plain fork, which is unreliable once the process has other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The action belongs to a group but was never put in a menu, so there is no place to insert a
    // neighbour. The text is a pattern looked for in the dying process's error output.
    EXPECT_DEATH(
        {
            MenuItemGroup loose({new QAction(QStringLiteral("loose"))});
            loose.addItemToEnd(new QAction(QStringLiteral("x")));
        },
        "stands in no menu");
    // An existing group without items has no last item to insert behind, so this must stop the
    // program and not guess a position.
    EXPECT_DEATH(
        {
            MenuItemManager manager(nullptr);
            manager.addMenuItemGroupAfterExistingGroup(MenuItemGroup({}), newGroup({"x"}), "x");
        },
        "empty");
}

TEST(MenuPlaceHolderHelper, ReplacesPlaceHoldersInPlace)
{
    MenuPlaceHolderHelper helper;
    // Counts how often the factory runs, to show that an item is made only for a placeholder that
    // is really replaced.
    int made = 0;
    helper.registerPlaceHolder(QStringLiteral("key.one"), [&]() -> QAction * {
        ++made;
        return new QAction(QStringLiteral("One"));
    });
    helper.registerPlaceHolder(QStringLiteral("key.two"), [] { return new QAction(QStringLiteral("Old Two")); });
    // Registering a key a second time replaces its factory, so the menu must show "Two" and not
    // "Old Two".
    helper.registerPlaceHolder(QStringLiteral("key.two"), [] { return new QAction(QStringLiteral("Two")); });

    QMenu menu;
    // "key.one" stands here twice, and once more in the submenu below, yet only the first in this
    // menu may be replaced.
    for (const char *title : {"first", "key.one", "middle", "key.two", "key.one"})
        menu.addAction(QString::fromUtf8(title));
    QMenu *sub = menu.addMenu(QStringLiteral("sub"));
    sub->addAction(QStringLiteral("key.one"));

    helper.replacePlaceHolders(&menu);
    EXPECT_EQ(menuTitles(&menu), (QStringList{"first", "One", "middle", "Two", "key.one", "sub"}))
        << "the first placeholder of each key is replaced, in place";
    EXPECT_EQ(menuTitles(sub), QStringList{"key.one"}) << "submenus are left alone";
    EXPECT_EQ(made, 1);

    // The same helper is used on a second menu while its factories are still registered; with no
    // matching title the menu must stay as it was.
    QMenu plain;
    plain.addAction(QStringLiteral("nothing to replace"));
    helper.replacePlaceHolders(&plain);
    EXPECT_EQ(menuTitles(&plain), QStringList{"nothing to replace"});
}
