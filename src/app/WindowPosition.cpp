#include "app/WindowPosition.h"

#include "app/ControllerHost.h"
#include "platform/defaults/UserDefaults.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <limits>

namespace varnelle {

namespace {

// The top-left corner moved, where needed, so that the window's title bar lies on a screen the user can
// see: a position saved on a screen that is gone no longer puts the window out of reach.
QPoint clampedToVisibleScreens(QPoint topLeft, QSize size)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return topLeft;
    const QRect titleBar(topLeft, QSize(std::max(size.width(), 1), 30));
    for (QScreen *screen : screens)
        if (screen->availableGeometry().intersects(titleBar) && screen->availableGeometry().contains(topLeft))
            return topLeft;
    // The nearest screen takes the window, kept inside its available area.
    QScreen *nearest = screens.first();
    qint64 best = std::numeric_limits<qint64>::max();
    for (QScreen *screen : screens) {
        const QPoint centre = screen->availableGeometry().center();
        const qint64 dx = centre.x() - topLeft.x(), dy = centre.y() - topLeft.y();
        if (dx * dx + dy * dy < best) {
            best = dx * dx + dy * dy;
            nearest = screen;
        }
    }
    const QRect area = nearest->availableGeometry();
    const int x = std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() - std::min(size.width(), area.width()) + 1));
    const int y = std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() - 30));
    return QPoint(x, y);
}
} // namespace

void saveMainWindowPosition(const QWidget *window)
{
    UserDefaults &stored = UserDefaults::standard();
    const QPoint topLeft = window ? window->frameGeometry().topLeft() : QPoint();
    stored.setValues({{QString::fromLatin1(ControllerHost::windowPositionXKey), double(float(topLeft.x()))},
                        {QString::fromLatin1(ControllerHost::windowPositionYKey), double(float(topLeft.y()))}});
    stored.synchronize();
}

void restoreMainWindowPosition(QWidget *window)
{
    UserDefaults &stored = UserDefaults::standard();
    const QString xKey = QString::fromLatin1(ControllerHost::windowPositionXKey);
    if (!window || !stored.contains(xKey))
        return;
    const double x = stored.doubleValue(xKey).value_or(0);
    const double y = stored.doubleValue(QString::fromLatin1(ControllerHost::windowPositionYKey)).value_or(0);
    window->move(clampedToVisibleScreens(QPoint(int(float(x)), int(float(y))), window->frameGeometry().size()));
}

} // namespace varnelle
