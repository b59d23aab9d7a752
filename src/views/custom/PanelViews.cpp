#include "views/custom/PanelViews.h"

#include "views/custom/GradientDrawingHelper.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace varnelle {

namespace {

template <typename Drawing>
void paintPanel(QWidget *view, Drawing drawing)
{
    QPainter painter(view);
    drawing(painter, QRectF(view->rect()));
}

} // namespace

void BottomBoxView::paintEvent(QPaintEvent *)
{
    paintPanel(this, GradientDrawingHelper::drawBottomRect);
}

void CategoryActionBoxView::paintEvent(QPaintEvent *)
{
    paintPanel(this, GradientDrawingHelper::drawCategoryAndActionRect);
}

void ProcessBoxView::paintEvent(QPaintEvent *)
{
    paintPanel(this, GradientDrawingHelper::drawProcessRect);
}

void GearBackgroundView::paintEvent(QPaintEvent *)
{
    paintPanel(this, GradientDrawingHelper::drawGearRect);
}

void ParameterView::paintEvent(QPaintEvent *)
{
    paintPanel(this, GradientDrawingHelper::drawStackedView);
}

FancyBackgroundView::FancyBackgroundView(QWidget *parent) : QWidget(parent) {}

QLineF FancyBackgroundView::gradientLine(const QSizeF &size)
{
    // The painted area keeps the view's bottom edge and grows upwards to the minimum height.
    const double height = std::max(size.height(), gradientMinimumHeight);
    const QRectF area(0, size.height() - height, size.width(), height);
    // At 45 degrees the colour is constant along lines at right angles to the diagonal: the gradient runs
    // from the bottom-left corner to the point where the top-right corner's line meets the diagonal.
    const QPointF start = area.bottomLeft();
    const double reach = (area.width() + area.height()) / 2;
    return QLineF(start, start + QPointF(reach, -reach));
}

void FancyBackgroundView::paintEvent(QPaintEvent *)
{
    const QLineF line = gradientLine(size());
    QLinearGradient gradient(line.p1(), line.p2());
    // The lighter end is beyond white; it is taken as white.
    gradient.setColorAt(0, QColor::fromRgbF(0.85f, 0.85f, 0.85f));
    gradient.setColorAt(1, QColor(Qt::white));
    QPainter painter(this);
    painter.fillRect(rect(), gradient);
}

FancyWindow::FancyWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    // Whatever the caller's wishes, a titled window: only the background is see-through.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

void FancyWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The window system moves the window where it can; otherwise it follows the pointer here.
    if (windowHandle() && windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    m_dragging = true;
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    event->accept();
}

void FancyWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    move(event->globalPosition().toPoint() - m_dragOffset);
    event->accept();
}

void FancyWindow::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

} // namespace varnelle
