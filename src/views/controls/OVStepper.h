#pragma once

#include <QColor>
#include <QGradientStops>
#include <QPointer>
#include <QWidget>

#include "shell/controls/SectionHeaderMenuItem.h"

class QPainter;

namespace varnelle {

class NumericTextFieldWithArrowKeySupport;

// The stepper's colours and drawing, in the design's coordinates (origin at the bottom left).
class StepperControlStyleKit {
public:
    static QColor clearGradientStart();
    // The start shaded 2 % of the way towards black.
    static QColor clearGradientEnd();
    static QColor borderColor();
    static QColor darkerBorder();
    static QColor actionTableSelectionFill();
    static QColor actionTableSelectionStroke();
    static QColor actionTableTextMainColor();
    static QColor actionTableTextSecondaryColor();
    static QColor actionTableTextMainColorSelected();
    static QColor actionTableTextSecondaryColorSelected();
    static QColor color2();
    // The start at 0, the start and end blended half-way at 0.3, the end at 1.
    static QGradientStops clearGradient();
    static void drawStepperWithHighlighted(QPainter &painter, double viewHeight, bool highlighted);
    static void drawRetinaStepperWithHighlighted(QPainter &painter, double viewHeight, bool highlighted);
};

// The stepper's cell: it holds the stepper's value and draws the stepper through the style kit at the
// regular size (the half-point outline on a screen of twice the density), through the style otherwise.
class OVStepperCell {
public:
    OVStepperCell() = default;

    int integerValue() const { return m_integerValue; }
    void setIntegerValue(int value) { m_integerValue = value; }
    ControlSize controlSize() const { return m_controlSize; }
    void setControlSize(ControlSize size) { m_controlSize = size; }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted) { m_highlighted = highlighted; }

    // The cell's action: a log line with its value.
    void clicked() const;
    // The frame is used only by the style's drawing; the style kit draws at fixed coordinates in the view.
    void drawWithFrame(QPainter &painter, const QRect &frame, const QWidget *view) const;

private:
    int m_integerValue = 0;
    ControlSize m_controlSize = ControlSize::regular;
    bool m_highlighted = false;
};

// The small up/down stepper beside a numeric field; it never takes the keyboard focus. A click on the
// upper half steps the field's value up, on the lower half down.
class OVStepper : public QWidget {
    Q_OBJECT
public:
    explicit OVStepper(QWidget *parent = nullptr);
    NumericTextFieldWithArrowKeySupport *associatedNumericTextField() const { return m_field; }
    void setAssociatedNumericTextField(NumericTextFieldWithArrowKeySupport *field) { m_field = field; }
    QSize sizeHint() const override { return {15, 30}; }
    OVStepperCell &cell() { return m_cell; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPointer<NumericTextFieldWithArrowKeySupport> m_field;
    OVStepperCell m_cell;
};

} // namespace varnelle
