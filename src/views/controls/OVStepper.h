#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

class QPainter;

namespace varnelle {

class NumericTextFieldWithArrowKeySupport;

// The stepper's colours and drawing, in the design's coordinates (origin at the bottom left).
class StepperControlStyleKit {
public:
    static QColor clearGradientStart();
    static QColor clearGradientEnd();
    static QColor borderColor();
    static QColor darkerBorder();
    static QColor color2();
    static void drawStepperWithHighlighted(QPainter &painter, double viewHeight, bool highlighted);
    static void drawRetinaStepperWithHighlighted(QPainter &painter, double viewHeight, bool highlighted);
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

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPointer<NumericTextFieldWithArrowKeySupport> m_field;
    bool m_highlighted = false;
};

} // namespace varnelle
