/*
 * Paints a control with an up and a down arrow and turns presses on it into commands for a numeric
 * field. Painting goes from paintEvent through the cell, which picks a drawing for its control
 * size and the pixel density, to drawStepper. The number itself belongs to the field's binding;
 * the cell holds just the highlight and a copy of the value for the log.
 */
#include "views/controls/OVStepper.h"

#include "platform/Log.h"
#include "views/controls/NumericTextFieldWithArrowKeySupport.h"
#include "views/style/VRNAVersion6StyleKit.h"

#include <QApplication>
#include <QStyleOption>

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace varnelle {

namespace {

void drawStepper(QPainter &painter, double viewHeight, bool highlighted, const QRectF &body, double outline)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Flips the y axis so that the coordinates below count upwards from the view's lower edge. In
    // a view 30 high, y 21.5 lands 8.5 below the top. The restore at the end undoes this for later
    // drawing.
    painter.translate(0, viewHeight);
    painter.scale(1, -1);
    // Square on the left, corners of radius 3 on the right.
    QPainterPath shape;
    const double r = 3;
    shape.moveTo(body.left(), body.top());
    shape.lineTo(body.right() - r, body.top());
    shape.arcTo(QRectF(body.right() - 2 * r, body.top(), 2 * r, 2 * r), -90, 90);
    shape.lineTo(body.right(), body.bottom() - r);
    shape.arcTo(QRectF(body.right() - 2 * r, body.bottom() - 2 * r, 2 * r, 2 * r), 0, 90);
    shape.lineTo(body.left(), body.bottom());
    shape.closeSubpath();
    // The rectangle's bottom is its larger y, which the flip puts at the upper edge on screen, so
    // the gradient runs downwards from there. It is darkest just past the middle.
    QLinearGradient gradient(body.bottomLeft(), body.topLeft());
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(0.51, QColor::fromRgbF(0.881f, 0.881f, 0.881f, 1));
    gradient.setColorAt(1, Qt::white);
    painter.fillPath(shape, gradient);
    painter.setPen(QPen(QColor(Qt::lightGray), outline));
    painter.drawPath(shape);
    // The first line peaks at 21.5 and points up on screen, the second has its tip at 8.5 and
    // points down. They mirror each other around y 15, the middle of the body.
    auto chevrons = [&](const QColor &colour) {
        painter.setPen(QPen(colour, 1));
        painter.drawPolyline(QPolygonF({{4.5, 18.5}, {7.5, 21.5}, {10.5, 18.5}}));
        painter.drawPolyline(QPolygonF({{4.5, 11.5}, {7.5, 8.5}, {10.5, 11.5}}));
    };
    // The highlight colour is drawn over the black lines, and on both arrows, whichever half was
    // pressed.
    chevrons(Qt::black);
    if (highlighted)
        chevrons(QColor::fromRgbF(0.372f, 0.714f, 0.931f, 1));
    painter.restore();
}

} // namespace

QColor StepperControlStyleKit::clearGradientStart() { return QColor::fromRgbF(0.96f, 0.96f, 0.96f, 1); }
QColor StepperControlStyleKit::clearGradientEnd()
{
    // Derived from the start colour, so a change there carries over to this end and to the stops
    // of clearGradient.
    return VRNAVersion6StyleKit::blend(clearGradientStart(), Qt::black, 0.02);
}
QColor StepperControlStyleKit::borderColor() { return QColor::fromRgbF(0.82f, 0.82f, 0.82f, 1); }
QColor StepperControlStyleKit::darkerBorder() { return QColor::fromRgbF(0.7f, 0.7f, 0.7f, 1); }
QColor StepperControlStyleKit::actionTableSelectionFill() { return QColor::fromRgbF(0.745f, 0.847f, 0.937f, 1); }
QColor StepperControlStyleKit::actionTableSelectionStroke() { return QColor::fromRgbF(0.651f, 0.8f, 0.937f, 1); }
QColor StepperControlStyleKit::actionTableTextMainColor() { return QColor::fromRgbF(0, 0, 0, 1); }
QColor StepperControlStyleKit::actionTableTextSecondaryColor() { return QColor::fromRgbF(0.257f, 0.256f, 0.256f, 1); }
QColor StepperControlStyleKit::actionTableTextMainColorSelected() { return QColor::fromRgbF(1, 1, 1, 1); }
QColor StepperControlStyleKit::actionTableTextSecondaryColorSelected()
{
    return QColor::fromRgbF(0.907f, 0.907f, 0.911f, 1);
}
QColor StepperControlStyleKit::color2() { return QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1); }

QGradientStops StepperControlStyleKit::clearGradient()
{
    // The middle blend sits at 0.3 instead of 0.5, so the colour changes faster near the start.
    return {{0, clearGradientStart()},
            {0.3, VRNAVersion6StyleKit::blend(clearGradientStart(), clearGradientEnd(), 0.5)},
            {1, clearGradientEnd()}};
}

void StepperControlStyleKit::drawStepperWithHighlighted(QPainter &painter, double viewHeight, bool highlighted)
{
    drawStepper(painter, viewHeight, highlighted, QRectF(0.5, 4.5, 14, 21), 1);
}

void StepperControlStyleKit::drawRetinaStepperWithHighlighted(QPainter &painter, double viewHeight, bool highlighted)
{
    // At density 2 one device pixel is 0.5 wide, so the edges move to quarter units: the left one
    // at 0.25 fills 0 to 0.5.
    drawStepper(painter, viewHeight, highlighted, QRectF(0.25, 4.75, 14, 20.5), 0.5);
}

OVStepper::OVStepper(QWidget *parent) : QWidget(parent)
{
    // A press must not take the focus from the field, since losing it would end editing there and
    // commit half-typed text.
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
}

void OVStepperCell::clicked() const
{
    // Logs the stored copy, so setIntegerValue has to come first.
    systemLog(QStringLiteral("clicked: %1").arg(m_integerValue));
}

void OVStepperCell::drawWithFrame(QPainter &painter, const QRect &frame, const QWidget *view) const
{
    if (m_controlSize != ControlSize::regular) {
        // The style's own up and down arrows, one above the other.
        QStyleOption option;
        if (view)
            option.initFrom(view);
        QStyle *style = view ? view->style() : QApplication::style();
        // Integer halves: a frame 23 high gives two arrows of 11 and leaves the last row
        // unpainted.
        option.rect = QRect(frame.x(), frame.y(), frame.width(), frame.height() / 2);
        style->drawPrimitive(QStyle::PE_IndicatorSpinUp, &option, &painter, view);
        option.rect.moveTop(frame.y() + frame.height() / 2);
        style->drawPrimitive(QStyle::PE_IndicatorSpinDown, &option, &painter, view);
        return;
    }
    // The flip in drawStepper is relative to the whole view, so its height is preferred to the
    // frame's, and the frame's position plays no part at this size. Only a density of exactly 2
    // takes the finer drawing; 1.5 or 3 gets the ordinary one.
    const double viewHeight = view ? view->height() : frame.height();
    // The density of what is drawn on: the view's screen when the view paints itself.
    if (painter.device()->devicePixelRatioF() == 2.0)
        StepperControlStyleKit::drawRetinaStepperWithHighlighted(painter, viewHeight, m_highlighted);
    else
        StepperControlStyleKit::drawStepperWithHighlighted(painter, viewHeight, m_highlighted);
}

void OVStepper::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_cell.drawWithFrame(painter, rect(), this);
}

void OVStepper::mousePressEvent(QMouseEvent *event)
{
    // Without a field there is nothing to step, so the press gets the default handling and no
    // highlight.
    if (event->button() != Qt::LeftButton || !m_field || !isEnabled())
        return QWidget::mousePressEvent(event);
    m_cell.setHighlighted(true);
    update();
    using Command = NumericTextFieldWithArrowKeySupport::Command;
    // The exact middle counts as the lower half: at height 30, y 14.9 steps up and 15 steps down.
    // The field applies its limits, so a press at the maximum highlights but changes nothing.
    m_field->doCommandBySelector(event->position().y() < height() / 2.0 ? Command::moveUp : Command::moveDown);
    // Read after the command because a step rewrites the text. Text that is not a 32-bit integer
    // gives 0, which affects the logged copy and not the field's value.
    m_cell.setIntegerValue(m_field->text().toInt());
    m_cell.clicked();
}

void OVStepper::mouseReleaseEvent(QMouseEvent *event)
{
    // Cleared on the release of any button, without checking where the pointer is.
    m_cell.setHighlighted(false);
    update();
    QWidget::mouseReleaseEvent(event);
}

} // namespace varnelle
