/*
 * Checks how chained maker calls become layout constraints and where the helper functions install
 * them. A body runs against a maker for one subject view, makeConstraints returns the resulting
 * list uninstalled, and expectConstraint compares it field by field with an expected row. Later
 * tests cover the mapping of directions to attributes, how far back a priority call reaches, and
 * whether constraints land on a view or on its container. The last test expects the process to
 * stop when the subject has no parent.
 */
#include "FrameworkTestSupport.h"

using namespace varnelle;
using namespace varnelle::test;

namespace {

using A = LayoutAttribute;
using R = LayoutRelation;
using D = SmartLayoutDirectionsType;

struct Expected {
    A first;
    R relation;
    // False stands for a plain size: the second item must then be null, and the rows pair it with
    // notAnAttribute.
    bool toOther;
    A second;
    double multiplier;
    double constant;
    LayoutPriority priority;
};

// Uses EXPECT throughout so that one wrong field doesn't hide the others; the caller's
// SCOPED_TRACE tells which row or index failed.
void expectConstraint(const LayoutConstraintPtr &c, QWidget *subject, QWidget *other, const Expected &e)
{
    EXPECT_EQ(c->firstItem(), subject);
    EXPECT_EQ(c->firstAttribute(), e.first);
    EXPECT_EQ(c->relation(), e.relation);
    EXPECT_EQ(c->secondItem(), e.toOther ? other : nullptr);
    EXPECT_EQ(c->secondAttribute(), e.second);
    EXPECT_EQ(c->multiplier(), e.multiplier);
    EXPECT_EQ(c->constant(), e.constant);
    EXPECT_EQ(c->priority(), e.priority);
}

} // namespace

TEST(LayoutConstraintMaker, eachOperationMakesItsConstraint)
{
    struct Row {
        const char *name;
        std::function<void(LayoutConstraintMaker &, QWidget *)> body;
        Expected expected;
    };
    constexpr LayoutPriority req = layoutPriorityRequired;
    // A number means different things with and without and_: width(40) gives constant 40 and
    // multiplier 1, while and_(o).width(0.5) gives multiplier 0.5 and constant 0. Pins keep the
    // sign of their constant, so before with -8 reads subject.right = other.left - 8, and the
    // caller supplies the minus.
    const Row rows[] = {
        {"width", [](auto &m, auto *) { m.width(40); }, {A::width, R::equal, false, A::notAnAttribute, 1, 40, req}},
        {"minWidth", [](auto &m, auto *) { m.minWidth(40); },
         {A::width, R::greaterThanOrEqual, false, A::notAnAttribute, 1, 40, req}},
        {"maxWidth", [](auto &m, auto *) { m.maxWidth(40); },
         {A::width, R::lessThanOrEqual, false, A::notAnAttribute, 1, 40, req}},
        {"height", [](auto &m, auto *) { m.height(9); }, {A::height, R::equal, false, A::notAnAttribute, 1, 9, req}},
        {"minHeight", [](auto &m, auto *) { m.minHeight(9); },
         {A::height, R::greaterThanOrEqual, false, A::notAnAttribute, 1, 9, req}},
        {"maxHeight then low", [](auto &m, auto *) { m.maxHeight(9).lowPriority(); },
         {A::height, R::lessThanOrEqual, false, A::notAnAttribute, 1, 9, 250}},
        {"width then high", [](auto &m, auto *) { m.width(1).highPriority(); },
         {A::width, R::equal, false, A::notAnAttribute, 1, 1, 750}},
        {"relative width", [](auto &m, auto *o) { m.and_(o).width(0.5); },
         {A::width, R::equal, true, A::width, 0.5, 0, req}},
        {"relative height", [](auto &m, auto *o) { m.and_(o).height(2); },
         {A::height, R::equal, true, A::height, 2, 0, req}},
        {"below", [](auto &m, auto *o) { m.and_(o).pin(D::below, 4); }, {A::top, R::equal, true, A::bottom, 1, 4, req}},
        {"above", [](auto &m, auto *o) { m.and_(o).pin(D::above, -4); }, {A::bottom, R::equal, true, A::top, 1, -4, req}},
        {"before", [](auto &m, auto *o) { m.and_(o).pin(D::before, -8); },
         {A::right, R::equal, true, A::left, 1, -8, req}},
        {"after", [](auto &m, auto *o) { m.and_(o).pin(D::after, 8); }, {A::left, R::equal, true, A::right, 1, 8, req}},
        {"centerY low", [](auto &m, auto *o) { m.and_(o).pin(D::centerY, 0).lowPriority(); },
         {A::centerY, R::equal, true, A::centerY, 1, 0, 250}},
        {"baseline is first baseline", [](auto &m, auto *o) { m.and_(o).pin(D::baseline, 0); },
         {A::firstBaseline, R::equal, true, A::firstBaseline, 1, 0, req}},
        {"lastBaseline fitting", [](auto &m, auto *o) { m.and_(o).pin(D::lastBaseline, 1).fittingSizeCompressionPriority(); },
         {A::lastBaseline, R::equal, true, A::lastBaseline, 1, 1, 50}},
        {"two attributes high", [](auto &m, auto *o) { m.and_(o).pin(A::left, A::centerX, 3).highPriority(); },
         {A::left, R::equal, true, A::centerX, 1, 3, 750}},
    };
    // One set of widgets serves all rows, which works because makeConstraints installs nothing
    // that could carry over to the next row.
    QWidget container;
    auto *subject = new QWidget(&container);
    auto *other = new QWidget(&container);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QList<LayoutConstraintPtr> constraints =
            makeConstraints(subject, [&](LayoutConstraintMaker &maker) { row.body(maker, other); });
        // Stops here on a wrong count, since front() must not be called on an empty list.
        ASSERT_EQ(constraints.size(), 1);
        expectConstraint(constraints.front(), subject, other, row.expected);
        EXPECT_FALSE(constraints.front()->isActive()) << "made, not installed";
    }
}

TEST(LayoutConstraintMaker, directionsTranslateToAttributes)
{
    // The last four directions join two different edges (below joins the subject's top to the
    // other's bottom), so no single attribute can stand for them.
    const std::pair<D, A> rows[] = {{D::top, A::top}, {D::bottom, A::bottom}, {D::left, A::left}, {D::right, A::right},
                                    {D::centerX, A::centerX}, {D::centerY, A::centerY}, {D::baseline, A::firstBaseline},
                                    {D::firstBaseline, A::firstBaseline}, {D::lastBaseline, A::lastBaseline},
                                    {D::below, A::notAnAttribute}, {D::above, A::notAnAttribute},
                                    {D::before, A::notAnAttribute}, {D::after, A::notAnAttribute}};
    for (const auto &[direction, attribute] : rows) {
        SCOPED_TRACE(smartLayoutDirectionName(direction).toStdString());
        EXPECT_EQ(translateSmartLayoutDirectionsToNSLayoutAttribute(direction), attribute);
    }
}

TEST(LayoutConstraintMaker, fillContainerPinsFourEdgesAndPrioritiesTouchOnlyTheLast)
{
    QWidget container;
    auto *subject = new QWidget(&container);
    const QList<LayoutConstraintPtr> constraints = makeConstraints(subject, [](LayoutConstraintMaker &maker) {
        maker.lowPriority(); // nothing to change yet
        // fillContainer makes four constraints in one call, but the priority call after it changes
        // just the newest: right drops to 250 while top, bottom and left stay required.
        maker.fillContainer().lowPriority();
    });
    ASSERT_EQ(constraints.size(), 4);
    const A order[] = {A::top, A::bottom, A::left, A::right};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        expectConstraint(constraints[i], subject, &container,
                         {order[i], R::equal, true, order[i], 1, 0, i == 3 ? 250.0f : layoutPriorityRequired});
    }
}

TEST(LayoutConstraintMaker, installingHelpersChooseTheView)
{
    QWidget container;
    auto *view = new QWidget;
    // The view starts without a parent, so add has to make it a child of the container besides
    // installing the constraints.
    add(&container, view, [](LayoutConstraintMaker &maker) { maker.width(30).height(20); });
    EXPECT_EQ(view->parentWidget(), &container);
    EXPECT_EQ(installedConstraints(&container).size(), 2) << "installed on the container, though about the view";
    EXPECT_TRUE(installedConstraints(view).isEmpty());

    applyConstraints(view, [](LayoutConstraintMaker &maker) { maker.minWidth(10); });
    EXPECT_EQ(installedConstraints(view).size(), 1);

    // The subject is still the view, but here the caller names the target, so the container's
    // count goes from 2 to 3.
    applyTo(makeConstraints(view, [](LayoutConstraintMaker &maker) { maker.maxWidth(99); }), &container);
    EXPECT_EQ(installedConstraints(&container).size(), 3);
    EXPECT_TRUE(installedConstraints(&container).last()->isActive());

    // The width of 30 satisfies both later limits, at least 10 and at most 99, so constraints held
    // by two different views still agree on 30 by 20.
    layoutAt(&container, 200, 100);
    EXPECT_EQ(view->size(), QSize(30, 20));
}

TEST(LayoutConstraintMakerDeathTest, containerNeedsASuperview)
{
    EXPECT_STOPS_WITH(
        {
            QWidget lonely;
            makeConstraints(&lonely, [](LayoutConstraintMaker &maker) { maker.fillContainer(); });
        },
        "LayoutConstraintMaker: the subject view has no superview to relate to");
}
