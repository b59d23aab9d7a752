/*
 * Checks how nested lists of directives turn into a tree of Qt widgets held by an assembly. A test
 * composes directives from lambdas, passes them to build() and inspects the views, tags, captures
 * and bindings that result. Conditions are evaluated during the build, whereas bindings start with
 * activate() and stop with unbind(), and deferred code blocks wait for prepare(), activate() or
 * finalize(). The death tests at the end cover trees that cannot be built and lookups that fail.
 */
#include "FrameworkTestSupport.h"

#include <QScrollArea>

using namespace varnelle;
using namespace varnelle::test;
using namespace varnelle::BuildDirectivesNamespace;

class BuildDirectiveTest : public ::testing::Test {
protected:
    // The journal is not part of the fixture, so entries left by an earlier test in the same
    // process would break the exact comparisons below.
    void SetUp() override { bindingJournal().clear(); }
};

TEST_F(BuildDirectiveTest, buildsNestedViewsAndKeepsTopLevelViewsUnattached)
{
    auto assembly = build(makeBuildDirectives([] {
        return directives(Text(QStringLiteral("alone")),
                          Box([] { return directives(Text(QStringLiteral("a")), Box([] {
                                                         return directives(Text(QStringLiteral("b")));
                                                     })); }));
    }));
    const QList<QWidget *> views = assembly->views();
    // The assertion is fatal because the lines below index views[0] and views[1]. The count is two
    // since "a", the inner box and "b" hang below the second view.
    ASSERT_EQ(views.size(), 2);
    EXPECT_EQ(views[0]->parentWidget(), nullptr);
    EXPECT_EQ(static_cast<QLabel *>(views[0])->text(), QStringLiteral("alone"));
    EXPECT_EQ(assembly->first(), views[0]);

    // Restricting the search to direct children makes two the right count; a recursive search
    // would also return "b" from the inner box and give three.
    const QList<QWidget *> children = views[1]->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(children.size(), 2);
    EXPECT_EQ(static_cast<QLabel *>(children[0])->text(), QStringLiteral("a"));
    ASSERT_EQ(children[1]->findChildren<QLabel *>().size(), 1);
    EXPECT_EQ(children[1]->findChildren<QLabel *>().front()->text(), QStringLiteral("b"));
}

TEST_F(BuildDirectiveTest, conditionalContainerBuildsItsChildrenIntoItsParent)
{
    for (bool condition : {true, false}) {
        SCOPED_TRACE(condition);
        int asked = 0;
        const BuildDirectiveList list = directives(Box([&] {
            return directives(Text(QStringLiteral("first")), If([&] { ++asked; return condition; }, [] {
                                  return directives(Text(QStringLiteral("maybe")), Text(QStringLiteral("also")));
                              }));
        }));
        EXPECT_EQ(asked, 0) << "the condition is asked when the tree is built";
        auto assembly = build(list);
        EXPECT_EQ(asked, 1);
        QStringList texts;
        // Looking at direct children shows that the conditional adds no wrapper: with a view of
        // its own, "maybe" and "also" would sit one level deeper and be absent here.
        for (QLabel *label : assembly->first()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
            texts << label->text();
        EXPECT_EQ(texts, condition ? QStringList({"first", "maybe", "also"}) : QStringList({"first"}));
    }

    // At top level it has no view of its own and adds none.
    auto empty = build(directives(If(false, [] { return directives(Text(QStringLiteral("x"))); })));
    EXPECT_TRUE(empty->views().isEmpty());
}

TEST_F(BuildDirectiveTest, tagsNameTheViewAndKeyTheBinding)
{
    LayoutTag first(QStringLiteral("first"));
    LayoutTag second(QStringLiteral("second"));
    auto assembly = build(directives(Box([&] {
        return directives(Text(QStringLiteral("t"), QStringLiteral("bound"), {first, second}),
                          Text(QStringLiteral("u"), QString(), {LayoutTag(QStringLiteral("unbound"))}));
    })));
    QWidget *tagged = (*assembly)[first];
    EXPECT_EQ(tagged->objectName(), QStringLiteral("second")) << "the last tag names the view";
    EXPECT_EQ((*assembly)[second], tagged);
    // Naming and keying use opposite ends of the tag list: "second" became the object name, but
    // the binding is filed under "first". Both tags still find the view.
    ASSERT_TRUE(assembly->bindingsByTag().contains(first));
    EXPECT_FALSE(assembly->bindingsByTag().contains(second));
    EXPECT_FALSE(assembly->bindingsByTag().contains(LayoutTag(QStringLiteral("unbound"))));
    EXPECT_EQ(assembly->bindingsByTag().value(first), assembly->bindingForView(tagged));
    ASSERT_EQ(assembly->bindingsByView().size(), 1u) << "views without a binding have no entry";

    auto *label = assembly->proxy<QLabel>(first, [](QLabel *view) { view->setText(QStringLiteral("changed")); });
    EXPECT_EQ(label->text(), QStringLiteral("changed"));
}

TEST_F(BuildDirectiveTest, decoratorsRunInChainingOrderAtTheirPhase)
{
    QStringList events;
    // The returned block logs its name, plus "+assembly" when it gets a non-null assembly. The
    // name is copied as a bare pointer, which stays valid because string literals are passed;
    // events is held by reference and must still exist when the later phases run.
    const auto record = [&events](const char *name) {
        return [&events, name](SmallLabel *, std::shared_ptr<RecordingBinding>, Assembly *assembly) {
            events << QString::fromLatin1(name) + (assembly ? QStringLiteral("+assembly") : QString());
        };
    };
    auto assembly = build(directives(
        Text(QStringLiteral("t"), QStringLiteral("b"))
            .style([&events](SmallLabel *) { events << QStringLiteral("style"); })
            .code(record("build"))
            .code(CodeExecutionPhase::prepare, record("prepare"))
            .code(CodeExecutionPhase::activate, record("activate"))
            .code(CodeExecutionPhase::finalize, record("finalize"))
            .code(CodeExecutionPhase::prepare, record("prepare2"))));
    // "build" has no suffix because a block that runs during the build gets a null assembly, so
    // such a block must not dereference that argument.
    EXPECT_EQ(events, QStringList({"style", "build"}));
    // Deferred blocks are the ones stored: two for prepare and one each for activate and finalize.
    // The block that already ran is not counted.
    EXPECT_EQ(assembly->codeBlocks().size(), 4u);

    assembly->prepare();
    EXPECT_EQ(events, QStringList({"style", "build", "prepare+assembly", "prepare2+assembly"}));
    EXPECT_TRUE(bindingJournal().isEmpty()) << "prepare starts no binding";

    assembly->activate();
    EXPECT_EQ(events.mid(4), QStringList({"activate+assembly"}));
    assembly->finalize();
    EXPECT_EQ(events.mid(5), QStringList({"finalize+assembly"}));
    // Called backwards after the last phase, the three methods neither repeat their blocks nor
    // move currentPhase() back from finalize.
    assembly->finalize();
    assembly->activate();
    assembly->prepare();
    EXPECT_EQ(events.size(), 6) << "every phase runs once";
    EXPECT_EQ(assembly->currentPhase(), CodeExecutionPhase::finalize);
}

TEST_F(BuildDirectiveTest, activationBindsOnceInBuildOrder)
{
    // Build order puts a parent before its children and siblings in list order: outer, one, inner
    // with its child three, then four. The "-" label has no binding and leaves no entry.
    auto assembly = build(directives(Box(
        [] {
            return directives(Text(QStringLiteral("1"), QStringLiteral("one")), Text(QStringLiteral("-")),
                              Box([] { return directives(Text(QStringLiteral("3"), QStringLiteral("three"))); },
                                  QStringLiteral("inner")),
                              Text(QStringLiteral("4"), QStringLiteral("four")));
        },
        QStringLiteral("outer"))));
    const QStringList expected{"activate:outer", "activate:one", "activate:inner", "activate:three", "activate:four"};

    assembly->activate();
    EXPECT_EQ(bindingJournal(), expected);
    EXPECT_EQ(assembly->unbindables().size(), 5u);
    assembly->activate();
    EXPECT_EQ(bindingJournal(), expected) << "a second activation binds nothing twice";
    EXPECT_EQ(assembly->unbindables().size(), 5u);

    bindingJournal().clear();
    // Bindings stop in the order they started, parent first, not in reverse.
    assembly->unbind();
    EXPECT_EQ(bindingJournal(),
              QStringList({"unbind:outer", "unbind:one", "unbind:inner", "unbind:three", "unbind:four"}));
    assembly->unbind();
    EXPECT_EQ(bindingJournal().size(), 5) << "each binding is stopped once";

    // unbind() must also reset the guard that made the second activate() above do nothing, or no
    // entries would appear here.
    bindingJournal().clear();
    assembly->activate();
    EXPECT_EQ(bindingJournal(), expected) << "after unbinding, activation binds again";
}

TEST_F(BuildDirectiveTest, codeBlocksReceiveOnlyBindingsOfTheirType)
{
    // The shared pointer copied out of the block keeps the binding alive after the assembly, a
    // temporary here, is destroyed.
    std::shared_ptr<RecordingBinding> matching;
    bool otherCalled = false;
    std::shared_ptr<OtherBinding> other;
    // The directive declares OtherBinding as its binding type, yet buildLeaf() returns a
    // RecordingBinding. That mismatch is the case under test.
    struct OtherText : LeafDirective<OtherText, SmallLabel, OtherBinding> {
        std::pair<BindingPtr, QWidget *> buildLeaf() const override
        {
            return {std::make_shared<RecordingBinding>(QStringLiteral("r")), new SmallLabel};
        }
    };
    build(directives(
        Text(QStringLiteral("t"), QStringLiteral("b"))
            .code([&](SmallLabel *, std::shared_ptr<RecordingBinding> binding, Assembly *) { matching = binding; }),
        OtherText().code([&](SmallLabel *, std::shared_ptr<OtherBinding> binding, Assembly *) {
            otherCalled = true;
            other = binding;
        })));
    ASSERT_TRUE(matching);
    EXPECT_EQ(matching->name, QStringLiteral("b"));
    // A null pointer alone could also mean that the block never ran, hence the flag. On a type
    // mismatch the block still runs and receives null, which code blocks must expect.
    EXPECT_TRUE(otherCalled);
    EXPECT_FALSE(other);
}

TEST_F(BuildDirectiveTest, smallSwitchesBrickControlsWhileBuilding)
{
    // The second label coming out regular shows that small() on one directive does not carry over
    // to its next sibling.
    auto assembly = build(directives(Text(QStringLiteral("s")).small(), Text(QStringLiteral("r"))));
    EXPECT_EQ(static_cast<SmallLabel *>(assembly->views()[0])->size, QStringLiteral("small"));
    EXPECT_EQ(static_cast<SmallLabel *>(assembly->views()[1])->size, QStringLiteral("regular"));
}

TEST_F(BuildDirectiveTest, capturesNameTheViewAfterItsTags)
{
    ViewCaptures V;
    LayoutTag tag(QStringLiteral("tag"));
    // Both labels share the tag and the capture name, which sets up two contests: capture against
    // tag for the object name, and second label against first for the capture.
    auto assembly = build(directives(Box([&] {
        return directives(Text(QStringLiteral("old"), QString(), {tag}).capture(V["title"]),
                          Text(QStringLiteral("new"), QString(), {tag}).capture(V["title"]));
    })));
    auto *view = qobject_cast<QLabel *>(V.getView(QStringLiteral("title")));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->text(), QStringLiteral("new")) << "the later capture wins";
    EXPECT_EQ(view->objectName(), QStringLiteral("title"));
    EXPECT_EQ(accessibilityIdentifier(view), QStringLiteral("title"));
    EXPECT_EQ(view->accessibleName(), QStringLiteral("title"));
}

TEST_F(BuildDirectiveTest, scrollViewTakesAClipViewAndItsDocument)
{
    // The nesting decides the roles: the clip view becomes the viewport of the scroll area, and
    // the box inside it becomes the scrolled document that widget() returns.
    auto assembly = build(directives(ScrollView([] {
        return directives(ClipView([] {
            return directives(Box([] { return directives(Text(QStringLiteral("content"))); }),
                              Text(QStringLiteral("leaf in clip")));
        }));
    })));
    auto *scroll = qobject_cast<QScrollArea *>(assembly->first());
    ASSERT_TRUE(scroll);
    auto *clip = dynamic_cast<FlippedClipView *>(scroll->viewport());
    ASSERT_TRUE(clip);
    QWidget *document = scroll->widget();
    ASSERT_TRUE(document);
    EXPECT_EQ(document->findChild<QLabel *>()->text(), QStringLiteral("content"));
    EXPECT_FALSE(translatesAutoresizingMaskIntoConstraints(scroll));
    EXPECT_FALSE(translatesAutoresizingMaskIntoConstraints(clip));
    EXPECT_EQ(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(scroll->frameShape(), QFrame::NoFrame);

    // Each constraint must tie equal attributes of the two items without an offset, so a list of
    // attribute names is enough to compare. The checks are EXPECT because a fatal ASSERT cannot be
    // used in a lambda that returns a value.
    const auto attributes = [](const QList<LayoutConstraintPtr> &constraints, QObject *first, QObject *second) {
        QStringList result;
        for (const LayoutConstraintPtr &c : constraints) {
            EXPECT_EQ(c->firstItem(), first);
            EXPECT_EQ(c->secondItem(), second);
            EXPECT_EQ(c->firstAttribute(), c->secondAttribute());
            EXPECT_EQ(c->constant(), 0.0);
            result << layoutAttributeName(c->firstAttribute());
        }
        return result;
    };
    EXPECT_EQ(attributes(installedConstraints(scroll), scroll, clip), QStringList({"left", "right", "top", "bottom"}));
    // The document has no bottom pin to the clip view, which leaves its height to its content and
    // lets it outgrow the visible area.
    EXPECT_EQ(attributes(installedConstraints(clip), clip, document), QStringList({"left", "right", "top"}));

    // A leaf child of a clip view is simply a subview.
    auto *leaf = clip->findChild<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    // The search stays with direct children because the "content" label also lies below the clip
    // view, inside the document.
    ASSERT_TRUE(leaf);
    EXPECT_EQ(leaf->text(), QStringLiteral("leaf in clip"));
}

TEST_F(BuildDirectiveTest, scrolledDocumentTakesTheWidthOfTheScrollView)
{
    ViewCaptures V;
    auto assembly = build(directives(ScrollView([&] {
        return directives(ClipView([&] {
            return directives(Box([&] { return directives(Text(QStringLiteral("row")).capture(V["row"])); })
                                  .capture(V["document"]));
        }));
    })));
    QWidget panel;
    new ConstraintLayout(&panel);
    QWidget *scroll = assembly->first();
    scroll->setParent(&panel);
    // The flush rules make the scroll view fill the panel. Inside the block the row has a fixed
    // height of 500 and is pinned to the document's top and bottom, so it alone decides how tall
    // the document is.
    varnelle::apply(recipe(LayoutRecipeNamespace::View(scroll).flushLeft(), LayoutRecipeNamespace::View(scroll).flushRight(),
                 LayoutRecipeNamespace::View(scroll).flushTop(), LayoutRecipeNamespace::View(scroll).flushBottom(),
                 LayoutRecipeNamespace::Block(V["document"], [&] {
                     return recipe(V["row"].top(0), V["row"].left(0), V["row"].height(500), V["row"].bottom(0));
                 })),
          &panel);
    layoutAt(&panel, 300, 200);
    QWidget *document = V.getView(QStringLiteral("document"));
    EXPECT_EQ(scroll->geometry(), QRect(0, 0, 300, 200));
    // The left and right pins carry the width of 300 from the scroll view through the clip view to
    // the document, with nothing taken off for a scroll bar. The height of 500 exceeds the visible
    // 200.
    EXPECT_EQ(document->size(), QSize(300, 500)) << "as wide as the scroll view, as tall as its content";
}

TEST_F(BuildDirectiveTest, subscriptFindsTopLevelAndNestedViews)
{
    LayoutTag top(QStringLiteral("top"));
    LayoutTag deep(QStringLiteral("deep"));
    // The second label lies two boxes deep, so finding it needs a search below the top-level
    // views.
    auto assembly = build(directives(
        Text(QStringLiteral("t"), QString(), {top}),
        Box([&] { return directives(Box([&] { return directives(Text(QStringLiteral("d"), QString(), {deep})); })); })));
    EXPECT_EQ(qobject_cast<QLabel *>((*assembly)[top])->text(), QStringLiteral("t"));
    EXPECT_EQ(qobject_cast<QLabel *>((*assembly)[deep])->text(), QStringLiteral("d"));
    // An equal tag (same description) finds a top-level view, which is compared by equality.
    EXPECT_EQ((*assembly)[LayoutTag(QStringLiteral("top"))], (*assembly)[top]);
}

TEST(BuildDirectiveDeathTest, misuseStopsWithItsMessage)
{
    EXPECT_STOPS_WITH(build(directives(Neither())),
                      "cannot build view because directive is neither leaf nor container creating");
    EXPECT_STOPS_WITH(build(directives(ScrollView([] { return directives(Box([] { return BuildDirectiveList(); })); }))),
                      "ScrollView Directive needs to have ClipView Directive as first child");
    EXPECT_STOPS_WITH(build(directives(Box([] {
                          return directives(ClipView([] { return directives(Box([] { return BuildDirectiveList(); })); }));
                      }))),
                      "clip view is not inside of scroll view! ");
    // A true condition at top level has children but no parent view to receive them. A false one
    // builds without trouble, as an earlier test shows, because there is nothing to place.
    EXPECT_STOPS_WITH(build(directives(If(true, [] { return directives(Text(QStringLiteral("x"))); }))),
                      "[BuildDirective].buildNode child views have no parent!");
    EXPECT_STOPS_WITH(
        {
            auto assembly = build(directives(Text(QStringLiteral("x"))));
            (*assembly)[LayoutTag(QStringLiteral("missing"))];
        },
        "assembly subscript can't find tag: missing");
    // The tag does find a view, but that view is a label. Asking proxy for a QScrollArea must stop
    // the program instead of passing the callback a wrongly typed pointer.
    EXPECT_STOPS_WITH(
        {
            LayoutTag tag(QStringLiteral("label"));
            auto assembly = build(directives(Text(QStringLiteral("x"), QString(), {tag})));
            assembly->proxy<QScrollArea>(tag, [](QScrollArea *) {});
        },
        "");
    // The build itself succeeds and gives an assembly without views, so first() has nothing to
    // return. Callers with conditional top-level directives must check views() beforehand.
    EXPECT_STOPS_WITH(build(directives(If(false, [] { return BuildDirectiveList(); })))->first(), "Index out of range");
}
