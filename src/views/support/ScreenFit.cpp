#include "views/support/ScreenFit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <limits>
#include <optional>

namespace varnelle {

namespace {

// Set while a window shown a moment ago waits for its frame: the first geometry the window manager
// reports with the frame is fitted again.
constexpr const char *fitAfterShowProperty = "varnelleFitAfterShow";
// Set on a window shown without a position of its own until it is placed: a dialog centres itself over its
// parent (or the screen) after the show event, inside the screen; another window is placed by the window
// manager. A move before that (to where it lies before it is placed, the screen's corner) would be taken
// for its position.
constexpr const char *awaitingPlacementProperty = "varnelleAwaitingPlacement";
// Set on a dialog placed so: a move after it is framed would act on whatever position the toolkit last
// heard of, which for a moment may again be that corner.
constexpr const char *placedByToolkitProperty = "varnellePlacedByToolkit";
constexpr int assumedBorder = 4;

// The window's frame once the window manager has framed it, else none. While the frame is being made,
// the toolkit may report margins measured against a frame not yet sized, a frame smaller than the window.
std::optional<QRect> knownFrame(const QWidget *window)
{
    const QRect inner = window->geometry(), frame = window->frameGeometry();
    if (frame == inner || !frame.contains(inner))
        return std::nullopt;
    return frame;
}

QScreen *screenFor(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    if (QScreen *screen = QGuiApplication::screenAt(frame.center()))
        return screen;
    if (QScreen *screen = QGuiApplication::screenAt(frame.topLeft()))
        return screen;
    QScreen *nearest = nullptr;
    qint64 best = std::numeric_limits<qint64>::max();
    for (QScreen *screen : QGuiApplication::screens()) {
        const QPoint centre = screen->availableGeometry().center();
        const qint64 dx = centre.x() - frame.center().x(), dy = centre.y() - frame.center().y();
        if (dx * dx + dy * dy < best) {
            best = dx * dx + dy * dy;
            nearest = screen;
        }
    }
    return nearest ? nearest : window->screen();
}

bool isFittedKind(const QWidget *widget)
{
    if (!widget->isWindow())
        return false;
    switch (widget->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
    case Qt::Tool:
        return true;
    default:
        return false; // menus, pop-ups and tool tips place themselves
    }
}

} // namespace

QRect fittedFrame(QRect frame, const QRect &area)
{
    if (!area.isValid())
        return frame;
    frame.setWidth(std::min(frame.width(), area.width()));
    frame.setHeight(std::min(frame.height(), area.height()));
    if (frame.right() > area.right())
        frame.moveRight(area.right());
    if (frame.bottom() > area.bottom())
        frame.moveBottom(area.bottom());
    if (frame.left() < area.left())
        frame.moveLeft(area.left());
    if (frame.top() < area.top())
        frame.moveTop(area.top());
    return frame;
}

QMargins windowFrameMargins(const QWidget *window)
{
    const QRect inner = window->geometry();
    if (const std::optional<QRect> frame = knownFrame(window))
        return QMargins(inner.left() - frame->left(), inner.top() - frame->top(), frame->right() - inner.right(),
                        frame->bottom() - inner.bottom());
    if (window->windowFlags() & Qt::FramelessWindowHint)
        return QMargins();
    const int titleBar = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    return QMargins(assumedBorder, titleBar, assumedBorder, assumedBorder);
}

void fitWindowOnScreen(QWidget *window, FitPosition position)
{
    if (!window || window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return;
    QScreen *screen = screenFor(window);
    if (!screen)
        return;
    const QRect inner = window->geometry();
    // Before the window manager has framed a new window its frame is assumed, so that the title bar is not
    // the part that falls off the screen.
    const QRect frame = inner.marginsAdded(windowFrameMargins(window));
    const QRect fitted = fittedFrame(frame, screen->availableGeometry());
    if (fitted == frame)
        return;
    const QSize frameExtra = frame.size() - inner.size();
    const QSize size = (fitted.size() - frameExtra).expandedTo(window->minimumSize());
    if (size != window->size())
        window->resize(size);
    if (position == FitPosition::keep)
        return;
    // A window larger than the area even at its smallest keeps its title bar in sight.
    window->move(fittedFrame(QRect(fitted.topLeft(), size + frameExtra), screen->availableGeometry()).topLeft());
}

void ScreenFitter::installOnApplication()
{
    static ScreenFitter *fitter = nullptr;
    // The offscreen platform's screen is a fixed stand-in that nobody looks at: its windows keep the
    // sizes they are given.
    if (fitter || !qApp || QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    fitter = new ScreenFitter;
    fitter->setParent(qApp);
    qApp->installEventFilter(fitter);
}

bool ScreenFitter::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Resize && type != QEvent::Move && type != QEvent::WindowActivate
        && type != QEvent::Paint && type != QEvent::LayoutRequest)
        return false;
    if (!watched->isWidgetType())
        return false;
    auto *window = static_cast<QWidget *>(watched);
    if (!isFittedKind(window))
        return false;
    switch (type) {
    case QEvent::Show: {
        const bool placed = window->testAttribute(Qt::WA_Moved);
        const bool placedByToolkit = !placed && qobject_cast<QDialog *>(window);
        window->setProperty(awaitingPlacementProperty, placed ? QVariant() : QVariant(true));
        window->setProperty(placedByToolkitProperty, placedByToolkit ? QVariant(true) : QVariant());
        window->setProperty(fitAfterShowProperty, placedByToolkit ? QVariant() : QVariant(true));
        fitWindowOnScreen(window, placed ? FitPosition::move : FitPosition::keep);
        break;
    }
    case QEvent::Move:
    case QEvent::WindowActivate:
    case QEvent::Paint:
        // A drag by the user is left alone; only the first frame after showing is looked at. The frame may
        // become known only after the window was moved, and a window shown behind an alert is not
        // activated until the alert is answered: its first painting looks too.
        if (window->property(fitAfterShowProperty).toBool() && knownFrame(window)) {
            window->setProperty(fitAfterShowProperty, QVariant());
            window->setProperty(awaitingPlacementProperty, QVariant());
            fitWindowOnScreen(window);
        }
        break;
    case QEvent::Resize:
        if (window->isVisible())
            fitWindowOnScreen(window, window->property(placedByToolkitProperty).toBool()
                                              || window->property(awaitingPlacementProperty).toBool()
                                          ? FitPosition::keep
                                          : FitPosition::move);
        break;
    case QEvent::LayoutRequest:
        // A window grown to a least size its parts asked for a moment (while they change) keeps that
        // size once they ask for less: larger than the screen, it is fitted once its layout has run.
        // One that merely lies partly off the screen, where the user dragged it, stays.
        if (window->isVisible())
            QTimer::singleShot(0, window, [window] {
                const QScreen *screen = screenFor(window);
                const QSize room = screen ? screen->availableGeometry().size() : QSize();
                const QSize frame = knownFrame(window).value_or(window->geometry()).size();
                if (room.isValid() && (frame.height() > room.height() || frame.width() > room.width()))
                    fitWindowOnScreen(window);
            });
        break;
    default:
        break;
    }
    return false;
}

} // namespace varnelle
