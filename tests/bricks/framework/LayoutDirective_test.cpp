/*
 * Checks the recipe directives from single constraint to finished layout. A directive starts from
 * a captured view, a tag or a plain view, createConstraints turns it into constraints relative to
 * a given container, and constraintsTarget names the view that will hold them; apply performs both
 * steps for a whole recipe. The tests first compare the raw constraints, then run layouts whose
 * positions show how priorities 750 and 250 and the views' natural sizes settle conflicts. Most
 * build a fresh Scene, because applied constraints and captures stay with its views.
 */
#include "FrameworkTestSupport.h"

using namespace varnelle;
using namespace varnelle::test;
using namespace varnelle::LayoutRecipeNamespace;

namespace {

using A = LayoutAttribute;
using R = LayoutRelation;

// A panel with two captured subviews, a and b, and a nested view c inside a.
struct Scene {
    // The panel must stay the first member: members are initialised in order, and a and b take its
    // address as their parent. For the same reason a comes before c. The panel also owns the raw
    // pointers, so nothing here deletes them.
    QWidget panel;
    ViewCaptures V;
    QWidget *a = sizedWidget(&panel, "a", QSizeF(40, 20));
    QWidget *b = sizedWidget(&panel, "b", QSizeF(30, 10));
    QWidget *c = sizedWidget(a, "c", QSizeF(10, 10));
    Scene()
    {
        V.captureView(a, QStringLiteral("a"));
        V.captureView(b, QStringLiteral("b"));
        V.captureView(c, QStringLiteral("c"));
    }
};

} // namespace

TEST(LayoutDirective, constructorsMakeTheirConstraint)
{
    struct Row {
        const char *name;
        // Takes the captures as an argument because the scene is built anew for each row. The
        // lambdas return clone(), so the result doesn't refer to the temporary directive that the
        // call chain leaves behind.
        std::function<LayoutDirectivePtr(const ViewCaptures &)> directive;
        A first;
        bool toContainer; // else to b, or to nothing for sizes
        // Takes precedence over toContainer when the expected second item is chosen, and is set
        // for the size rows.
        bool toNothing;
        A second;
        double constant;
        LayoutPriority priority;
    };
    // Directives default to priority 750, not to required as the constraint maker does. The gaps
    // of before and above are written as positive distances and negated inside: before(b, 8)
    // becomes a.right = b.left - 8. In contrast right(-8) and bottom(8) reach the constraint with
    // the sign they were given.
    const Row rows[] = {
        {"left", [](auto &V) { return V["a"].left(12).clone(); }, A::left, true, false, A::left, 12, 750},
        {"right keeps its sign", [](auto &V) { return V["a"].right(-8).clone(); }, A::right, true, false, A::right, -8, 750},
        {"top", [](auto &V) { return V["a"].top(3).clone(); }, A::top, true, false, A::top, 3, 750},
        {"bottom keeps its sign", [](auto &V) { return V["a"].bottom(8).clone(); }, A::bottom, true, false, A::bottom, 8, 750},
        {"flushLeft", [](auto &V) { return V["a"].flushLeft().clone(); }, A::left, true, false, A::left, 0, 750},
        {"flushRight", [](auto &V) { return V["a"].flushRight().clone(); }, A::right, true, false, A::right, 0, 750},
        {"flushTop", [](auto &V) { return V["a"].flushTop().clone(); }, A::top, true, false, A::top, 0, 750},
        {"flushBottom low", [](auto &V) { return V["a"].flushBottom().lowPriority().clone(); }, A::bottom, true, false, A::bottom, 0, 250},
        {"width", [](auto &V) { return V["a"].width(50).clone(); }, A::width, false, true, A::notAnAttribute, 50, 750},
        {"height", [](auto &V) { return V["a"].height(5).clone(); }, A::height, false, true, A::notAnAttribute, 5, 750},
        {"same left", [](auto &V) { return V["a"].sameLeft(V["b"], 2).clone(); }, A::left, false, false, A::left, 2, 750},
        {"same top", [](auto &V) { return V["a"].sameTop(V["b"]).clone(); }, A::top, false, false, A::top, 0, 750},
        {"same centerY", [](auto &V) { return V["a"].sameCenterY(V["b"]).clone(); }, A::centerY, false, false, A::centerY, 0, 750},
        {"below", [](auto &V) { return V["a"].below(V["b"], 4).clone(); }, A::top, false, false, A::bottom, 4, 750},
        {"after", [](auto &V) { return V["a"].after(V["b"], 8).clone(); }, A::left, false, false, A::right, 8, 750},
        {"before negates", [](auto &V) { return V["a"].before(V["b"], 8).clone(); }, A::right, false, false, A::left, -8, 750},
        {"above negates", [](auto &V) { return V["a"].above(V["b"], 6).clone(); }, A::bottom, false, false, A::top, -6, 750},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Scene scene;
        const LayoutDirectivePtr directive = row.directive(scene.V);
        const QList<LayoutConstraintPtr> constraints = directive->createConstraints(&scene.panel);
        ASSERT_EQ(constraints.size(), 1);
        const LayoutConstraintPtr &c = constraints.front();
        EXPECT_EQ(c->firstItem(), scene.a);
        EXPECT_EQ(c->firstAttribute(), row.first);
        EXPECT_EQ(c->relation(), R::equal);
        EXPECT_EQ(c->secondItem(), row.toNothing ? nullptr : row.toContainer ? static_cast<QObject *>(&scene.panel)
                                                                              : scene.b);
        EXPECT_EQ(c->secondAttribute(), row.second);
        EXPECT_EQ(c->multiplier(), 1.0);
        EXPECT_EQ(c->constant(), row.constant);
        EXPECT_EQ(c->priority(), row.priority);
        // Captured views carry no tag, and a name is given just to relationships described by
        // tags.
        EXPECT_TRUE(c->identifier().isEmpty());
        EXPECT_EQ(directive->constraintsTarget(&scene.panel), &scene.panel);
        EXPECT_EQ(directive->subjectItem(&scene.panel).view(), scene.a);
    }
}

TEST(LayoutDirective, appliedRecipePlacesTheViews)
{
    Scene scene;
    varnelle::apply(makeLayoutRecipe([&] {
                        const ViewCaptures &V = scene.V;
                        return recipe(V["a"].left(10), V["a"].top(10), V["a"].width(100), V["b"].after(V["a"], 8),
                                      V["b"].sameTop(V["a"], 5), V["b"].right(-10),
                                      Block(V["a"], [&] { return recipe(V["c"].left(2), V["c"].top(3)); }));
                    }),
                    &scene.panel);
    layoutAt(&scene.panel, 300, 100);
    EXPECT_EQ(scene.a->geometry(), QRect(10, 10, 100, 20));
    // b starts at 10 + 100 + 8 = 118 and ends at 300 - 10 = 290, which makes it 172 wide although
    // its natural width is 30. Its top is a's 10 plus 5.
    EXPECT_EQ(scene.b->geometry(), QRect(118, 15, 172, 10)) << "750 pins beat the 250 hugging";
    EXPECT_EQ(scene.c->geometry(), QRect(2, 3, 10, 10)) << "inside a, in a's coordinates";
    EXPECT_TRUE(installedConstraints(scene.a).isEmpty()) << "a block's constraints go to its view's superview";
    // Six constraints from the outer recipe and two from the block, all on the panel.
    EXPECT_EQ(installedConstraints(&scene.panel).size(), 8);
}

TEST(LayoutDirective, conflicting750And250GiveWayByPriority)
{
    Scene scene;
    const ViewCaptures &V = scene.V;
    // a wants 10 from the left at 750 and 50 from the left at 250; b's width of 200 (750) against the
    // container's right edge at 250.
    varnelle::apply(recipe(V["a"].left(10), V["a"].left(50).lowPriority(), V["a"].top(0), V["b"].after(V["a"], 0),
                           V["b"].width(200), V["b"].right(0).lowPriority(), V["b"].top(0)),
                    &scene.panel);
    layoutAt(&scene.panel, 150, 50);
    // The two left pins can't both hold, so the one at 750 wins and 50 is given up.
    EXPECT_EQ(scene.a->x(), 10);
    // b starts at a's right edge, 10 + 40 = 50. Its width of 200 outranks the right pin at 250, so
    // it runs to 250, well past the panel's 150.
    EXPECT_EQ(scene.b->geometry(), QRect(50, 0, 200, 10));
}

TEST(LayoutDirective, relationshipsBetweenTagsAreNamed)
{
    Scene scene;
    LayoutTag title(QStringLiteral("title"));
    LayoutTag icon(QStringLiteral("icon"));
    LayoutTagManager::shared().registerView(scene.a, title);
    LayoutTagManager::shared().registerView(scene.b, icon);
    // Takes the last constraint of the list because those of nested directives come before the
    // relationship's own.
    const auto last = [&](const LayoutDirective &directive) {
        return directive.createConstraints(&scene.panel).last()->identifier();
    };
    // The name is built from the subject's attribute, not from the method called: after ties the
    // left edge, hence "left". A relationship with the container leaves the brackets empty.
    EXPECT_EQ(last(Tag(title).after(Tag(icon), 4)), QStringLiteral("title.left(icon)"));
    EXPECT_EQ(last(Tag(title).top(4)), QStringLiteral("title.top()"));
    EXPECT_EQ(last(Tag(title).below(scene.V["b"], 4)), QString()) << "a tag and a capture: no name";
}

TEST(LayoutDirective, targetsAreCommonParentOrContainer)
{
    Scene scene;
    const ViewCaptures &V = scene.V;
    EXPECT_EQ(V["a"].below(V["b"], 4).constraintsTarget(&scene.panel), &scene.panel);
    // c lies in a while b lies in the panel. Their nearest common ancestor is the panel, yet the
    // result is the container passed in, so the caller has to pass one that can hold both.
    EXPECT_EQ(V["c"].below(V["b"], 4).constraintsTarget(scene.a), scene.a) << "different parents: the container";
    auto *d = sizedWidget(scene.a, "d", QSizeF(5, 5));
    scene.V.captureView(d, QStringLiteral("d"));
    // Here the shared parent a wins over the panel that was passed. V refers to the scene's
    // captures, so it sees d although d was captured later.
    EXPECT_EQ(V["c"].below(V["d"], 4).constraintsTarget(&scene.panel), scene.a) << "siblings: their parent";
}

TEST(LayoutDirective, nestedDirectivesContributeTheirConstraintsFirst)
{
    Scene scene;
    const ViewCaptures &V = scene.V;
    // The subject is itself a directive with a constraint of its own, a.left = 1 from the
    // container. It must come out ahead of the outer a.top = b.top + 2; the bare reference to b
    // adds none.
    const RelationshipLayoutDirective outer(std::make_shared<RelationshipWithContainer>(V["a"].left(1)),
                                            V["b"].clone(), 2, SmartLayoutDirectionsType::top,
                                            SmartLayoutDirectionsType::top);
    const QList<LayoutConstraintPtr> constraints = outer.createConstraints(&scene.panel);
    ASSERT_EQ(constraints.size(), 2);
    EXPECT_EQ(constraints[0]->firstAttribute(), A::left);
    EXPECT_EQ(constraints[1]->firstAttribute(), A::top);

    const SubjectFirstLayoutDirectiveList list({V["a"].width(1).clone(), V["b"].height(2).clone()});
    EXPECT_EQ(list.createConstraints(&scene.panel).size(), 2);
    // The whole list speaks for the subject of its first entry, so the order of the entries
    // matters.
    EXPECT_EQ(list.subjectItem(&scene.panel).view(), scene.a);

    EXPECT_TRUE(recipe().empty());
    QWidget empty;
    varnelle::apply(recipe(), &empty);
    EXPECT_TRUE(installedConstraints(&empty).isEmpty());
}

TEST(LayoutDirective, relativeValueHonoursItsRelationAndStaysRequired)
{
    const std::pair<R, int> rows[] = {{R::equal, 30}, {R::greaterThanOrEqual, 40}, {R::lessThanOrEqual, 30}};
    for (const auto &[relation, expectedWidth] : rows) {
        SCOPED_TRACE(int(relation));
        Scene scene;
        const ViewCaptures &V = scene.V;
        // The width of 999 is a marker: the directive uses its first argument just to find the
        // view a, so no constraint with 999 may appear or the layout below would fail.
        const RelativeValueLayoutDirective directive(V["a"].width(999).clone(), V["b"].clone(), A::width, relation);
        const QList<LayoutConstraintPtr> constraints = directive.createConstraints(&scene.panel);
        ASSERT_EQ(constraints.size(), 1) << "the subject's own constraints are not included";
        EXPECT_EQ(constraints[0]->relation(), relation);
        EXPECT_EQ(constraints[0]->priority(), layoutPriorityRequired);
        EXPECT_EQ(constraints[0]->secondItem(), scene.b);
        // a's natural width is 40 (compression 750), b's 30: the relation decides.
        varnelle::apply(recipe(directive, V["a"].flushLeft(), V["b"].flushTop()), &scene.panel);
        setContentHuggingPriority(scene.a, 750, Qt::Horizontal);
        // Required hugging keeps b from growing past 30. Otherwise b could widen to 40 to suit a,
        // and the equal row would no longer give 30. a's own hugging of 750 keeps it at its
        // natural 40 when the relation merely asks for at least 30.
        setContentHuggingPriority(scene.b, layoutPriorityRequired, Qt::Horizontal);
        layoutAt(&scene.panel, 300, 100);
        EXPECT_EQ(scene.a->width(), expectedWidth);
    }
}

TEST(LayoutDirective, baselineRelatesFirstBaselines)
{
    Scene scene;
    const RelationshipLayoutDirective directive(scene.V["a"].clone(), scene.V["b"].clone(), 0,
                                                SmartLayoutDirectionsType::baseline,
                                                SmartLayoutDirectionsType::baseline);
    // Bare references to a and b add no constraints, so the first one is the relationship's own.
    const LayoutConstraintPtr c = directive.createConstraints(&scene.panel).front();
    EXPECT_EQ(c->firstAttribute(), A::firstBaseline);
    EXPECT_EQ(c->secondAttribute(), A::firstBaseline);
}

TEST(LayoutDirectiveDeathTest, misuseStopsWithItsMessage)
{
    // below joins two different edges and has no single attribute, so it can't describe an edge
    // pinned to a container.
    EXPECT_STOPS_WITH(
        {
            Scene scene;
            RelationshipWithContainer(scene.V["a"].clone(), 0, SmartLayoutDirectionsType::below,
                                      SmartLayoutDirectionsType::top)
                .createConstraints(&scene.panel);
        },
        "not supported");
    // Constraints go to the subject's parent, which the orphan lacks; the container given to apply
    // doesn't replace it.
    EXPECT_STOPS_WITH(
        {
            QWidget orphan;
            QWidget container;
            varnelle::apply(recipe(View(&orphan).flushLeft()), &container);
        },
        "LayoutItem has no owning view for constraint installation");
    // An empty list has no first entry to take a subject from.
    EXPECT_STOPS_WITH(SubjectFirstLayoutDirectiveList({}).subjectItem(nullptr), "SubjectFirstLayoutDirectiveList");
}
