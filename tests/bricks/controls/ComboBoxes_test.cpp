/*
 * Checks a button that opens a menu of titles and writes the chosen one into a string variable.
 * The first test builds the button from a directive and triggers the menu's actions directly, so
 * the menu never has to open. The second creates the button by hand and really opens the menu,
 * first without a window and then with one.
 */
#include "bricks/controls/BrickSupport.h"
#include "bricks/controls/ComboBoxes.h"
#include "bricks/variables/StraightVariable.h"
#include "shell/controls/SectionHeaderMenuItem.h"
#include "CountedVariable.h"
#include "bricks/BuildDirectives.h"

#include "support/QtTestHelpers.h"

#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using namespace varnelle;
using varnelle::test::Counted;
using varnelle::test::UnbindAtEnd;
namespace B = varnelle::BuildDirectivesNamespace;

// The menu button reports the title chosen; an item with its own action runs only that; headers are titles
// that cannot be chosen; nothing flows from the variable back to the button.
TEST(FakeComboBoxButtonBrick, reportsTheChosenTitleThroughItsBinding)
{
    // The starting text is not empty, so a value flowing to the button on activation would show up
    // in its title.
    Counted<QString> chosen(QStringLiteral("before"));
    UnbindAtEnd unbindAtEnd;
    // Must exist before build(), since the line counted below is logged while the directive is
    // built.
    test::LogCapture log;
    const auto assembly = build(test::directives(B::FakeComboBoxButton(chosen.variable)));
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("PopupButton buildLeaf")).size(), 1);
    unbindAtEnd(assembly);
    assembly->activate();
    auto *button = qobject_cast<FakeComboBoxButtonBrick *>(assembly->first());
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->text().isEmpty());

    int customRuns = 0;
    QAction *alpha = button->addItem(QStringLiteral("Alpha"));
    QAction *header = button->addSectionHeader(QStringLiteral("Recent"));
    QAction *custom = button->addItem(QStringLiteral("Clear Recent"), [&] { ++customRuns; });
    EXPECT_EQ(button->itemsMenu()->actions(), (QList<QAction *>{alpha, header, custom}));
    EXPECT_FALSE(header->isEnabled());
    EXPECT_DOUBLE_EQ(header->font().pointSizeF(), systemFontSize(ControlSize::small));

    alpha->trigger();
    EXPECT_EQ(chosen.variable->value(), QStringLiteral("Alpha"));
    EXPECT_EQ(chosen.writes, 1);
    custom->trigger();
    EXPECT_EQ(customRuns, 1);
    EXPECT_EQ(chosen.variable->value(), QStringLiteral("Alpha")) << "a custom action leaves the variable alone";
    chosen.variable->setValue(QStringLiteral("typed elsewhere"));
    EXPECT_TRUE(button->text().isEmpty()) << "the button keeps its empty title";

    // A small button's items use the small menu font; removing all items leaves an empty menu.
    applyControlSize(button, ControlSize::small);
    // Added after the size was applied, so the item takes its font from the button's new size.
    QAction *small = button->addItem(QStringLiteral("Small"));
    EXPECT_DOUBLE_EQ(small->font().pointSizeF(), systemFontSize(ControlSize::small));
    button->removeAllItems();
    EXPECT_TRUE(button->itemsMenu()->actions().isEmpty());
}

TEST(FakeComboBoxButtonBrick, popsUpItsMenuAtItsTopLeftOnlyInAWindow)
{
    QWidget window;
    auto *button = new FakeComboBoxButtonBrick;
    button->addItem(QStringLiteral("Alpha"));
    button->showMenu();
    EXPECT_FALSE(button->itemsMenu()->isVisible()) << "a button in no shown window shows nothing";

    // The button had no parent until now; from here on the window owns it and deletes it.
    button->setParent(&window);
    // Moved away from the window's corner, so a menu placed at (0, 0) of the window instead of the
    // button would fail the position check.
    button->move(40, 30);
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(button, Qt::LeftButton);
    // Keeps events running until the menu shows, so the position is read from a visible menu.
    ASSERT_TRUE(test::spinUntil([&] { return button->itemsMenu()->isVisible(); }));
    EXPECT_EQ(button->itemsMenu()->pos(), button->mapToGlobal(QPoint(0, 0)));
    button->itemsMenu()->hide();
}
