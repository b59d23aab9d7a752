/*
 * Checks the constraints and the geometry produced by directives that arrange items in a column or
 * a row. FlowScene supplies a panel, a box that fills it and equally sized items, captured by name
 * so that directives can refer to them. Tests either call createConstraints() and read pin
 * priorities through pins(), or apply a recipe, run layoutAt() and compare frames. Whether an item
 * stretches or leaves a gap depends on its content hugging priority against the priority of its
 * pins. Death tests cover unusable arguments.
 */
#include "FrameworkTestSupport.h"

using namespace varnelle;
using namespace varnelle::test;

namespace {

using A = LayoutAttribute;

// panel ── box ── item0, item1, item2 (each 50 × 20 by nature)
struct FlowScene {
    // The panel must stay declared before the box: members are initialised in declaration order,
    // and the box's initialiser uses the panel as parent. As Qt parent, the panel also deletes the
    // box.
    QWidget panel;
    ViewCaptures V;
    QWidget *box = new QWidget(&panel);
    QList<QWidget *> items;
    explicit FlowScene(int count = 3)
    {
        V.captureView(box, QStringLiteral("box"));
        for (int i = 0; i < count; ++i) {
            // These names must match the "item%1" pattern that itemDirectives() looks up.
            const QByteArray name = "item" + QByteArray::number(i);
            items << sizedWidget(box, name.constData(), QSizeF(50, 20));
            V.captureView(items.last(), QString::fromLatin1(name));
        }
        // The box fills the panel.
        varnelle::apply(recipe(V["box"].flushLeft(), V["box"].flushTop(), V["box"].flushRight(),
                               V["box"].flushBottom()),
                        &panel);
    }
    std::shared_ptr<const ViewResolver> container() const { return std::make_shared<ViewCaptureReference>(V["box"]); }
    LayoutDirectiveList itemDirectives() const
    {
        LayoutDirectiveList result;
        for (int i = 0; i < items.size(); ++i)
            result.push_back(V[QStringLiteral("item%1").arg(i)].clone());
        return result;
    }
    // Uses a gap of 5 and margins of 10. Three items of height 20 hanging from the top therefore
    // start at 10, 10 + 20 + 5 = 35 and 60. Keys in minHeights are item indices counted from zero.
    VerticalFlowDirective column(std::set<int> flexible, VerticalPinning pinning,
                                 HorizontalAlignment align = HorizontalAlignment::left,
                                 RigidItemsPinning horizontal = RigidItemsPinning::normalPriorityOnBothAnchors,
                                 std::map<int, double> minHeights = {}) const
    {
        return VerticalFlowDirective(container(), itemDirectives(), flexible, minHeights, 5, 10, align, 10, 10, pinning,
                                     horizontal);
    }
    std::vector<QRect> frames() const
    {
        std::vector<QRect> result;
        for (QWidget *item : items)
            result.push_back(item->geometry());
        return result;
    }
};

// The priorities of the constraints that pin the given attribute of the item to the box.
std::vector<LayoutPriority> pins(const QList<LayoutConstraintPtr> &constraints, QWidget *item, QWidget *box, A attribute)
{
    // A constraint matches only when written from the item to the box, so pins between
    // neighbouring items are left out. An empty result means that the item has no such pin.
    std::vector<LayoutPriority> result;
    for (const LayoutConstraintPtr &c : constraints)
        if (c->firstItem() == item && c->secondItem() == box && c->firstAttribute() == attribute)
            result.push_back(c->priority());
    return result;
}

} // namespace

TEST(FlowLayouts, verticalFlowStretchesItsFlexibleItem)
{
    FlowScene scene;
    varnelle::apply(recipe(scene.column({1}, VerticalPinning::lowPriorityOnBottomAnchor)), &scene.panel);
    // Applying the directive also sets vertical hugging: low on the flexible item, so that it
    // gives way first, and high on a rigid one.
    EXPECT_EQ(contentHuggingPriority(scene.items[1], Qt::Vertical), layoutPriorityDefaultLow);
    EXPECT_EQ(contentHuggingPriority(scene.items[0], Qt::Vertical), layoutPriorityDefaultHigh);
    layoutAt(&scene.panel, 200, 300);
    // Of the height of 300, margins take 20, gaps 10 and rigid items 40, which leaves 230 for item
    // 1. The last item is 200 - 20 = 180 wide.
    EXPECT_EQ(scene.frames(), (std::vector<QRect>{{10, 10, 50, 20}, {10, 35, 50, 230}, {10, 270, 180, 20}}))
        << "both end pins hold at 750 whatever the pinning; the last item reaches the right edge";
}

TEST(FlowLayouts, rigidItemsLeaveTheGapAtTheWeakEnd)
{
    struct Row {
        const char *name;
        VerticalPinning pinning;
        std::vector<int> tops;
    };
    // Three items and two gaps take 70 in total. With a weak bottom pin the column runs from 10 to
    // 80; with a weak top pin it ends at 300 - 10 = 290, so its first top is 290 - 70 = 220.
    const Row rows[] = {
        {"gap at the bottom", VerticalPinning::lowPriorityOnBottomAnchor, {10, 35, 60}},
        {"gap at the top", VerticalPinning::lowPriorityOnTopAnchor, {220, 245, 270}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FlowScene scene;
        varnelle::apply(recipe(scene.column({}, row.pinning)), &scene.panel);
        layoutAt(&scene.panel, 200, 300);
        std::vector<int> tops;
        for (const QRect &frame : scene.frames()) {
            tops.push_back(frame.top());
            EXPECT_EQ(frame.height(), 20);
        }
        EXPECT_EQ(tops, row.tops);
    }
}

TEST(FlowLayouts, endPinPrioritiesFollowPinningAndFlexibility)
{
    struct Row {
        const char *name;
        std::set<int> flexible;
        VerticalPinning pinning;
        LayoutPriority top;
        LayoutPriority bottom;
    };
    // In the last row the flexible item brings both end pins to 750 although the pinning asks for
    // a weak top: that item can absorb the spare height, so neither end has to give.
    const Row rows[] = {
        {"low bottom", {}, VerticalPinning::lowPriorityOnBottomAnchor, 750, 250},
        {"low top", {}, VerticalPinning::lowPriorityOnTopAnchor, 250, 750},
        {"both normal", {}, VerticalPinning::normalPriorityOnBothAnchors, 750, 750},
        {"flexible overrides", {1}, VerticalPinning::lowPriorityOnTopAnchor, 750, 750},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FlowScene scene;
        const auto constraints = scene.column(row.flexible, row.pinning).createConstraints(&scene.panel);
        EXPECT_EQ(pins(constraints, scene.items[0], scene.box, A::top), std::vector<LayoutPriority>{row.top});
        EXPECT_EQ(pins(constraints, scene.items[2], scene.box, A::bottom), std::vector<LayoutPriority>{row.bottom});
    }
}

TEST(FlowLayouts, crossAxisAlignmentPinsTheRightEdges)
{
    FlowScene scene;
    const auto leftAligned = scene.column({}, VerticalPinning::normalPriorityOnBothAnchors, HorizontalAlignment::left,
                                          RigidItemsPinning::lowPriorityOnRightAnchor)
                                 .createConstraints(&scene.panel);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pins(leftAligned, scene.items[i], scene.box, A::left).size(), 1u);
    // Under left alignment the weak right pin sits on the last item and item 0 has none. Right
    // alignment, checked next, is not a plain mirror image: there the weak left pin sits on the
    // first item.
    EXPECT_TRUE(pins(leftAligned, scene.items[0], scene.box, A::right).empty());
    EXPECT_EQ(pins(leftAligned, scene.items[2], scene.box, A::right), std::vector<LayoutPriority>{250});

    const auto rightAligned = scene.column({}, VerticalPinning::normalPriorityOnBothAnchors, HorizontalAlignment::right,
                                           RigidItemsPinning::lowPriorityOnLeftAnchor)
                                  .createConstraints(&scene.panel);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pins(rightAligned, scene.items[i], scene.box, A::right).size(), 1u);
    EXPECT_EQ(pins(rightAligned, scene.items[0], scene.box, A::left), std::vector<LayoutPriority>{250});
    EXPECT_TRUE(pins(rightAligned, scene.items[1], scene.box, A::left).empty());

    // Right alignment with a weak left pin: the items sit against the right edge.
    varnelle::apply(recipe(scene.column({}, VerticalPinning::lowPriorityOnBottomAnchor, HorizontalAlignment::right,
                                        RigidItemsPinning::lowPriorityOnLeftAnchor)),
                    &scene.panel);
    // Item 0 is the one with a left pin to resist. Hugging at 750 beats that pin's 250, so the
    // item keeps its width of 50 and starts at 200 - 10 - 50 = 140.
    setContentHuggingPriority(scene.items[0], layoutPriorityDefaultHigh, Qt::Horizontal);
    layoutAt(&scene.panel, 200, 300);
    EXPECT_EQ(scene.items[0]->geometry(), QRect(140, 10, 50, 20));
    EXPECT_EQ(scene.items[2]->geometry(), QRect(140, 60, 50, 20));
}

TEST(FlowLayouts, singleCentredItemIsPinnedOnEverySide)
{
    FlowScene scene(1);
    const auto constraints = scene.column({}, VerticalPinning::normalPriorityOnBothAnchors, HorizontalAlignment::centerX)
                                 .createConstraints(&scene.panel);
    // A lone item is first and last at once and takes the pins of both ends. Four constraints in
    // total, one for each side, leave no room for a separate centring constraint.
    EXPECT_EQ(constraints.size(), 4);
    for (A attribute : {A::top, A::bottom, A::left, A::right})
        EXPECT_EQ(pins(constraints, scene.items[0], scene.box, attribute).size(), 1u);
}

TEST(FlowLayouts, horizontalFlowCentredOnYIgnoresVerticalPinning)
{
    FlowScene scene;
    const HorizontalFlowDirective row(scene.container(), scene.itemDirectives(), {2}, {}, 8, 10,
                                      VerticalAlignment::centerY, 4, 4, RigidItemsPinning::lowPriorityOnRightAnchor,
                                      VerticalPinning::lowPriorityOnTopAnchor);
    const auto constraints = row.createConstraints(&scene.panel);
    // The first item keeps both vertical pins at 750 even though lowPriorityOnTopAnchor is passed,
    // because its span is what the other items centre on.
    EXPECT_EQ(pins(constraints, scene.items[0], scene.box, A::top), std::vector<LayoutPriority>{750});
    EXPECT_EQ(pins(constraints, scene.items[0], scene.box, A::bottom), std::vector<LayoutPriority>{750});
    for (int k : {1, 2}) {
        EXPECT_EQ(pins(constraints, scene.items[k], scene.box, A::top), std::vector<LayoutPriority>{250});
        EXPECT_EQ(pins(constraints, scene.items[k], scene.box, A::bottom), std::vector<LayoutPriority>{250});
    }
    varnelle::apply(recipe(row), &scene.panel);
    for (int k : {1, 2})
        setContentHuggingPriority(scene.items[k], layoutPriorityDefaultHigh, Qt::Vertical);
    layoutAt(&scene.panel, 300, 60);
    // Item 0 spans the height (its pins at 750 beat its hugging); the others, hugging at 750 against pins at
    // 250, keep their own height and centre on it.
    EXPECT_EQ(scene.items[0]->geometry(), QRect(10, 4, 50, 52));
    EXPECT_EQ(scene.items[1]->geometry().center().y(), scene.items[0]->geometry().center().y());
    // With a gap of 8 the lefts are 10 + 50 + 8 = 68 and 68 + 50 + 8 = 126; the flexible item runs
    // on to 300 - 10 = 290. Item 0 has its middle at 4 + 26 = 30, so a height of 20 starts at 20.
    EXPECT_EQ(scene.items[1]->geometry(), QRect(68, 20, 50, 20));
    EXPECT_EQ(scene.items[2]->geometry(), QRect(126, 20, 164, 20)) << "the flexible item takes the rest";
}

TEST(FlowLayouts, horizontalFlowAlignsBaselines)
{
    FlowScene scene(2);
    // The first number is the distance from the item's top to its first baseline. Item 0 has it at
    // 4 + 15 = 19, so item 1 must start at 19 - 12 = 7.
    setBaselineOffsets(scene.items[0], 15, 5);
    setBaselineOffsets(scene.items[1], 12, 8);
    varnelle::apply(recipe(HorizontalFlowDirective(scene.container(), scene.itemDirectives(), {}, {}, 8, 10,
                                                   VerticalAlignment::baseline, 4, 4,
                                                   RigidItemsPinning::lowPriorityOnRightAnchor,
                                                   VerticalPinning::lowPriorityOnBottomAnchor)),
                    &scene.panel);
    for (QWidget *item : scene.items)
        setContentHuggingPriority(item, layoutPriorityDefaultHigh, Qt::Vertical);
    layoutAt(&scene.panel, 300, 60);
    EXPECT_EQ(scene.items[0]->geometry(), QRect(10, 4, 50, 20));
    EXPECT_EQ(scene.items[1]->geometry(), QRect(68, 7, 50, 20)) << "first baselines at y 19";
}

TEST(FlowLayouts, minimumSizesAndChains)
{
    FlowScene scene;
    const auto constraints = scene.column({}, VerticalPinning::lowPriorityOnBottomAnchor, HorizontalAlignment::left,
                                          RigidItemsPinning::normalPriorityOnBothAnchors, {{2, 40}})
                                 .createConstraints(&scene.panel);
    // The entry {2, 40} asks for at least 40 on item 2, twice its natural height. Counting the
    // matches catches both a missing constraint and a duplicate.
    int found = 0;
    for (const LayoutConstraintPtr &c : constraints)
        if (c->firstItem() == scene.items[2] && c->firstAttribute() == A::height) {
            ++found;
            EXPECT_EQ(c->relation(), LayoutRelation::greaterThanOrEqual);
            EXPECT_EQ(c->constant(), 40);
            EXPECT_EQ(c->priority(), 750);
        }
    EXPECT_EQ(found, 1);

    const VerticalFlowChainDirective chain(scene.itemDirectives(), {}, {}, 6, HorizontalAlignment::centerX, 99, 99);
    const auto chained = chain.createConstraints(&scene.panel);
    for (const LayoutConstraintPtr &c : chained)
        EXPECT_NE(c->secondItem(), scene.box) << "a chain relates its items only";
    EXPECT_EQ(chained.size(), 4); // two spacings, two centre alignments
    // A chain is given no container, yet its target is the box that holds the items and not the
    // panel passed in.
    EXPECT_EQ(chain.constraintsTarget(&scene.panel), scene.box);
    // The chain fixes relative positions alone, so item 0 needs its own top and left. With a
    // spacing of 6 the tops become 7, 7 + 20 + 6 = 33 and 59; the two 99 arguments do not show in
    // these frames.
    varnelle::apply(recipe(chain, scene.V["item0"].top(7), scene.V["item0"].left(30)), &scene.panel);
    layoutAt(&scene.panel, 300, 300);
    EXPECT_EQ(scene.frames(), (std::vector<QRect>{{30, 7, 50, 20}, {30, 33, 50, 20}, {30, 59, 50, 20}}));
}

TEST(FlowLayoutsDeathTest, misuseStopsWithItsMessage)
{
    // Indices start at zero, so 3 is the first one past the three items of a default scene.
    EXPECT_STOPS_WITH(
        {
            FlowScene scene;
            scene.column({}, VerticalPinning::lowPriorityOnBottomAnchor, HorizontalAlignment::left,
                         RigidItemsPinning::normalPriorityOnBothAnchors, {{3, 40}})
                .createConstraints(&scene.panel);
        },
        "verticalFlow: minimum size for item 3, which does not exist");
    // Nothing in the scene is captured as "missing", so the reference yields no view for the items
    // to be pinned to.
    EXPECT_STOPS_WITH(
        {
            FlowScene scene;
            VerticalFlowDirective(std::make_shared<ViewCaptureReference>(scene.V["missing"]), scene.itemDirectives(),
                                  {}, {}, 0, 0, HorizontalAlignment::left, 0, 0,
                                  VerticalPinning::lowPriorityOnBottomAnchor,
                                  RigidItemsPinning::normalPriorityOnBothAnchors)
                .createConstraints(&scene.panel);
        },
        "verticalFlow requires a view container: ViewCapture('missing')");
    // The row takes its horizontal pinning before the vertical one, the other way round from the
    // column: in both, the pinning along the flow comes first.
    EXPECT_STOPS_WITH(
        {
            FlowScene scene;
            HorizontalFlowDirective(std::make_shared<ViewCaptureReference>(scene.V["missing"]), scene.itemDirectives(),
                                    {}, {}, 0, 0, VerticalAlignment::top, 0, 0,
                                    RigidItemsPinning::lowPriorityOnRightAnchor,
                                    VerticalPinning::lowPriorityOnBottomAnchor)
                .createConstraints(&scene.panel);
        },
        "horizontalFlow requires a view container: ViewCapture('missing')");
    // The container is valid here, so the empty item list alone causes the stop; an empty row is
    // not treated as having nothing to do.
    EXPECT_STOPS_WITH(
        {
            FlowScene scene;
            HorizontalFlowDirective(scene.container(), {}, {}, {}, 0, 0, VerticalAlignment::top, 0, 0,
                                    RigidItemsPinning::lowPriorityOnRightAnchor,
                                    VerticalPinning::lowPriorityOnBottomAnchor)
                .createConstraints(&scene.panel);
        },
        "horizontalFlow has no items");
}
