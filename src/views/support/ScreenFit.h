#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>

class QWidget;

namespace varnelle {

// The frame moved and, where it is larger, shrunk so that it lies inside the area: a window never reaches
// past the screen's edges, wherever it was saved or however large its default size is there.
QRect fittedFrame(QRect frame, const QRect &area);

// Fits the window (its frame, title bar included) into the available area of the screen it is on, or of
// the screen nearest to it. A window cannot be made smaller than its minimum size.
// With `keep`, the position is left as it is: only a size larger than the area shrinks.
enum class FitPosition { move, keep };
void fitWindowOnScreen(QWidget *window, FitPosition position = FitPosition::move);

// The window manager's frame around the window: as framed, or before it is framed a title bar's height
// and thin borders, as the style draws them (none for a frameless window).
QMargins windowFrameMargins(const QWidget *window);

// Keeps every window of the application on its screen: fitted when it shows (again once the window
// manager has framed it) and whenever it grows. The user may still drag a window partly off the screen.
class ScreenFitter : public QObject {
public:
    static void installOnApplication();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace varnelle
