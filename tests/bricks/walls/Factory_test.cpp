/*
 * Checks how a wall's factory places bricks: which insets it applies, what "previous" refers to,
 * and what nested walls inherit. Layout tests add fixed-size blocks with a closure that describes
 * their constraints, lay the window out at a given size and compare rectangles. Insets and control
 * size are looked up through the surrounding walls when a brick is added, so the order of setting,
 * nesting and adding decides the result.
 */
#include "WallsTestSupport.h"

#include "bricks/controls/Buttons.h"
#include "bricks/controls/TextFields.h"

#include <QLabel>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// Places `count` blocks one below the other through the wall's factory, the first at the top left.
QList<QWidget *> stack(Wall *wall, int count)
{
    QList<QWidget *> blocks;
    for (int i = 0; i < count; ++i) {
        QWidget *view = block(nullptr, 40, 10);
        wall->factory().internalAddBrick(view, [i](LayoutConstraintMaker &maker) {
            // The first brick has no previous one, and asking for it would stop the program, so it
            // is tied to the container's top instead.
            if (i == 0)
                maker.container().place(SmartLayoutDirectionsType::top).place(SmartLayoutDirectionsType::left);
            else {
                maker.previous().place(SmartLayoutDirectionsType::below);
                maker.container().place(SmartLayoutDirectionsType::left);
            }
        });
        blocks.append(view);
    }
    return blocks;
}

} // namespace

TEST(BricksFactory, insetsComeFromTheNearestWallThatSetsThemElseTheTopLevel)
{
    Window window;
    // The outer wall is in no other wall: the top-level 8 points.
    const QList<QWidget *> outer = stack(window.wall, 2);
    // Set after the outer blocks were placed: those keep 8, and only bricks added from here on are
    // affected.
    window.wall->factory().setHorizontalInset(20);
    window.wall->factory().setVerticalInset(12);
    // Nested through a plain view: it inherits 20 and 12, resolved when its bricks are placed.
    auto *plain = new QWidget(window.wall);
    Wall *nested = new Wall(QRect(), plain);
    addConstraints(window.wall, makeConstraints(plain, [&](LayoutConstraintMaker &maker) {
                       maker.container().pin(SmartLayoutDirectionsType::left, 0).pin(SmartLayoutDirectionsType::top, 100);
                       maker.width(200).height(100);
                   }));
    addConstraints(plain, makeConstraints(nested, [](LayoutConstraintMaker &maker) { maker.fillContainer(); }));
    const QList<QWidget *> inner = stack(nested, 2);
    window.layoutAt(400, 300);

    EXPECT_EQ(outer[0]->geometry(), QRect(8, 8, 40, 10));
    // Below means one vertical inset under the previous brick: 8 + 10 + 8 = 26. In the nested wall
    // the same sum is 12 + 10 + 12 = 34. Geometry is relative to the parent, so the 100 of the
    // plain view does not show.
    EXPECT_EQ(outer[1]->geometry(), QRect(8, 26, 40, 10));
    EXPECT_EQ(inner[0]->geometry(), QRect(20, 12, 40, 10));
    EXPECT_EQ(inner[1]->geometry(), QRect(20, 34, 40, 10));
}

TEST(BricksFactory, aWallFilledBeforeItHasAParentGetsTheTopLevelInsets)
{
    Window window;
    window.wall->factory().setHorizontalInset(30);
    Wall *orphan = new Wall;
    QWidget *view = block(nullptr, 10, 10);
    // The insets are fixed at this point, while the wall has no parent to ask. Joining a wall with
    // a horizontal inset of 30 afterwards does not move the block from 8.
    orphan->factory().internalAddBrick(view, [](LayoutConstraintMaker &maker) {
        maker.container().place(SmartLayoutDirectionsType::left).place(SmartLayoutDirectionsType::top);
    });
    window.wall->factory().internalAddBrick(orphan, [](LayoutConstraintMaker &maker) { maker.fillContainer(); });
    window.layoutAt(100, 100);
    EXPECT_EQ(view->geometry().topLeft(), QPoint(8, 8));
}

TEST(BricksFactory, signedInsetsPerAttribute)
{
    Wall wall;
    wall.factory().setHorizontalInset(5);
    wall.factory().setVerticalInset(7);
    // Right, trailing and bottom are negative because moving inward from those edges lowers the
    // coordinate. Sizes and centres take no inset.
    const std::pair<LayoutAttribute, double> rows[] = {
        {LayoutAttribute::left, 5},     {LayoutAttribute::leading, 5}, {LayoutAttribute::right, -5},
        {LayoutAttribute::trailing, -5}, {LayoutAttribute::top, 7},    {LayoutAttribute::bottom, -7},
        {LayoutAttribute::width, 0},    {LayoutAttribute::height, 0},  {LayoutAttribute::centerX, 0},
        {LayoutAttribute::centerY, 0},
    };
    for (const auto &[attribute, inset] : rows)
        EXPECT_EQ(wall.factory().insetFor(attribute), inset) << layoutAttributeName(attribute).toStdString();
}

TEST(BricksFactory, placeCentersWithoutInsetAndRightEdgeGoesInward)
{
    Window window;
    QWidget *first = block(nullptr, 30, 10);
    window.wall->factory().internalAddBrick(first, [](LayoutConstraintMaker &maker) {
        maker.container().place(SmartLayoutDirectionsType::right).place(SmartLayoutDirectionsType::centerY);
    });
    window.layoutAt(100, 50);
    // The right edge sits 8 inside the window, so x is 100 - 8 - 30 = 62. Centring uses no inset:
    // (50 - 10) / 2 = 20.
    EXPECT_EQ(first->geometry(), QRect(62, 20, 30, 10));
}

TEST(BricksFactory, previousBeforeTheSecondBrickStopsTheProgram)
{
    // The closure runs while the brick is being added, so the wall is created and filled inside
    // the death test's statement.
    EXPECT_DEATH(
        {
            Wall wall;
            wall.factory().internalAddBrick(block(nullptr, 5, 5),
                                            [](LayoutConstraintMaker &maker) { maker.previous(); });
        },
        "previous called but does not exist");
}

TEST(BricksFactory, previousIsTheBrickAddedJustBefore)
{
    Wall wall;
    QWidget *a = block(nullptr, 5, 5);
    QWidget *b = block(nullptr, 5, 5);
    wall.factory().internalAddBrick(a, {});
    // After a single brick there is no previous; that brick is still the current one.
    EXPECT_EQ(wall.factory().previous(), nullptr);
    QWidget *seen = nullptr;
    // By the time the closure runs, the brick being added has become current and the one before it
    // previous, which is why the closure sees the first block.
    wall.factory().internalAddBrick(b, [&seen](LayoutConstraintMaker &maker) { seen = maker.previous().relation(); });
    EXPECT_EQ(seen, a);
    EXPECT_EQ(wall.factory().currentView(), b);
}

TEST(BricksFactory, accessibilityComesFromTitlesButNotFromEmptyOrEditableText)
{
    Wall wall;
    PushButtonBrick *titled = wall.factory().pushButton(QStringLiteral("Apply"), [] {});
    PushButtonBrick *untitled = wall.factory().pushButton(QString(), [] {});
    SmartTextField *field = wall.factory().textField(QStringLiteral("typed"));
    auto *named = new QLabel(QStringLiteral("text"));
    // A name set before the brick is added is kept and not replaced by the label's text.
    named->setAccessibleName(QStringLiteral("mine"));
    wall.factory().internalAddBrick(named, {});
    EXPECT_EQ(titled->accessibleName(), QStringLiteral("Apply"));
    EXPECT_TRUE(untitled->accessibleName().isEmpty());
    EXPECT_TRUE(field->accessibleName().isEmpty());
    EXPECT_EQ(named->accessibleName(), QStringLiteral("mine"));
}

TEST(BricksFactory, brickSizeIsInheritedAndStandardChangesNothing)
{
    Wall outer;
    Wall *inner = outer.factory().wall();
    // Set after the inner wall was made but before its check box, so the size is looked up when
    // the control is created and not copied when the wall is.
    outer.factory().setBrickSize(BrickSize::small);
    CheckBoxBrick *small = inner->factory().smartCheckBoxButton(QStringLiteral("small"));
    Wall standalone;
    CheckBoxBrick *standard = standalone.factory().smartCheckBoxButton(QStringLiteral("standard"));
    EXPECT_EQ(controlSizeOf(small), ControlSize::small);
    EXPECT_EQ(controlSizeOf(standard), ControlSize::regular);
    // The standard size leaves the property unset; regular is what a control without it reports.
    EXPECT_FALSE(standard->property("controlSize").isValid());
}

TEST(BricksFactory, wallOfAFixedSizeGetsWidthAndHeightConstraints)
{
    Window window;
    // The closure gives only a position, so the 70 by 40 must come from the size argument; the 8,
    // 8 is the top-level inset.
    Wall *sized = window.wall->factory().wall(QSize(70, 40), [](LayoutConstraintMaker &maker) {
        maker.container().place(SmartLayoutDirectionsType::left).place(SmartLayoutDirectionsType::top);
    });
    window.layoutAt(200, 200);
    EXPECT_EQ(sized->geometry(), QRect(8, 8, 70, 40));
}
