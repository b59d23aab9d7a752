#include "platform/layout/AutoLayout.h"
#include "platform/layout/ConstraintLayout.h"
#include "platform/layout/LayoutGuide.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

using namespace varnelle;

namespace {

using A = LayoutAttribute;
using R = LayoutRelation;

LayoutConstraintPtr make(QObject *a, A aa, R r, QObject *b, A ba, double c, LayoutPriority p = layoutPriorityRequired,
                         double m = 1.0)
{
    auto constraint = LayoutConstraint::constraintWithItem(a, aa, r, b, ba, m, c);
    constraint->setPriority(p);
    return constraint;
}

LayoutConstraintPtr fixed(QObject *a, A aa, double c, LayoutPriority p = layoutPriorityRequired)
{
    return make(a, aa, R::equal, nullptr, A::notAnAttribute, c, p);
}

// A window-like root with a constraint layout, laid out at a given size.
struct Panel {
    QWidget root;
    ConstraintLayout *layout = new ConstraintLayout(&root);

    QWidget *child(const char *name, QSizeF intrinsic = QSizeF(-1, -1))
    {
        auto *widget = new QWidget(&root);
        widget->setObjectName(QString::fromLatin1(name));
        if (intrinsic.width() >= 0 || intrinsic.height() >= 0)
            setIntrinsicContentSize(widget, intrinsic);
        return widget;
    }
    void layoutAt(int width, int height)
    {
        root.resize(width, height);
        layoutSubtreeIfNeeded(&root);
    }
};

} // namespace

TEST(ConstraintLayout, placesWidgetsFromTheirConstraints)
{
    Panel panel;
    QWidget *a = panel.child("a");
    QWidget *b = panel.child("b");
    addConstraints(&panel.root, {
        make(a, A::left, R::equal, &panel.root, A::left, 10),
        make(a, A::top, R::equal, &panel.root, A::top, 20),
        fixed(a, A::width, 100),
        fixed(a, A::height, 30),
        make(b, A::left, R::equal, a, A::right, 8),
        make(b, A::right, R::equal, &panel.root, A::right, -10),
        make(b, A::centerY, R::equal, a, A::centerY, 0),
        make(b, A::height, R::equal, a, A::height, 0, layoutPriorityRequired, 0.5),
    });
    panel.layoutAt(400, 300);
    EXPECT_EQ(a->geometry(), QRect(10, 20, 100, 30));
    EXPECT_EQ(b->geometry(), QRect(118, 28, 272, 15));

    // A resize only moves what depends on the size.
    panel.layoutAt(300, 300);
    EXPECT_EQ(a->geometry(), QRect(10, 20, 100, 30));
    EXPECT_EQ(b->geometry(), QRect(118, 28, 172, 15));
}

TEST(ConstraintLayout, higherPriorityWinsOverLowerWhenTheyConflict)
{
    Panel panel;
    QWidget *a = panel.child("a");
    addConstraints(&panel.root, {
        make(a, A::left, R::equal, &panel.root, A::left, 0),
        make(a, A::top, R::equal, &panel.root, A::top, 0),
        fixed(a, A::height, 10),
        fixed(a, A::width, 200, layoutPriorityDefaultLow),
        fixed(a, A::width, 120, layoutPriorityDefaultHigh),
        fixed(a, A::width, 300, layoutPriorityDefaultLow),
        fixed(a, A::width, 300, layoutPriorityDefaultLow),
    });
    panel.layoutAt(400, 100);
    EXPECT_EQ(a->width(), 120);
}

TEST(ConstraintLayout, intrinsicSizesHugAndResistCompression)
{
    struct Row {
        const char *name;
        LayoutPriority hugging;
        LayoutPriority compression;
        int window;
        int expectedWidth;
    };
    // The control is pinned to both edges at 500; its intrinsic width is 100.
    const Row rows[] = {
        {"pins beat weak hugging: stretches", 250, 750, 300, 280},
        {"strong hugging beats the pins", 750, 750, 300, 100},
        {"compression resistance beats the pins", 250, 750, 60, 100},
        {"weak compression resistance gives way", 250, 250, 60, 40},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Panel panel;
        QWidget *control = panel.child("control", QSizeF(100, 20));
        setContentHuggingPriority(control, row.hugging, Qt::Horizontal);
        setContentCompressionResistancePriority(control, row.compression, Qt::Horizontal);
        addConstraints(&panel.root, {
            make(control, A::left, R::equal, &panel.root, A::left, 10),
            make(control, A::right, R::equal, &panel.root, A::right, -10, 500),
            make(control, A::top, R::equal, &panel.root, A::top, 0),
        });
        panel.layoutAt(row.window, 50);
        EXPECT_EQ(control->width(), row.expectedWidth);
        EXPECT_EQ(control->height(), 20) << "the intrinsic height holds";
    }
}

TEST(ConstraintLayout, changedIntrinsicSizeIsPickedUp)
{
    Panel panel;
    QLabel *label = new QLabel(QStringLiteral("Short"), &panel.root);
    addConstraints(&panel.root, {
        make(label, A::left, R::equal, &panel.root, A::left, 0),
        make(label, A::top, R::equal, &panel.root, A::top, 0),
    });
    panel.layoutAt(600, 100);
    EXPECT_EQ(label->width(), label->sizeHint().width());
    const int before = label->width();
    label->setText(QStringLiteral("A much longer text than before"));
    invalidateIntrinsicContentSize(label);
    panel.layoutAt(600, 100);
    EXPECT_GT(label->width(), before);
    EXPECT_EQ(label->width(), label->sizeHint().width());
}

TEST(ConstraintLayout, baselinesAlignText)
{
    Panel panel;
    QWidget *small = panel.child("small", QSizeF(50, 20));
    QWidget *tall = panel.child("tall", QSizeF(50, 40));
    setBaselineOffsets(small, 14, 6);
    setBaselineOffsets(tall, 30, 10);
    addConstraints(&panel.root, {
        make(tall, A::top, R::equal, &panel.root, A::top, 5),
        make(tall, A::left, R::equal, &panel.root, A::left, 0),
        make(small, A::left, R::equal, tall, A::right, 0),
        make(small, A::firstBaseline, R::equal, tall, A::firstBaseline, 0),
    });
    panel.layoutAt(200, 100);
    EXPECT_EQ(small->y(), 5 + 30 - 14);

    removeConstraints(&panel.root, {installedConstraints(&panel.root).last()});
    addConstraint(&panel.root, make(small, A::lastBaseline, R::equal, tall, A::lastBaseline, 0));
    panel.layoutAt(200, 100);
    EXPECT_EQ(small->y() + small->height() - 6, 5 + 40 - 10);
}

TEST(ConstraintLayout, layoutGuidesSpaceWidgets)
{
    Panel panel;
    QWidget *a = panel.child("a", QSizeF(40, 20));
    QWidget *b = panel.child("b", QSizeF(40, 20));
    auto *gap = new LayoutGuide;
    addLayoutGuide(&panel.root, gap);
    EXPECT_EQ(gap->owningView(), &panel.root);
    // a | gap | b across the panel, the guide taking what is left.
    addConstraints(&panel.root, {
        make(a, A::left, R::equal, &panel.root, A::left, 0),
        make(gap, A::left, R::equal, a, A::right, 0),
        make(b, A::left, R::equal, gap, A::right, 0),
        make(b, A::right, R::equal, &panel.root, A::right, 0),
        make(gap, A::top, R::equal, &panel.root, A::top, 0),
        fixed(gap, A::height, 1),
        make(a, A::top, R::equal, &panel.root, A::top, 0),
        make(b, A::top, R::equal, &panel.root, A::top, 0),
    });
    panel.layoutAt(300, 50);
    EXPECT_EQ(a->geometry(), QRect(0, 0, 40, 20));
    EXPECT_EQ(b->geometry(), QRect(260, 0, 40, 20));
    EXPECT_EQ(gap->frame(), QRectF(40, 0, 220, 1));
}

TEST(ConstraintLayout, nestedWidgetsArePlacedInTheirParentsCoordinates)
{
    Panel panel;
    QWidget *box = panel.child("box");
    auto *inner = new QWidget(box);
    addConstraints(&panel.root, {
        make(box, A::left, R::equal, &panel.root, A::left, 30),
        make(box, A::top, R::equal, &panel.root, A::top, 40),
        make(box, A::right, R::equal, &panel.root, A::right, -30),
        make(box, A::bottom, R::equal, &panel.root, A::bottom, -40),
    });
    addConstraints(box, {
        make(inner, A::centerX, R::equal, box, A::centerX, 0),
        make(inner, A::centerY, R::equal, box, A::centerY, 0),
        make(inner, A::width, R::equal, box, A::width, 0, layoutPriorityRequired, 0.5),
        fixed(inner, A::height, 20),
    });
    panel.layoutAt(260, 200);
    EXPECT_EQ(box->geometry(), QRect(30, 40, 200, 120));
    EXPECT_EQ(inner->geometry(), QRect(50, 50, 100, 20));
}

// Views in different containers related to each other: their positions must agree however deep each sits.
TEST(ConstraintLayout, constraintsAcrossContainersRelateFramesInTheLayoutsCoordinates)
{
    Panel panel;
    QWidget *left = panel.child("left");
    QWidget *right = panel.child("right");
    auto *inner = new QWidget(left);
    auto *deeper = new QWidget(right);
    auto *deepest = new QWidget(deeper);
    addConstraints(&panel.root, {
        make(left, A::left, R::equal, &panel.root, A::left, 10),
        make(left, A::top, R::equal, &panel.root, A::top, 10),
        fixed(left, A::width, 100),
        fixed(left, A::height, 200),
        make(right, A::left, R::equal, left, A::right, 20),
        make(right, A::top, R::equal, &panel.root, A::top, 50),
        make(right, A::right, R::equal, &panel.root, A::right, -10),
        make(right, A::bottom, R::equal, &panel.root, A::bottom, -10),
        make(deeper, A::left, R::equal, right, A::left, 5),
        make(deeper, A::top, R::equal, right, A::top, 5),
        make(deeper, A::right, R::equal, right, A::right, -5),
        make(deeper, A::bottom, R::equal, right, A::bottom, -5),
        make(inner, A::left, R::equal, left, A::left, 10),
        make(inner, A::right, R::equal, left, A::right, -10),
        fixed(inner, A::height, 20),
        // The deepest view sits level with the view in the other container, and as wide.
        make(inner, A::top, R::equal, deepest, A::top, 0),
        make(deepest, A::left, R::equal, deeper, A::left, 30),
        make(deepest, A::width, R::equal, inner, A::width, 0),
        make(deepest, A::bottom, R::equal, deeper, A::bottom, -40),
        make(deepest, A::height, R::equal, inner, A::height, 0),
    });
    panel.layoutAt(400, 300);
    EXPECT_EQ(right->geometry(), QRect(130, 50, 260, 240));
    EXPECT_EQ(deeper->geometry(), QRect(5, 5, 250, 230));
    EXPECT_EQ(deepest->geometry(), QRect(30, 170, 80, 20));
    // 50 + 5 + 170 in the layout, 10 down from it in the left container.
    EXPECT_EQ(inner->geometry(), QRect(10, 215, 80, 20));
}

// A view taken out of its container before the container goes keeps being placed from its constraints.
TEST(ConstraintLayout, aViewMovedOutOfAContainerThatGoesIsStillPlaced)
{
    Panel panel;
    QWidget *box = panel.child("box");
    auto *inner = new QWidget(box);
    addConstraints(box, {
        make(box, A::left, R::equal, &panel.root, A::left, 30),
        make(box, A::top, R::equal, &panel.root, A::top, 40),
        fixed(box, A::width, 100),
        fixed(box, A::height, 100),
    });
    addConstraints(&panel.root, {
        make(inner, A::left, R::equal, &panel.root, A::left, 50),
        make(inner, A::top, R::equal, &panel.root, A::top, 60),
        fixed(inner, A::width, 10),
        fixed(inner, A::height, 10),
    });
    panel.layoutAt(200, 200);
    EXPECT_EQ(inner->geometry(), QRect(20, 20, 10, 10));

    inner->setParent(&panel.root);
    delete box;
    panel.layout->layoutNow(panel.root.rect());
    EXPECT_EQ(inner->geometry(), QRect(50, 60, 10, 10));
    EXPECT_FALSE(panel.layout->hasAmbiguousLayout(inner, Qt::Horizontal));
    EXPECT_TRUE(panel.layout->unsatisfiedConstraints().empty());
    // Nothing of the container stays behind: the layout's and the view's left, top, width and height only.
    EXPECT_EQ(panel.layout->solverVariableCount(), 8u);
}

TEST(ConstraintLayout, unsatisfiableRequiredConstraintIsReportedAndLeftOut)
{
    Panel panel;
    QWidget *a = panel.child("a");
    auto conflicting = fixed(a, A::width, 80);
    conflicting->setIdentifier(QStringLiteral("too-narrow"));
    addConstraints(&panel.root, {
        make(a, A::left, R::equal, &panel.root, A::left, 0),
        make(a, A::top, R::equal, &panel.root, A::top, 0),
        fixed(a, A::height, 10),
        fixed(a, A::width, 120),
        conflicting,
    });
    panel.layoutAt(300, 100);
    EXPECT_EQ(a->width(), 120) << "the frame obeys the constraints that could be met";
    ASSERT_EQ(panel.layout->unsatisfiedConstraints().size(), 1u);
    const std::string &message = panel.layout->unsatisfiedConstraints().front();
    EXPECT_NE(message.find("too-narrow"), std::string::npos) << message;
    EXPECT_NE(message.find("a.width == 120"), std::string::npos) << message;
}

TEST(ConstraintLayout, fittingSizeIsTheSmallestTheContentAllows)
{
    Panel panel;
    QWidget *a = panel.child("a", QSizeF(70, 25));
    addConstraints(&panel.root, {
        make(a, A::left, R::equal, &panel.root, A::left, 10),
        make(a, A::right, R::equal, &panel.root, A::right, -10, layoutPriorityDefaultHigh),
        make(a, A::top, R::equal, &panel.root, A::top, 5),
        make(a, A::bottom, R::equal, &panel.root, A::bottom, -5, layoutPriorityDefaultHigh),
    });
    EXPECT_EQ(panel.layout->fittingSize(), QSize(90, 35));
    panel.layoutAt(300, 200);
    EXPECT_EQ(a->geometry(), QRect(10, 5, 280, 190));
}

TEST(ConstraintLayout, installingCreatesALayoutOnTheTopWidget)
{
    QWidget top;
    auto *middle = new QWidget(&top);
    auto *leaf = new QWidget(middle);
    addConstraint(middle, fixed(leaf, A::width, 33));
    auto *layout = dynamic_cast<ConstraintLayout *>(top.layout());
    ASSERT_TRUE(layout);
    EXPECT_EQ(ConstraintLayout::governing(leaf), layout);
    EXPECT_TRUE(installedConstraints(middle).front()->isActive());
    layoutSubtreeIfNeeded(leaf);
    EXPECT_EQ(leaf->width(), 33);
}

TEST(ConstraintLayout, shownWindowFollowsResizesAndContentChanges)
{
    QWidget window;
    new ConstraintLayout(&window);
    auto *box = new QWidget(&window);
    auto *label = new QLabel(QStringLiteral("Short"), box);
    addConstraints(&window, {
        make(box, A::left, R::equal, &window, A::left, 5),
        make(box, A::top, R::equal, &window, A::top, 5),
        make(box, A::right, R::equal, &window, A::right, -5),
        make(box, A::bottom, R::equal, &window, A::bottom, -5),
    });
    addConstraints(box, {
        make(label, A::left, R::equal, box, A::left, 0),
        make(label, A::top, R::equal, box, A::top, 0),
    });
    window.resize(300, 200);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(box->geometry(), QRect(5, 5, 290, 190));

    window.resize(400, 100);
    QCoreApplication::processEvents();
    EXPECT_EQ(box->geometry(), QRect(5, 5, 390, 90));

    const int before = label->width();
    label->setText(QStringLiteral("Now a considerably longer text"));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_GT(label->width(), before) << "a nested label's new size hint reaches the layout";
    EXPECT_EQ(label->width(), label->sizeHint().width());
}

TEST(ConstraintLayout, aWidgetInsideAnotherQtLayoutGetsItsOwnConstraintLayout)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto *wall = new QWidget;
    column->addWidget(wall);
    auto *control = new QWidget(wall);
    addConstraints(wall, {
        make(control, A::left, R::equal, wall, A::left, 10),
        make(control, A::right, R::equal, wall, A::right, -10),
        make(control, A::top, R::equal, wall, A::top, 10),
        fixed(control, A::height, 20),
    });
    EXPECT_TRUE(dynamic_cast<ConstraintLayout *>(wall->layout()));
    EXPECT_EQ(ConstraintLayout::governing(control), wall->layout());
    window.resize(200, 100);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(wall->geometry(), QRect(0, 0, 200, 100));
    EXPECT_EQ(control->geometry(), QRect(10, 10, 180, 20));
}

TEST(ConstraintLayout, replacingAConstraintWithOneThatContradictsItTakesEffect)
{
    Panel panel;
    QWidget *a = panel.child("a", QSizeF(10, 10));
    auto first = make(a, A::left, R::equal, &panel.root, A::left, 10);
    addConstraints(&panel.root, {first, make(a, A::top, R::equal, &panel.root, A::top, 0)});
    panel.layoutAt(100, 100);
    ASSERT_EQ(a->x(), 10);
    // Both changes before the next layout: the old one must leave the solver before the new one comes.
    removeConstraint(&panel.root, first);
    addConstraint(&panel.root, make(a, A::left, R::equal, &panel.root, A::left, 30));
    panel.layoutAt(100, 100);
    EXPECT_EQ(a->x(), 30);
    EXPECT_TRUE(panel.layout->unsatisfiedConstraints().empty());
}

TEST(ConstraintLayout, aLeftOutConstraintComesInOnceItsConflictGoes)
{
    Panel panel;
    QWidget *a = panel.child("a");
    auto wide = fixed(a, A::width, 100);
    auto narrow = fixed(a, A::width, 50);
    addConstraints(&panel.root, {make(a, A::left, R::equal, &panel.root, A::left, 0),
                                 make(a, A::top, R::equal, &panel.root, A::top, 0), fixed(a, A::height, 10), wide, narrow});
    panel.layoutAt(200, 100);
    EXPECT_EQ(a->width(), 100);
    EXPECT_EQ(panel.layout->leftOutConstraints(), QList<LayoutConstraintPtr>{narrow});
    removeConstraint(&panel.root, wide);
    panel.layoutAt(200, 100);
    EXPECT_EQ(a->width(), 50);
    EXPECT_TRUE(panel.layout->leftOutConstraints().isEmpty());
}

TEST(ConstraintLayout, aFrameIsAmbiguousWhereNothingPinsIt)
{
    Panel panel;
    QWidget *placed = panel.child("placed", QSizeF(20, 10));
    QWidget *open = panel.child("open");
    QWidget *atLeast = panel.child("atLeast", QSizeF(20, 10));
    addConstraints(&panel.root, {make(placed, A::left, R::equal, &panel.root, A::left, 5),
                                 make(placed, A::top, R::equal, &panel.root, A::top, 5),
                                 make(open, A::left, R::equal, &panel.root, A::left, 5),
                                 make(open, A::top, R::equal, &panel.root, A::top, 30), fixed(open, A::height, 10),
                                 make(atLeast, A::left, R::greaterThanOrEqual, &panel.root, A::left, 5),
                                 make(atLeast, A::top, R::equal, &panel.root, A::top, 50)});
    panel.layoutAt(200, 100);
    EXPECT_FALSE(panel.layout->hasAmbiguousLayout(placed, Qt::Horizontal));
    EXPECT_FALSE(panel.layout->hasAmbiguousLayout(placed, Qt::Vertical));
    EXPECT_TRUE(panel.layout->hasAmbiguousLayout(open, Qt::Horizontal)) << "no width";
    EXPECT_FALSE(panel.layout->hasAmbiguousLayout(open, Qt::Vertical));
    EXPECT_TRUE(panel.layout->hasAmbiguousLayout(atLeast, Qt::Horizontal)) << "any left from 5 on";
    EXPECT_EQ(panel.layout->constraintsAffectingLayout(open, Qt::Vertical).size(), 2);
}

// Views tied one below the other are measured from the view above them; taking one out of the run, and
// deleting the view that another is measured from, must leave every frame where the constraints say.
TEST(ConstraintLayout, aRunOfViewsClosesUpAndSurvivesTheViewItIsMeasuredFromGoing)
{
    Panel panel;
    std::vector<QWidget *> views;
    std::vector<LayoutConstraintPtr> ties;
    for (int i = 0; i < 5; ++i) {
        QWidget *view = panel.child(QStringLiteral("v%1").arg(i).toLatin1().constData());
        // Its own constraints go with it.
        addConstraints(view, {make(view, A::left, R::equal, &panel.root, A::left, 4), fixed(view, A::width, 50),
                              fixed(view, A::height, 10)});
        ties.push_back(i == 0 ? make(view, A::top, R::equal, &panel.root, A::top, 5)
                              : make(view, A::top, R::equal, views.back(), A::bottom, 2));
        addConstraint(&panel.root, ties.back());
        views.push_back(view);
    }
    const auto tops = [&] {
        std::vector<int> result;
        for (QWidget *view : views)
            result.push_back(view->geometry().y());
        return result;
    };
    panel.layoutAt(200, 200);
    EXPECT_EQ(tops(), (std::vector<int>{5, 17, 29, 41, 53}));
    EXPECT_EQ(views[3]->geometry(), QRect(4, 41, 50, 10));
    EXPECT_FALSE(panel.layout->hasAmbiguousLayout(views[3], Qt::Vertical));

    // v2 leaves the run: v3 follows v1; v2 is tied to nothing vertically any more.
    removeConstraints(&panel.root, {ties[2], ties[3]});
    addConstraint(&panel.root, make(views[3], A::top, R::equal, views[1], A::bottom, 2));
    panel.layout->layoutNow(panel.root.rect());
    EXPECT_EQ(views[3]->geometry().y(), 29);
    EXPECT_EQ(views[4]->geometry().y(), 41);
    EXPECT_TRUE(panel.layout->hasAmbiguousLayout(views[2], Qt::Vertical));
    EXPECT_FALSE(panel.layout->hasAmbiguousLayout(views[4], Qt::Vertical));

    // v3 was measured from v2; deleting v2 keeps v3 and v4 where they are.
    delete views[2];
    views.erase(views.begin() + 2);
    panel.layout->layoutNow(panel.root.rect());
    EXPECT_EQ(tops(), (std::vector<int>{5, 17, 29, 41}));
    EXPECT_EQ(views[2]->geometry(), QRect(4, 29, 50, 10));
    EXPECT_TRUE(panel.layout->unsatisfiedConstraints().empty());
}

// A long run of views, each as tall as its content, in a container that hugs them: each view's position
// carries only the view above it, so the solver's tableau grows with the number of views, not with its
// square (measured from the container, the last view's row would name every size above it).
TEST(ConstraintLayout, aLongRunOfViewsKeepsTheSolverSmall)
{
    Panel panel;
    QWidget *column = panel.child("column");
    addConstraints(&panel.root, {make(column, A::left, R::equal, &panel.root, A::left, 0),
                                 make(column, A::top, R::equal, &panel.root, A::top, 0),
                                 make(column, A::right, R::equal, &panel.root, A::right, 0)});
    constexpr int count = 300;
    QWidget *previous = nullptr;
    for (int i = 0; i < count; ++i) {
        auto *view = new QWidget(column);
        setIntrinsicContentSize(view, QSizeF(40, 10 + i % 3));
        addConstraints(column, {make(view, A::left, R::equal, column, A::left, 0),
                                previous ? make(view, A::top, R::equal, previous, A::bottom, 1)
                                         : make(view, A::top, R::equal, column, A::top, 0)});
        previous = view;
    }
    addConstraint(column, make(previous, A::bottom, R::equal, column, A::bottom, 0));
    panel.layoutAt(100, 5000);
    int top = 0;
    for (int i = 0; i < count - 1; ++i)
        top += 10 + i % 3 + 1;
    EXPECT_EQ(previous->geometry(), QRect(0, top, 40, 10 + (count - 1) % 3));
    EXPECT_EQ(column->height(), previous->geometry().bottom() + 1);
    EXPECT_LT(panel.layout->solverCellCount(), std::size_t(40 * count)) << panel.layout->solverCellCount();
}
