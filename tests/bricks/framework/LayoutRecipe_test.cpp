/*
 * Checks how the parts of a recipe find their views and how nested parts hand their constraints
 * upwards. A reference resolves to a view or guide through a capture key, a tag or a direct
 * pointer, and a Block makes its own view the container for the directives its closure returns.
 * The constraints of a block are still installed further out, on the parent of the block's view.
 * The remaining tests cover guides as layout participants, the warning for a missing capture, and
 * the messages of fatal misuse.
 */
#include "FrameworkTestSupport.h"

#include "platform/layout/LayoutGuide.h"
#include "support/QtTestHelpers.h"

using namespace varnelle;
using namespace varnelle::test;
using namespace varnelle::LayoutRecipeNamespace;

namespace {

// window ── card ── title, icon; card captured as "container".
struct Card {
    QWidget window;
    ViewCaptures V;
    // Needs the window declared above it, and is itself the parent of the two widgets below, so
    // the order of these members matters.
    QWidget *card = new QWidget(&window);
    QWidget *title = sizedWidget(card, "title", QSizeF(80, 16));
    QWidget *icon = sizedWidget(card, "icon", QSizeF(32, 32));
    Card()
    {
        V.captureView(card, QStringLiteral("container"));
        V.captureView(title, QStringLiteral("title"));
        V.captureView(icon, QStringLiteral("icon"));
    }
};

} // namespace

TEST(LayoutRecipe, blockMakesItsCapturedViewTheContainer)
{
    Card scene;
    const ViewCaptures &V = scene.V;
    const LayoutDirectiveList layout = makeLayoutRecipe([&] {
        return recipe(V["container"].left(20), V["container"].top(30), V["container"].width(200),
                      V["container"].height(100),
                      Block(V["container"], [&] { return recipe(V["title"].top(10), V["title"].left(12)); }));
    });
    varnelle::apply(layout, &scene.window);
    const QList<LayoutConstraintPtr> installed = installedConstraints(&scene.window);
    // Four constraints for the card come first and the two from the block follow, so index 4 below
    // is the title's top pin. ASSERT guards that index.
    ASSERT_EQ(installed.size(), 6) << "the block's constraints go to the captured view's superview";
    EXPECT_EQ(installed[4]->secondItem(), scene.card) << "pinned to the block's view, not to the container given";
    EXPECT_TRUE(installedConstraints(scene.card).isEmpty());

    layoutAt(&scene.window, 400, 300);
    EXPECT_EQ(scene.card->geometry(), QRect(20, 30, 200, 100));
    EXPECT_EQ(scene.title->geometry(), QRect(12, 10, 80, 16));
}

TEST(LayoutRecipe, nestedBlocksTravelUpToTheOuterTarget)
{
    Card scene;
    auto *inner = new QWidget(scene.card);
    auto *dot = sizedWidget(inner, "dot", QSizeF(4, 4));
    scene.V.captureView(inner, QStringLiteral("inner"));
    scene.V.captureView(dot, QStringLiteral("dot"));
    const ViewCaptures &V = scene.V;
    // Counts through a reference, so copies of the block made by recipe add to the same number.
    int calls = 0;
    const Block outer(V["container"], [&] {
        ++calls;
        return recipe(V["inner"].flushLeft(), V["inner"].flushTop(), V["inner"].width(50), V["inner"].height(50),
                      Block(V["inner"], [&] { return recipe(V["dot"].left(5), V["dot"].top(6)); }));
    });
    const QList<LayoutConstraintPtr> constraints = outer.createConstraints(&scene.window);
    EXPECT_EQ(constraints.size(), 6);
    // The inner view's four constraints precede those of the nested block, so index 4 is the dot's
    // top pin, relative to inner.
    EXPECT_EQ(constraints[4]->secondItem(), inner);
    EXPECT_EQ(outer.constraintsTarget(&scene.window), &scene.window);

    varnelle::apply(recipe(outer, V["container"].flushLeft(), V["container"].flushTop()), &scene.window);
    // One call comes from createConstraints and one from apply. Asking for the target in between
    // doesn't run the closure, and no result is cached, so a closure with side effects would
    // repeat them.
    EXPECT_EQ(calls, 2) << "the closure is called anew each time";
    // The dot's constraints pass through both blocks and end on the window, not on the view in
    // whose coordinates they are expressed.
    EXPECT_TRUE(installedConstraints(inner).isEmpty());
    layoutAt(&scene.window, 300, 300);
    EXPECT_EQ(dot->geometry(), QRect(5, 6, 4, 4));

    const Block empty(V["container"], [] { return LayoutDirectiveList(); });
    EXPECT_TRUE(empty.createConstraints(&scene.window).isEmpty());
}

TEST(LayoutRecipe, tagFindsAViewBeforeATaggedGuide)
{
    Card scene;
    LayoutTag tag(QStringLiteral("spot"));
    auto *guide = new LayoutGuide;
    addLayoutGuide(scene.card, guide);
    setTaggedLayoutGuide(scene.card, tag, guide);
    const Tag subject(tag);
    EXPECT_EQ(subject.resolverDebugDescription(), QStringLiteral("LayoutTag(spot)"));
    // No view carries the tag yet, so the lookup falls back to the guide tagged on the card.
    ASSERT_TRUE(subject.resolveItem(scene.card).has_value());
    EXPECT_EQ(subject.resolveItem(scene.card)->guide(), guide);
    EXPECT_FALSE(subject.resolveItem(&scene.window).has_value()) << "guides are looked up on the container only";

    LayoutTagManager::shared().registerView(scene.icon, tag);
    // Registering a view under the same tag hides the guide, although the guide is still tagged.
    EXPECT_EQ(subject.resolveItem(scene.card)->view(), scene.icon);
}

TEST(LayoutRecipe, guidesTakePartLikeViews)
{
    Card scene;
    auto *gap = new LayoutGuide;
    addLayoutGuide(scene.card, gap);
    const ViewCaptures &V = scene.V;
    const Guide guide(gap);
    // A guide's constraints go to the view that owns it, the card, even when the window is given
    // as the container.
    EXPECT_EQ(guide.constraintsTarget(&scene.window), scene.card);
    // Stretches the card over the window first, so that the second recipe has 300 by 100 to
    // divide.
    varnelle::apply(recipe(V["container"].flushLeft(), V["container"].flushTop(), V["container"].flushRight(),
                           V["container"].flushBottom()),
                    &scene.window);
    // title | gap | icon across the card; the guide takes the slack.
    varnelle::apply(recipe(V["title"].flushLeft(), V["title"].flushTop(), guide.after(V["title"], 0),
                           V["icon"].after(guide, 0), V["icon"].flushRight(), V["icon"].flushTop(),
                           guide.flushTop(), guide.height(1)),
                    scene.card);
    layoutAt(&scene.window, 300, 100);
    EXPECT_EQ(scene.title->geometry(), QRect(0, 0, 80, 16));
    // The icon keeps its natural 32 and sits flush right, at 300 - 32 = 268. The title takes the
    // first 80, which leaves 268 - 80 = 188 for the gap.
    EXPECT_EQ(scene.icon->geometry(), QRect(268, 0, 32, 32));
    EXPECT_EQ(gap->frame(), QRectF(80, 0, 188, 1));
}

TEST(LayoutRecipe, missingCaptureWarnsInSixLines)
{
    ViewCaptures V;
    // Must exist before resolveItem runs, or the warning would be logged before anything records
    // it.
    LogCapture log;
    QWidget container;
    EXPECT_FALSE(V["container"].resolveItem(&container).has_value());
    EXPECT_EQ(log.lines(),
              QStringList({"WARNING: ViewCaptureReference.resolveItem() for key 'container' returned NIL",
                           "This usually means:",
                           "  1. The view hasn't been captured yet (did you call .capture(V.container)?)",
                           "  2. The layout recipe is being applied before .build() completes",
                           "  3. You're using a ViewCaptureReference before the directives that create it",
                           "TIP: .capture() uses .buildAndLayout phase so captures happen during .build(), not "
                           ".activate()"}));
    EXPECT_EQ(V["container"].resolverDebugDescription(), QStringLiteral("ViewCapture('container')"));
    // A bare reference asks for no constraint, so a missing capture yields an empty list here and
    // doesn't stop the program.
    EXPECT_TRUE(V["container"].createConstraints(&container).isEmpty());
}

TEST(LayoutRecipeDeathTest, unresolvableSubjectsStopWithTheirMessage)
{
    // The capture is simply missing here, yet the message speaks of a guide: the block reports
    // this whenever it ends up without a view.
    EXPECT_STOPS_WITH(
        {
            ViewCaptures V;
            QWidget container;
            varnelle::apply(recipe(Block(V["container"], [] { return LayoutDirectiveList(); })), &container);
        },
        "Block directive requires a view, not a layout guide: ViewCapture('container')");
    EXPECT_STOPS_WITH(
        {
            QWidget container;
            varnelle::apply(recipe(Tag(LayoutTag(QStringLiteral("ghost"))).flushTop()), &container);
        },
        "could not resolve item: LayoutTag(ghost)");
    // subjectItem is the strict form: where resolveItem returns an empty result for an unknown
    // key, this one stops the program.
    EXPECT_STOPS_WITH(
        {
            ViewCaptures V;
            QWidget container;
            V["nothing"].subjectItem(&container);
        },
        "could not resolve item: ViewCapture('nothing')");
    // The guide was never added to a view, so it has no owner to hold constraints.
    EXPECT_STOPS_WITH(
        {
            LayoutGuide orphan;
            Guide(&orphan).constraintsTarget(nullptr);
        },
        "LayoutItem has no owning view for constraint installation");
}
