/*
 * Drives text and integer fields with simulated keys and checks what reaches the variable, what
 * the field shows and where the focus goes. A form shows a real window with a second field, since
 * leaving a field is part of the behaviour under test. The recorder keeps each write in order, so
 * the tests can tell one commit from two and not just compare the final value. Clearing that
 * record just before a key press limits the check to the writes this key causes.
 */
#include "bricks/controls/TextFields.h"
#include "bricks/variables/StraightVariable.h"
#include "CountedVariable.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <gtest/gtest.h>

using namespace varnelle;

namespace {

// A shown window with two fields, so that focus can move between them.
template <class Field> struct Form {
    // Owns both fields as children, so the raw pointers below are valid for as long as the form
    // lives.
    QWidget window;
    Field *field = new Field;
    QLineEdit *other = new QLineEdit(&window);

    Form()
    {
        // The field is created without a parent, so this call is what gives it an owner. It comes
        // before show(), because a child added to a visible window stays hidden until it is shown
        // itself.
        field->setParent(&window);
        field->setGeometry(0, 0, 200, 24);
        other->setGeometry(0, 30, 200, 24);
        window.resize(220, 60);
        window.show();
        // Keyboard focus depends on the window being active, so the wait comes before setFocus. A
        // failure is recorded but does not end the constructor, and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        QApplication::processEvents();
    }
};

// Keeps the values in the order they were written. The listener captures this, so a recorder must
// stay where it was built while its variable can still change; a copy would leave the listener
// writing to the old object. The initial value is not recorded.
template <typename T> struct Recorded {
    std::shared_ptr<StraightVariable<T>> variable;
    QList<T> writes;
    explicit Recorded(T initial) : variable(std::make_shared<StraightVariable<T>>(initial))
    {
        variable->addColdListener([this](const T &value) { writes.append(value); });
    }
};

} // namespace

TEST(TextFieldBinding, typingInTheMiddleKeepsTheCursorAndTheUndoHistory)
{
    // Declared first: the field commits once more as it goes, so the variable must outlive it.
    Recorded<QString> text(QStringLiteral("helo"));
    varnelle::test::UnbindAtEnd unbindAtEnd;
    Form<SmartTextField> form;
    unbindAtEnd(form.field->bind(text.variable)->activate());
    EXPECT_EQ(form.field->text(), QStringLiteral("helo"));
    // Position 3 lies between "l" and "o" in "helo". The typed letter makes "hello" and moves the
    // cursor to 4, so the next key gives "hellxo"; a cursor pushed to the end would give "hellox".
    form.field->setCursorPosition(3);
    QTest::keyClick(form.field, Qt::Key_L);
    EXPECT_EQ(text.variable->value(), QStringLiteral("hello"));
    EXPECT_EQ(form.field->cursorPosition(), 4) << "the value written back must not move the cursor";
    QTest::keyClick(form.field, Qt::Key_X);
    EXPECT_EQ(form.field->text(), QStringLiteral("hellxo"));
    EXPECT_TRUE(form.field->isUndoAvailable());
    form.field->undo();
    // Checks just that the text changed, because one undo step may take back more than one typed
    // letter.
    EXPECT_NE(form.field->text(), QStringLiteral("hellxo")) << "undo still works after the write-backs";
}

TEST(TextFieldBinding, returnCommitsOnceAndKeepsFocusAndOutsideChangesReplaceTheText)
{
    // Declared first: the field commits once more as it goes, so the variable must outlive it.
    Recorded<QString> text{QString()};
    varnelle::test::UnbindAtEnd unbindAtEnd;
    Form<SmartTextField> form;
    unbindAtEnd(form.field->bind(text.variable)->activate());
    QTest::keyClicks(form.field, QStringLiteral("ab"));
    EXPECT_EQ(text.writes, (QList<QString>{QStringLiteral("a"), QStringLiteral("ab")}));
    text.writes.clear();
    // Return writes "ab" again although the variable already holds it, and exactly once.
    QTest::keyClick(form.field, Qt::Key_Return);
    EXPECT_EQ(text.writes, QList<QString>{QStringLiteral("ab")});
    EXPECT_TRUE(form.field->hasFocus());
    text.variable->setValue(QStringLiteral("from code"));
    EXPECT_EQ(form.field->text(), QStringLiteral("from code"));
}

TEST(SmartTextField, tabBehaviourDecidesWhetherFocusMovesAndLeavingCommits)
{
    // Declared before the form because the closure refers to it and the field may still commit
    // while the form is being destroyed.
    int commits = 0;
    Form<SmartTextField> form;
    form.field->returnKeyActionFunction = [&commits] { ++commits; };
    form.field->callsReturnKeyFunctionOnResigningFirstResponder = true;
    // True means the field has dealt with Tab itself: focus stays and nothing is committed. With
    // false, Tab moves on to the other field, and losing the focus then runs the return action
    // once.
    form.field->tabBehaviour = [] { return true; };
    QTest::keyClick(form.field, Qt::Key_Tab);
    EXPECT_TRUE(form.field->hasFocus());
    EXPECT_EQ(commits, 0);
    form.field->tabBehaviour = [] { return false; };
    QTest::keyClick(form.field, Qt::Key_Tab);
    EXPECT_TRUE(form.other->hasFocus());
    EXPECT_EQ(commits, 1);
}

TEST(SmartTextField, arrowClosuresConsumeTheirKeysAndShiftedPasteWorks)
{
    Form<SmartTextField> form;
    int ups = 0;
    form.field->upArrowBehaviour = [&ups] {
        ++ups;
        return true;
    };
    QTest::keyClick(form.field, Qt::Key_Up);
    EXPECT_EQ(ups, 1);
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    QTest::keyClick(form.field, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(form.field->text(), QStringLiteral("pasted"));
}

TEST(SmartTextField, borderIsStrokedJustInsideTheBounds)
{
    SmartTextField field;
    field.resize(100, 24);
    field.setBorderColor(QColor(Qt::red));
    field.setBorderWidth(2.0);
    // A 2-point pen reaches 1 point to each side of its path, so the path is inset by 1 and the
    // stroke stays within the bounds: 100 - 2 = 98 wide and 24 - 2 = 22 high.
    EXPECT_EQ(field.borderStrokeRect(), QRectF(1, 1, 98, 22));
    EXPECT_LT(intrinsicContentSize(&field).width(), 0) << "a field takes its width from constraints";
}

TEST(IntegerTextFieldBinding, aLoneMinusStaysWhileTypingAndReturnCommitsOnce)
{
    // Declared first: the field commits once more as it goes, so the variable must outlive it.
    Recorded<qint64> number(5);
    varnelle::test::UnbindAtEnd unbindAtEnd;
    Form<IntegerTextField> form;
    unbindAtEnd(varnelle::bind(form.field, number.variable)->activate());
    EXPECT_EQ(form.field->text(), QStringLiteral("5"));
    // With everything selected, the minus replaces the "5" instead of joining it.
    form.field->selectAll();
    QTest::keyClick(form.field, Qt::Key_Minus);
    EXPECT_EQ(form.field->text(), QStringLiteral("-")) << "the 0 that '-' stands for must not replace it";
    QTest::keyClicks(form.field, QStringLiteral("12"));
    EXPECT_EQ(form.field->text(), QStringLiteral("-12"));
    EXPECT_EQ(number.variable->value(), -12);
    number.writes.clear();
    QTest::keyClick(form.field, Qt::Key_Return);
    EXPECT_EQ(number.writes, QList<qint64>{-12});
}

TEST(IntegerTextFieldBinding, leavingTheFieldShowsTheStoredNumber)
{
    // Declared first: the field commits once more as it goes, so the variable must outlive it.
    Recorded<qint64> number(0);
    varnelle::test::UnbindAtEnd unbindAtEnd;
    Form<IntegerTextField> form;
    unbindAtEnd(varnelle::bind(form.field, number.variable)->activate());
    form.field->selectAll();
    // The letter is accepted while typing: the field keeps "12a" and the variable holds 12. The
    // text is tidied when the focus leaves, after which changes from the variable show up again.
    QTest::keyClicks(form.field, QStringLiteral("12a"));
    EXPECT_EQ(number.variable->value(), 12);
    EXPECT_EQ(form.field->text(), QStringLiteral("12a"));
    form.other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(form.field->text(), QStringLiteral("12"));
    number.variable->setValue(40);
    EXPECT_EQ(form.field->text(), QStringLiteral("40"));
}
