/*
 * Checks walls as containers: their starting state, painting, splitting and filling, and the
 * tabbed and special-effects kinds. Painting is tested by grabbing a wall into an image and
 * reading single pixels, so no window has to be shown. Placement is tested inside a window, where
 * geometries count only after layoutAt has resized the root and run the constraints. Bricks are
 * added through a wall's factory, which decides the widget that becomes their parent.
 */
#include "WallsTestSupport.h"

#include "shell/controls/NiblessViewController.h"

#include <QImage>
#include <QPainter>

using namespace varnelle;
using namespace varnelle::test;

TEST(Wall, startsPlainAndOwnsAFactoryThatAddsToIt)
{
    Wall wall;
    EXPECT_FALSE(wall.isFlipped());
    EXPECT_FALSE(wall.allowsVibrancy());
    EXPECT_FALSE(wall.backgroundColor());
    EXPECT_TRUE(wall.borderRects().isEmpty());
    EXPECT_EQ(wall.factory().containerView(), &wall);
    EXPECT_EQ(wall.factory().elementCreationTarget(), &wall);
    EXPECT_FALSE(translatesAutoresizingMaskIntoConstraints(&wall));
}

TEST(Wall, bordersNeverOverlapAndTopIsDrawnAtTheVisualTop)
{
    struct Row {
        const char *name;
        bool left, right, top, bottom;
        QList<QRectF> expected; // right, left, top, bottom, counted from the bottom
    };
    // For a wall of 100 by 50 the horizontal lines keep the full width and the vertical ones give
    // way. With top and bottom drawn, the sides start at y 1 and are 50 - 2 = 48 high; alone, a
    // side covers all 50. As y counts upwards here, the top line is at 49.
    const Row rows[] = {
        {"all four", true, true, true, true,
         {QRectF(99, 1, 1, 48), QRectF(0, 1, 1, 48), QRectF(0, 49, 100, 1), QRectF(0, 0, 100, 1)}},
        {"right only covers the full height", false, true, false, false, {QRectF(99, 0, 1, 50)}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Wall wall;
        wall.resize(100, 50);
        wall.setDrawLeftBorder(row.left);
        wall.setDrawRightBorder(row.right);
        wall.setDrawTopBorder(row.top);
        wall.setDrawBottomBorder(row.bottom);
        EXPECT_EQ(wall.borderRects(), row.expected);
    }

    // Drawn: the top line is the first pixel row on screen unless the wall is flipped.
    for (bool flipped : {false, true}) {
        Wall wall;
        wall.resize(100, 50);
        wall.setInheritsFlipped(flipped);
        wall.setBorderColor(Qt::red);
        wall.setDrawTopBorder(true);
        const QImage image = wall.grab().toImage();
        const int topRow = flipped ? 49 : 0;
        const int otherRow = flipped ? 0 : 49;
        EXPECT_EQ(image.pixelColor(50, topRow), QColor(Qt::red)) << "flipped " << flipped;
        // The opposite edge is checked too, so a line painted on both edges would not pass.
        EXPECT_NE(image.pixelColor(50, otherRow), QColor(Qt::red)) << "flipped " << flipped;
    }
}

TEST(Wall, backgroundClosureReplacesTheColourAndGetsTheBounds)
{
    Wall wall;
    wall.resize(40, 30);
    wall.setBackgroundColor(QColor(Qt::blue));
    QList<QRectF> calls;
    wall.setBackgroundDrawingFunc([&calls](const QRectF &bounds) { calls.append(bounds); });
    const QImage image = wall.grab().toImage();
    // Exactly one call is expected for one grab, with the wall's whole bounds.
    EXPECT_EQ(calls, QList<QRectF>{QRectF(0, 0, 40, 30)});
    EXPECT_NE(image.pixelColor(20, 15), QColor(Qt::blue));
}

TEST(Wall, splitGivesTheSizedPartItsExtentAndTheRestTheRemainder)
{
    struct Row {
        const char *name;
        SplittingSize size;
        double factor;
        SplitDirection direction;
        QRect first, second;
    };
    // The pair is ordered by position, not by which part was sized: first is the upper or left
    // part. With 30 at the bottom of 100, first is therefore the remaining 70 and second the sized
    // 30. A quarter of the width 200 gives 50.
    const Row rows[] = {
        {"constant 30 at the bottom", SplittingSize::constant, 30, SplitDirection::bottom, QRect(0, 0, 200, 70),
         QRect(0, 70, 200, 30)},
        {"a quarter at the left", SplittingSize::proportional, 0.25, SplitDirection::left, QRect(0, 0, 50, 100),
         QRect(50, 0, 150, 100)},
        {"constant 20 at the top", SplittingSize::constant, 20, SplitDirection::top, QRect(0, 0, 200, 20),
         QRect(0, 20, 200, 80)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Window window;
        auto [a, b] = window.wall->split(row.size, row.factor, row.direction);
        window.layoutAt(200, 100);
        EXPECT_EQ(a->geometry(), row.first);
        EXPECT_EQ(b->geometry(), row.second);
        EXPECT_TRUE(window.layout->unsatisfiedConstraints().empty());
    }
}

TEST(Wall, centredWallInsideTakesItsWidthFromItsContent)
{
    Window window;
    Wall *inner = window.wall->createCenteredWallInside();
    QWidget *content = block(nullptr, 60, 20);
    inner->factory().internalAddBrick(content, [](LayoutConstraintMaker &maker) { maker.fillContainer(); });
    window.layoutAt(200, 100);
    // The content's width of 60 is kept and centred, (200 - 60) / 2 = 70, while the height comes
    // from the outer wall and stretches the content past its own 20.
    EXPECT_EQ(inner->geometry(), QRect(70, 0, 60, 100));
}

TEST(Wall, fillsItselfWithAViewController)
{
    Window window;
    NiblessViewController controller(std::function<void()>([] {}));
    auto *view = new QWidget;
    controller.setView(view);
    // Filling the wall prints a line with the view's subview count, so the capture must start
    // before the call.
    testing::internal::CaptureStdout();
    window.wall->fillWallWith(&controller);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "new view subview count: 0\n");
    window.layoutAt(120, 80);
    EXPECT_EQ(view->geometry(), QRect(0, 0, 120, 80));
}

TEST(TabWall, pagesAreWallsSwitchedInCode)
{
    TabWall tabs;
    Wall *first = tabs.createNewWall();
    Wall *second = tabs.createNewWall();
    EXPECT_EQ(tabs.widget(0)->property("tabIdentifier").toInt(), 0);
    EXPECT_EQ(tabs.widget(1)->property("tabIdentifier").toInt(), 1);
    tabs.switchToWall(second);
    EXPECT_TRUE(tabs.isCurrentWall(second));
    tabs.switchToWall(first);
    // Switching to the page that is already current must leave it current.
    tabs.switchToWall(first);
    EXPECT_TRUE(tabs.isCurrentWall(first));
    Wall stranger;
    EXPECT_FALSE(tabs.isCurrentWall(&stranger));
}

TEST(WallWithSpecialEffectsView, addsControlsToItsEffectView)
{
    WallWithSpecialEffectsView wall;
    QWidget *brick = block(nullptr, 10, 10);
    // No layout closure is passed: the test looks at the parent and not at the placement.
    wall.factory().internalAddBrick(brick, {});
    // The brick lands in the effect view, although the factory still reports the wall itself as
    // its container.
    EXPECT_EQ(brick->parentWidget(), wall.effectView());
    EXPECT_EQ(wall.factory().containerView(), &wall);
}
