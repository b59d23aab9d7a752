/*
 * A timer advances a step that painting turns into fading spokes; stopping halts only the timer,
 * so a restart resumes from the same step.
 */
#include "views/perform/SpinningWheel.h"

#include <QPainter>
#include <QTimer>

namespace varnelle {

namespace {
constexpr int spokes = 12;
}

SpinningWheel::SpinningWheel(QWidget *parent) : QWidget(parent), m_timer(new QTimer(this))
{
    // Twelve steps of 80 ms make one turn in about 0.96 s.
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % spokes;
        update();
    });
    setFixedSize(sizeHint());
}

void SpinningWheel::startAnimation()
{
    m_timer->start();
}

void SpinningWheel::stopAnimation()
{
    m_timer->stop();
}

bool SpinningWheel::isAnimating() const
{
    return m_timer->isActive();
}

void SpinningWheel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const double radius = std::min(width(), height()) / 2.0;
    QColor colour = palette().color(QPalette::WindowText);
    for (int i = 0; i < spokes; ++i) {
        // The spoke at the current step is the darkest; the ones behind it fade.
        const int age = (m_step - i + spokes) % spokes;
        // Age runs from 0 to 11, so opacity falls from 1.0 to 0.23; at step 2, spoke 11 has age 3
        // and opacity 0.79.
        colour.setAlphaF(1.0 - 0.07 * age);
        painter.setPen(QPen(colour, radius / 5.0, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.9));
        // Rotations add up, so the same line lands one spoke further clockwise each time.
        painter.rotate(360.0 / spokes);
    }
}

} // namespace varnelle
