#include "views/controls/OVStepper.h"

#include "views/controls/NumericTextFieldWithArrowKeySupport.h"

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
    QLinearGradient gradient(body.bottomLeft(), body.topLeft());
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(0.51, QColor::fromRgbF(0.881f, 0.881f, 0.881f, 1));
    gradient.setColorAt(1, Qt::white);
    painter.fillPath(shape, gradient);
    painter.setPen(QPen(QColor(Qt::lightGray), outline));
    painter.drawPath(shape);
    auto chevrons = [&](const QColor &colour) {
        painter.setPen(QPen(colour, 1));
        painter.drawPolyline(QPolygonF({{4.5, 18.5}, {7.5, 21.5}, {10.5, 18.5}}));
        painter.drawPolyline(QPolygonF({{4.5, 11.5}, {7.5, 8.5}, {10.5, 11.5}}));
    };
    chevrons(Qt::black);
    if (highlighted)
        chevrons(QColor::fromRgbF(0.372f, 0.714f, 0.931f, 1));
    painter.restore();
}

} // namespace

QColor StepperControlStyleKit::clearGradientStart() { return QColor::fromRgbF(0.96f, 0.96f, 0.96f, 1); }
QColor StepperControlStyleKit::clearGradientEnd() { return clearGradientStart().darker(102); }
QColor StepperControlStyleKit::borderColor() { return QColor::fromRgbF(0.82f, 0.82f, 0.82f, 1); }
QColor StepperControlStyleKit::darkerBorder() { return QColor::fromRgbF(0.7f, 0.7f, 0.7f, 1); }
QColor StepperControlStyleKit::color2() { return QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1); }

void StepperControlStyleKit::drawStepperWithHighlighted(QPainter &painter, double viewHeight, bool highlighted)
{
    drawStepper(painter, viewHeight, highlighted, QRectF(0.5, 4.5, 14, 21), 1);
}

void StepperControlStyleKit::drawRetinaStepperWithHighlighted(QPainter &painter, double viewHeight, bool highlighted)
{
    drawStepper(painter, viewHeight, highlighted, QRectF(0.25, 4.75, 14, 20.5), 0.5);
}

OVStepper::OVStepper(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
}

void OVStepper::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (devicePixelRatioF() == 2.0)
        StepperControlStyleKit::drawRetinaStepperWithHighlighted(painter, height(), m_highlighted);
    else
        StepperControlStyleKit::drawStepperWithHighlighted(painter, height(), m_highlighted);
}

void OVStepper::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_field || !isEnabled())
        return QWidget::mousePressEvent(event);
    m_highlighted = true;
    update();
    using Command = NumericTextFieldWithArrowKeySupport::Command;
    m_field->doCommandBySelector(event->position().y() < height() / 2.0 ? Command::moveUp : Command::moveDown);
}

void OVStepper::mouseReleaseEvent(QMouseEvent *event)
{
    m_highlighted = false;
    update();
    QWidget::mouseReleaseEvent(event);
}

} // namespace varnelle
