/*
 * Exercises a numeric field, the stepper tied to it and the stepper's drawing. In the field tests
 * a small model sits behind a getter and a setter; arrow commands, key presses, stepper clicks and
 * finished edits are sent in, and the model's value and the field's text are read back. The
 * drawing tests render the stepper cell and the style kit into images of equal size and compare
 * them pixel by pixel. The last tests check the line logged by a click and the kit's colours.
 */
#include "views/controls/NumericTextFieldWithArrowKeySupport.h"
#include "views/controls/OVStepper.h"

#include "platform/Log.h"
#include "views/style/VRNAVersion6StyleKit.h"

#include "support/QtTestHelpers.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

using namespace varnelle;

namespace {

using Command = NumericTextFieldWithArrowKeySupport::Command;

struct Model {
    QVariant value;
    // Both lambdas capture this, so a Model must stay in place and outlive the use of its binding;
    // the tests declare it before the field, which is therefore destroyed first.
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
        // An absent optional means no formatter at all; a present one with absent limits means a
        // formatter that lets values run freely. With no formatter the command is still taken but
        // 5 stays 5, while with an unlimited one 5 becomes 6.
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
    // With a maximum of 4 the value runs 4, 4 for the two Up keys, then 3 and 4 again for a click
    // near the stepper's bottom and one near its top.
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
    // setText() does not emit editingFinished(), so the test emits it itself; that signal is what
    // hands the text to the model. The refused 9 leaves 4 in the model and brings the text back to
    // it.
    emit field.editingFinished();
    EXPECT_EQ(model.value.toLongLong(), 4);
    EXPECT_EQ(field.text(), QStringLiteral("4"));
    // Cleared first, so that the typed digit makes 2 and not 42.
    field.setText(QString());
    QTest::keyClicks(&field, QStringLiteral("2"));
    field.setCursorPosition(0);
    QTest::keyClick(&field, Qt::Key_Right);
    EXPECT_EQ(field.cursorPosition(), 1) << "Left and Right move the cursor as usual";
    emit field.editingFinished();
    EXPECT_EQ(model.value.toLongLong(), 2);
    // False reports that the field did not take the command, unlike the arrows, which return true
    // even when nothing moves.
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

// What a drawing leaves on a white image of the stepper's size, at a pixel density.
QImage drawn(qreal density, const std::function<void(QPainter &)> &draw)
{
    QImage image(QSize(15, 30) * density, QImage::Format_ARGB32);
    // The ratio keeps painter coordinates at 15 by 30 while the pixels double: at density 2 the
    // image has 30 by 60. It must be set before the painter starts.
    image.setDevicePixelRatio(density);
    image.fill(Qt::white);
    QPainter painter(&image);
    draw(painter);
    return image;
}

TEST(StepperCellTest, DrawsThroughTheStyleKitAtTheRegularSizeOnly)
{
    OVStepper stepper;
    OVStepperCell &cell = stepper.cell();
    const QRect frame = stepper.rect();
    for (const bool highlighted : {false, true}) {
        SCOPED_TRACE(highlighted ? "highlighted" : "plain");
        cell.setHighlighted(highlighted);
        const QImage byCell = drawn(1, [&](QPainter &p) { cell.drawWithFrame(p, frame, &stepper); });
        EXPECT_EQ(byCell, drawn(1, [&](QPainter &p) {
                      StepperControlStyleKit::drawStepperWithHighlighted(p, frame.height(), highlighted);
                  }));
        EXPECT_NE(byCell, drawn(1, [&](QPainter &p) {
                      StepperControlStyleKit::drawStepperWithHighlighted(p, frame.height(), !highlighted);
                  })) << "the highlight shows";
    }
    // On a screen of twice the density, the half-point outline.
    cell.setHighlighted(false);
    const QImage twice = drawn(2, [&](QPainter &p) { cell.drawWithFrame(p, frame, &stepper); });
    EXPECT_EQ(twice, drawn(2, [&](QPainter &p) { StepperControlStyleKit::drawRetinaStepperWithHighlighted(p, 30, false); }));
    // Shows that the two kit drawings differ at this density, so the match above does pick out the
    // retina one.
    EXPECT_NE(twice, drawn(2, [&](QPainter &p) { StepperControlStyleKit::drawStepperWithHighlighted(p, 30, false); }));
    // Another size: the style draws it, not the kit.
    cell.setControlSize(ControlSize::small);
    EXPECT_NE(drawn(1, [&](QPainter &p) { cell.drawWithFrame(p, frame, &stepper); }),
              drawn(1, [&](QPainter &p) { StepperControlStyleKit::drawStepperWithHighlighted(p, frame.height(), false); }));
}

TEST(StepperCellTest, AClickLogsTheValue)
{
    Model model{qint64(6)};
    NumericTextFieldWithArrowKeySupport field;
    OVStepper stepper;
    field.setNumberFormatter(NumberFormatterLimits{0, 10});
    field.setValueBinding(model.binding());
    field.setAssociatedStepper(&stepper);
    field.awakeFromNib();
    // The cell holds 0 while the model holds 6, so the 7 after the click comes from the field's
    // value and not from the cell's own.
    EXPECT_EQ(stepper.cell().integerValue(), 0);
    // Created after the set-up, just before the click; the exact list below also rules out a
    // second line with this prefix.
    test::LogCapture log;
    QTest::mouseClick(&stepper, Qt::LeftButton, Qt::NoModifier, QPoint(7, 3));
    EXPECT_EQ(model.value.toLongLong(), 7);
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("clicked: ")), QStringList{QStringLiteral("clicked: 7")});
}

TEST(StepperCellTest, StyleKitColours)
{
    const QColor start = StepperControlStyleKit::clearGradientStart();
    EXPECT_EQ(start, QColor::fromRgbF(0.96f, 0.96f, 0.96f, 1));
    // The end channel is 0.96 * 0.98 = 0.9408 and the middle stop lies halfway, near 0.9504.
    // Derived channels get a tolerance because QColor stores them rounded; constants are compared
    // exactly, both sides being rounded alike.
    const QColor end = StepperControlStyleKit::clearGradientEnd();
    EXPECT_NEAR(end.redF(), 0.96 * 0.98, 0.002) << "shaded 2 % towards black";
    EXPECT_EQ(StepperControlStyleKit::actionTableSelectionFill(), QColor::fromRgbF(0.745f, 0.847f, 0.937f, 1));
    EXPECT_EQ(StepperControlStyleKit::actionTableSelectionStroke(), QColor::fromRgbF(0.651f, 0.8f, 0.937f, 1));
    EXPECT_EQ(StepperControlStyleKit::actionTableTextMainColor(), QColor(Qt::black));
    EXPECT_EQ(StepperControlStyleKit::actionTableTextSecondaryColor(), QColor::fromRgbF(0.257f, 0.256f, 0.256f, 1));
    EXPECT_EQ(StepperControlStyleKit::actionTableTextMainColorSelected(), QColor(Qt::white));
    EXPECT_EQ(StepperControlStyleKit::actionTableTextSecondaryColorSelected(), QColor::fromRgbF(0.907f, 0.907f, 0.911f, 1));
    const QGradientStops stops = StepperControlStyleKit::clearGradient();
    ASSERT_EQ(stops.size(), 3);
    EXPECT_EQ(stops[0], (QGradientStop{0, start}));
    EXPECT_DOUBLE_EQ(stops[1].first, 0.3);
    EXPECT_NEAR(stops[1].second.redF(), (start.redF() + end.redF()) / 2, 0.002);
    EXPECT_EQ(stops[2], (QGradientStop{1, end}));
}

} // namespace
