/*
 * Checks how a fragment stack gives room to its fragments, and how fragments are hidden by
 * settings keys, by observed variables or by direct calls. The layout tests build a real window
 * and must run a layout pass before they read a geometry. The settings tests write to the shared
 * defaults storage and then run the event loop until the fragment reacts, since the change may
 * arrive after the store call returns. Their keys are random, so a value left by one test cannot
 * decide another.
 */
#include "WallsTestSupport.h"

#include "bricks/variables/StraightVariable.h"
#include "bricks/walls/ContainerDirectives.h"
#include "bricks/walls/FragmentStackView.h"
#include "platform/defaults/UserDefaults.h"
#include "shell/defaults/StandardUserDefaultsStorage.h"
#include "support/QtTestHelpers.h"
#include "support/TestSupport.h"

#include <QUuid>

using namespace varnelle;
using namespace varnelle::test;
namespace B = varnelle::BuildDirectivesNamespace;

namespace {

// A vertical stack filling the window's wall, holding fragments of the given heights.
struct Stack {
    Window window;
    FragmentStackView *stack = new FragmentStackView;
    QList<FragmentWall *> fragments;

    explicit Stack(const QList<int> &heights)
    {
        stack->setOrientation(Qt::Vertical);
        stack->hugContent();
        // Top, left and right are pinned but the bottom is left free. The stack's height then
        // follows from its fragments, which is what the height checks measure; pinning the bottom
        // too would stretch it to the window.
        window.wall->factory().internalAddBrick(stack, [](LayoutConstraintMaker &maker) {
            maker.container()
                .pin(SmartLayoutDirectionsType::top, 0)
                .pin(SmartLayoutDirectionsType::left, 0)
                .pin(SmartLayoutDirectionsType::right, 0);
        });
        for (int height : heights)
            fragments.append(fragment(height));
    }
    // The height is fixed by a constraint with no second item. With add false the fragment has no
    // parent, so the caller has to place it or delete it.
    FragmentWall *fragment(int height, bool add = true)
    {
        auto *wall = new FragmentWall;
        addConstraint(wall, LayoutConstraint::constraintWithItem(wall, LayoutAttribute::height, LayoutRelation::equal,
                                                                 nullptr, LayoutAttribute::notAnAttribute, 1, height));
        if (add)
            stack->addFragment(wall);
        return wall;
    }
    // Lays the window out first, so the positions reflect the latest hide or show. A hidden
    // fragment is reported as -1, which keeps it apart from a visible one at y 0 and keeps the
    // result's indexes equal to those in fragments.
    QList<int> tops()
    {
        window.layoutAt(200, 400);
        QList<int> result;
        for (FragmentWall *f : fragments)
            result.append(f->isHidden() ? -1 : f->geometry().y());
        return result;
    }
};

// The Id128 form is 32 hex digits without braces or dashes, so the key stays one plain word after
// its base.
QString randomKey(const char *base)
{
    return QString::fromLatin1(base) + QUuid::createUuid().toString(QUuid::Id128);
}

} // namespace

TEST(FragmentStackView, hiddenFragmentsTakeNoRoomAndComeBackInPlace)
{
    Stack s({20, 30, 40});
    // Neighbours are 8 points apart: 20 + 8 = 28, then 28 + 30 + 8 = 66, and the last fragment
    // ends at 66 + 40 = 106.
    EXPECT_EQ(s.tops(), (QList<int>{0, 28, 66}));
    EXPECT_EQ(s.stack->height(), 106);
    s.stack->hideFragment(s.fragments[1]);
    // The hidden fragment gives up its 30 points and one gap with them, so the third moves up to
    // 28 and the stack ends at 28 + 40 = 68.
    EXPECT_EQ(s.tops(), (QList<int>{0, -1, 28}));
    EXPECT_EQ(s.stack->height(), 68);
    s.stack->showFragment(s.fragments[1]);
    EXPECT_EQ(s.tops(), (QList<int>{0, 28, 66}));
    EXPECT_TRUE(s.window.layout->unsatisfiedConstraints().empty());
}

TEST(FragmentStackView, insertAsSecondLastGoesBeforeTheLastTwoFragments)
{
    struct Row {
        const char *name;
        int existing;
        int expectedIndex;
    };
    // The expected index is the number of fragments before the insertion minus two, but not below
    // 0: four give 2, while one or none give 0.
    for (const Row &row : {Row{"empty stack", 0, 0}, Row{"one fragment", 1, 0}, Row{"two fragments", 2, 0},
                           Row{"four fragments", 4, 2}}) {
        SCOPED_TRACE(row.name);
        FragmentStackView stack;
        for (int i = 0; i < row.existing; ++i)
            stack.addFragment(new FragmentWall);
        auto *inserted = new FragmentWall;
        stack.insertFragmentAsSecondLast(inserted);
        EXPECT_EQ(stack.arrangedSubviews().indexOf(inserted), row.expectedIndex);
    }
}

TEST(HideableFragmentWall, followsItsSettingsKeyAndItsDefault)
{
    const QString key = randomKey("fragmentHidden");
    Stack s({20});
    // The second argument is the value used while nothing is stored under the key, so this
    // fragment starts hidden.
    auto *hideable = new HideableFragmentWall(key, true);
    addConstraint(hideable, LayoutConstraint::constraintWithItem(hideable, LayoutAttribute::height, LayoutRelation::equal,
                                                                 nullptr, LayoutAttribute::notAnAttribute, 1, 10));
    s.stack->addFragment(hideable);
    EXPECT_TRUE(hideable->isHidden()) << "the registered default hides it";
    StandardUserDefaultsStorage::shared().store(false, key);
    EXPECT_TRUE(spinUntil([&] { return !hideable->isHidden(); }));
    s.window.layoutAt(200, 400);
    // The fragment takes its place after the first one again: 20 + 8 = 28.
    EXPECT_EQ(hideable->geometry().y(), 28);
    StandardUserDefaultsStorage::shared().store(true, key);
    EXPECT_TRUE(spinUntil([&] { return hideable->isHidden(); }));
}

TEST(HideableFragmentWall, twoKeysWithAndHideOnlyWhileBothAreTrue)
{
    const QString a = randomKey("a");
    const QString b = randomKey("b");
    FragmentStackView stack;
    // Key a starts as false and key b gets no initial value at all; with And, an unset key counts
    // as not true.
    auto *fragment = HideableFragmentWall::embedViewInHideableFragment(new QWidget, {a, b}, {false, std::nullopt},
                                                                       &HideableFragmentWall::And);
    stack.addFragment(fragment);
    EXPECT_FALSE(fragment->isHidden());
    StandardUserDefaultsStorage::shared().store(true, a);
    // The condition is never met, so this runs the event loop for the whole timeout. A wrong
    // reaction to the first key gets time to show before the next check.
    spinUntil([] { return false; }, 50);
    EXPECT_FALSE(fragment->isHidden());
    StandardUserDefaultsStorage::shared().store(true, b);
    EXPECT_TRUE(spinUntil([&] { return fragment->isHidden(); }));
}

TEST(HideableFragmentWall, moreKeysThanInitialValuesRegistersNothingForTheRest)
{
    const QString a = randomKey("a");
    const QString b = randomKey("b");
    FragmentStackView stack;
    // Only a has an initial value, and it is true. The fragment still stays visible, because b has
    // no value and And needs both.
    auto *fragment = HideableFragmentWall::embedViewInHideableFragment(new QWidget, {a, b}, {true}, &HideableFragmentWall::And);
    stack.addFragment(fragment);
    EXPECT_FALSE(fragment->isHidden());
    EXPECT_FALSE(StandardUserDefaultsStorage::shared().defined(b));
}

VARNELLE_CHILD_ENTRY(writeFragmentKey)
{
    // Arguments are the key and then the value; a value other than "true" is stored as false.
    StandardUserDefaultsStorage::shared().store(arguments.value(1) == QLatin1String("true"), arguments.value(0));
    // The process ends right after this, so the value has to be written out before the exit for
    // the parent to see it.
    UserDefaults::standard().synchronize();
    return 0;
}

TEST(HideableFragmentWall, followsAKeyChangedByAnotherProcess)
{
    const QString key = randomKey("otherProcess");
    FragmentStackView stack;
    auto *fragment = new HideableFragmentWall(key, false);
    stack.addFragment(fragment);
    // Visible before the child runs, so the later hiding can only come from the child's write.
    ASSERT_FALSE(fragment->isHidden());
    ASSERT_EQ(runProgram(testProgramPath(), childProgramArguments(QStringLiteral("writeFragmentKey"), {key, QStringLiteral("true")})), 0);
    EXPECT_TRUE(spinUntil([&] { return fragment->isHidden(); }));
}

TEST(HideableFragmentWall, embeddedWithOffsetSitsEightPointsInside)
{
    Stack s({});
    QWidget *content = block(nullptr, 50, 20);
    auto *fragment = HideableFragmentWall::embedViewInHideableFragment(content, randomKey("offset"), false, true);
    s.stack->addFragment(fragment);
    s.window.layoutAt(200, 400);
    // The content is inset by 8 on every side: 16 less than the fragment in width, and 20 + 16 =
    // 36 for the fragment's height.
    EXPECT_EQ(content->geometry(), QRect(8, 8, fragment->width() - 16, 20));
    EXPECT_EQ(fragment->height(), 36);
}

TEST(FragmentDirectives, fragmentsBecomeArrangedSubviewsAsWideAsTheStack)
{
    auto shown = std::make_shared<StraightVariable<int>>(1);
    auto assembly = build(directives(B::ContentHuggingFragmentStackView([&] {
        return directives(B::FragmentWall([] { return directives(B::Wall([] { return BuildDirectiveList(); })); }),
                          B::DynamicFragmentWall<int>::showIf(shown, 1, [] { return BuildDirectiveList(); }));
    })));
    auto *stack = qobject_cast<FragmentStackView *>(assembly->first());
    ASSERT_TRUE(stack);
    stack->setOrientation(Qt::Vertical);
    ASSERT_EQ(stack->arrangedSubviews().size(), 2);
    QWidget *dynamic = stack->arrangedSubviews()[1];
    // The fragments have next to no content, so each gets a height of its own for the layout to
    // work with.
    for (QWidget *fragment : stack->arrangedSubviews())
        addConstraint(fragment, LayoutConstraint::constraintWithItem(fragment, LayoutAttribute::height,
                                                                     LayoutRelation::equal, nullptr,
                                                                     LayoutAttribute::notAnAttribute, 1, 10));
    Window window;
    window.wall->factory().internalAddBrick(stack, [](LayoutConstraintMaker &maker) { maker.fillContainer(); });
    assembly->activate();
    window.layoutAt(150, 300);
    EXPECT_EQ(stack->arrangedSubviews()[0]->width(), 150);
    EXPECT_FALSE(dynamic->isHidden());
    // No event loop is needed here: a variable's change reaches the fragment before setValue
    // returns.
    shown->setValue(2);
    EXPECT_TRUE(dynamic->isHidden());
    shown->setValue(1);
    EXPECT_FALSE(dynamic->isHidden());
}

TEST(FragmentDirectives, fragmentInsideAPlainWallStaysASubview)
{
    auto assembly = build(directives(B::Wall([] { return directives(B::FragmentWall([] { return BuildDirectiveList(); })); })));
    QWidget *wall = assembly->first();
    ASSERT_EQ(wall->findChildren<FragmentWall *>().size(), 1);
    // findChildren searches all levels, so the parent is checked as well to prove that the
    // fragment is a direct child.
    EXPECT_EQ(wall->findChildren<FragmentWall *>().first()->parentWidget(), wall);
}

TEST(FragmentWallBinding, doesNothingUntilItsFragmentIsInAStack)
{
    auto variable = std::make_shared<StraightVariable<bool>>(true);
    auto *fragment = new FragmentWall;
    auto binding = std::make_shared<FragmentWallBinding<bool>>(fragment, variable, [](const bool &hide) { return hide; });
    binding->activate(); // not in a stack: the value changes nothing
    FragmentStackView stack;
    stack.addFragment(fragment);
    // Full priority although the variable is already true: the earlier activation left nothing
    // behind that joining the stack would apply.
    EXPECT_EQ(stack.visibilityPriority(fragment), 1000.0f);
    // The value is the same as before, yet setting it must still run the binding, which now finds
    // the stack and drops the priority to 0.
    variable->setValue(true);
    EXPECT_EQ(stack.visibilityPriority(fragment), 0.0f);
    EXPECT_TRUE(fragment->isHidden());
}
