/*
 * Sends mouse clicks and key presses to check boxes, radio buttons and push buttons, then reads
 * back the widget and whatever the click should have changed. Some controls come straight from a
 * constructor or the wall's factory; others come from a directive that build() or buildLeaf()
 * turns into a widget. Where a variable is bound, nothing flows until activate() is called, so
 * those tests activate first and then compare both sides. Clicks are aimed by the widget's size,
 * which is why each test resizes its control by hand when it has no shown window.
 */
#include "bricks/controls/Buttons.h"
#include "bricks/variables/StraightVariable.h"
#include "CountedVariable.h"
#include "bricks/walls/BricksFactory.h"
#include "bricks/walls/Wall.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace varnelle;
using varnelle::test::Counted;
using varnelle::test::UnbindAtEnd;
namespace B = varnelle::BuildDirectivesNamespace;

namespace {

enum class Speed { slow = 0, medium = 1, fast = 2 };

// The height is read at the time of the click, so callers size the button first: at 100 by 20 the
// click lands at (8, 10).
void click(QAbstractButton *button)
{
    // Near the left edge: check boxes take clicks on their indicator and title only.
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(8, button->height() / 2));
}

} // namespace

TEST(CheckBoxBrick, bindingShowsTheVariableAndStoresClicks)
{
    Wall wall;
    CheckBoxBrick *box = wall.factory().smartCheckBoxButton(QStringLiteral("Keep"));
    box->resize(100, 20);
    // Starts true, the opposite of the box's unchecked state, so the box can become checked only
    // through the value flowing in.
    Counted<bool> value(true);
    auto binding = box->bind(value.variable);
    EXPECT_FALSE(box->isChecked()) << "nothing flows before activation";
    binding->activate();
    EXPECT_TRUE(box->isChecked());
    click(box);
    EXPECT_FALSE(value.variable->value());
    value.variable->setValue(true);
    EXPECT_TRUE(box->isChecked());

    // Box and variable are both true here. The click turns only the box off, so the two differ,
    // and the later setValue(true) would tick the box again if the binding still listened.
    binding->unbind();
    click(box);
    EXPECT_TRUE(value.variable->value()) << "after unbind a click leaves the variable alone";
    value.variable->setValue(true);
    EXPECT_FALSE(box->isChecked()) << "and the variable leaves the box alone";
}

TEST(CheckBoxBrick, withoutAnActionItToggles)
{
    CheckBoxBrick box(QStringLiteral("plain"));
    box.resize(100, 20);
    click(&box);
    EXPECT_TRUE(box.isChecked());
}

TEST(ButtonStateValueCheckBoxBrick, clicksWriteOnOrOffNeverMixed)
{
    Counted<int> state(ButtonStateValueCheckBoxBrick::mixed);
    UnbindAtEnd unbindAtEnd;
    auto assembly = build({B::ButtonStateValueCheckbox(QStringLiteral("All"), state.variable).clone()});
    unbindAtEnd(assembly);
    assembly->activate();
    // The cast is unchecked: it holds only while the first directive in the list is the one that
    // builds this type.
    auto *box = static_cast<ButtonStateValueCheckBoxBrick *>(assembly->first());
    box->resize(100, 20);
    EXPECT_EQ(box->stateValue(), ButtonStateValueCheckBoxBrick::mixed);
    // From mixed the first click gives on, and from on the second gives off.
    click(box);
    EXPECT_EQ(state.variable->value(), ButtonStateValueCheckBoxBrick::on);
    click(box);
    EXPECT_EQ(state.variable->value(), ButtonStateValueCheckBoxBrick::off);
}

TEST(RadioButtonBrick, buttonsOnOneVariableFormAGroup)
{
    Counted<Speed> speed(Speed::medium);
    UnbindAtEnd unbindAtEnd;
    QWidget parent;
    QList<RadioButtonBrick *> buttons;
    std::vector<std::shared_ptr<Binding>> bindings;
    for (Speed s : {Speed::slow, Speed::medium, Speed::fast}) {
        auto [binding, view] = B::EnumRadioButton<Speed>(QStringLiteral("speed"), speed.variable, s).buildLeaf();
        view->setParent(&parent);
        view->resize(100, 20);
        buttons.append(static_cast<RadioButtonBrick *>(view));
        // Each button has its own binding to the one variable. The vector holds the bindings past
        // the end of the loop turn.
        bindings.push_back(unbindAtEnd(binding->activate()));
    }
    const auto checked = [&] {
        QList<bool> states;
        for (RadioButtonBrick *b : buttons)
            states.append(b->isChecked());
        return states;
    };
    EXPECT_EQ(checked(), (QList<bool>{false, true, false}));
    speed.variable->setValue(Speed::fast);
    EXPECT_EQ(checked(), (QList<bool>{false, false, true}));
    // setValue() above counts as a write too. From zero, the two clicks below make two writes: one
    // that changes fast to slow and one that stores slow again.
    speed.writes = 0;
    click(buttons[0]);
    EXPECT_EQ(speed.variable->value(), Speed::slow);
    EXPECT_EQ(checked(), (QList<bool>{true, false, false}));
    click(buttons[0]);
    EXPECT_TRUE(buttons[0]->isChecked()) << "a click leaves a selected radio button on";
    EXPECT_EQ(speed.writes, 2) << "clicking the selected button writes its value again";
}

TEST(PushButtonBrick, okAndCancelKeysPressTheirButtons)
{
    QWidget window;
    int ok = 0;
    int cancel = 0;
    auto *okButton = (new PushButtonBrick(QStringLiteral("OK"), [&ok] { ++ok; }))->makeOkButton();
    auto *cancelButton = (new PushButtonBrick(QStringLiteral("Cancel"), [&cancel] { ++cancel; }))->makeCancelButton();
    okButton->setParent(&window);
    cancelButton->setParent(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Both keys go to the window, not to a button. The counts of exactly 1 also show that neither
    // key presses the other's button.
    QTest::keyClick(&window, Qt::Key_Return);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(cancel, 1);
}

TEST(PushButtonBrick, keyViewRules)
{
    PushButtonBrick normal(QStringLiteral("a"), [] {});
    PushButtonBrick toggle(QStringLiteral("b"), [] {});
    // This must change Qt's focus policy along with the button's own answer: with NoFocus the
    // widget takes focus neither by Tab nor by a click.
    toggle.setCannotBecomeKeyView();
    EXPECT_TRUE(normal.canBecomeKeyView());
    EXPECT_EQ(normal.focusPolicy(), Qt::StrongFocus);
    EXPECT_FALSE(toggle.canBecomeKeyView());
    EXPECT_EQ(toggle.focusPolicy(), Qt::NoFocus);
}

TEST(PushButtonDirective, titleWinsOverImageAndOnClickSetsTheAction)
{
    int presses = 0;
    // The assembly is never activated: title and click closure are in place as soon as build()
    // returns.
    auto assembly = build({B::PushButton(QStringLiteral("Go"), QIcon(), false).onClick([&presses] { ++presses; }).clone()});
    auto *button = static_cast<PushButtonBrick *>(assembly->first());
    EXPECT_EQ(button->text(), QStringLiteral("Go"));
    EXPECT_TRUE(button->icon().isNull());
    button->resize(80, 24);
    click(button);
    EXPECT_EQ(presses, 1);
}

TEST(PushButtonDirective, withoutTitleImageOrHelpStops)
{
    // EXPECT_DEATH runs the call in a child process and matches the text against its error output,
    // so the test program itself goes on. Here nullopt means that no title or image was given at
    // all, unlike the empty QIcon() passed in the test above.
    EXPECT_DEATH(B::PushButton(std::nullopt, std::nullopt, false).buildLeaf(),
                 "push button either needs image or title, or must be help button");
}
