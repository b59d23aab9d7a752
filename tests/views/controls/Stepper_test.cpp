#include "views/controls/NumericTextFieldWithArrowKeySupport.h"
#include "views/controls/OVStepper.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace varnelle;

namespace {

using Command = NumericTextFieldWithArrowKeySupport::Command;

struct Model {
    QVariant value;
    NumericValueBinding binding()
    {
        return {[this] { return value; }, [this](const QVariant &v) { value = v; }};
    }
};

TEST(NumericFieldTest, ArrowsStepWithinTheLimitsAndAnAbsentLimitDoesNotStopThem)
{
    const std::optional<NumberFormatterLimits> zeroTo59 = NumberFormatterLimits{0, 59};
    const std::optional<NumberFormatterLimits> noLimits = NumberFormatterLimits{};
    const std::optional<NumberFormatterLimits> onlyMaximum = NumberFormatterLimits{std::nullopt, 10};
    struct Row {
        const char *name;
        std::optional<NumberFormatterLimits> limits;
        QVariant start;
        Command command;
        QVariant expected;
    } const rows[] = {
        {"at the maximum, up stays", zeroTo59, 59, Command::moveUp, 59},
        {"at the maximum, down steps", zeroTo59, 59, Command::moveDown, qint64(58)},
        {"at the minimum, down stays", zeroTo59, 0, Command::moveDown, 0},
        {"no maximum, up from a positive value", noLimits, 5, Command::moveUp, qint64(6)},
        {"no minimum, down from a negative value", noLimits, -3, Command::moveDown, qint64(-4)},
        {"no minimum, down from zero", onlyMaximum, 0, Command::moveDown, qint64(-1)},
        {"only a maximum, up at it stays", onlyMaximum, 10, Command::moveUp, 10},
        {"no number formatter: taken, unchanged", std::nullopt, 5, Command::moveUp, 5},
        {"a text value is left alone", zeroTo59, QStringLiteral("7"), Command::moveUp, QStringLiteral("7")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Model model{row.start};
        NumericTextFieldWithArrowKeySupport field;
        field.setNumberFormatter(row.limits);
        field.setValueBinding(model.binding());
        EXPECT_TRUE(field.doCommandBySelector(row.command)) << "the arrows are always the field's";
        EXPECT_EQ(model.value, row.expected);
        EXPECT_EQ(field.text(), row.expected.toString());
    }
}

TEST(NumericFieldTest, KeysAndTheStepperReachTheModelOtherKeysTheText)
{
    Model model{qint64(3)};
    NumericTextFieldWithArrowKeySupport field;
    OVStepper stepper;
    field.setNumberFormatter(NumberFormatterLimits{0, 4});
    field.setValueBinding(model.binding());
    field.setAssociatedStepper(&stepper);
    field.awakeFromNib();
    EXPECT_EQ(stepper.associatedNumericTextField(), &field);
    EXPECT_EQ(stepper.focusPolicy(), Qt::NoFocus);

    QTest::keyClick(&field, Qt::Key_Up);
    EXPECT_EQ(model.value.toLongLong(), 4);
    QTest::keyClick(&field, Qt::Key_Up);
    EXPECT_EQ(model.value.toLongLong(), 4);
    QTest::mouseClick(&stepper, Qt::LeftButton, Qt::NoModifier, QPoint(7, stepper.height() - 3));
    EXPECT_EQ(model.value.toLongLong(), 3);
    QTest::mouseClick(&stepper, Qt::LeftButton, Qt::NoModifier, QPoint(7, 3));
    EXPECT_EQ(model.value.toLongLong(), 4);

    // Typing goes through the limits: out of range is refused, in range is taken.
    field.setText(QStringLiteral("9"));
    emit field.editingFinished();
    EXPECT_EQ(model.value.toLongLong(), 4);
    EXPECT_EQ(field.text(), QStringLiteral("4"));
    field.setText(QString());
    QTest::keyClicks(&field, QStringLiteral("2"));
    field.setCursorPosition(0);
    QTest::keyClick(&field, Qt::Key_Right);
    EXPECT_EQ(field.cursorPosition(), 1) << "Left and Right move the cursor as usual";
    emit field.editingFinished();
    EXPECT_EQ(model.value.toLongLong(), 2);
    EXPECT_FALSE(field.doCommandBySelector(Command::other));
}

TEST(NumericFieldTest, WithoutABindingTheArrowsAreTakenAndNothingChanges)
{
    NumericTextFieldWithArrowKeySupport field;
    field.setNumberFormatter(NumberFormatterLimits{0, 59});
    field.setText(QStringLiteral("12"));
    EXPECT_TRUE(field.doCommandBySelector(Command::moveUp));
    EXPECT_TRUE(field.doCommandBySelector(Command::moveDown));
    EXPECT_EQ(field.text(), QStringLiteral("12"));
}

} // namespace
