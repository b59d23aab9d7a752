#pragma once

#include <QColor>
#include <QRectF>

#include <optional>

class QPainter;

namespace varnelle {

// Picks the light or dark drawing of each panel by the main window's appearance at the moment of
// drawing, so a panel follows a change of palette on its next paint. Rectangles are in the painter's
// coordinates. Main thread.
class GradientDrawingHelper {
public:
    static void drawPreviewTableBackground(QPainter &painter, const QRectF &rect);
    static void drawPreviewPaneRect(QPainter &painter, const QRectF &rect);
    static void drawCategoryAndActionRect(QPainter &painter, const QRectF &rect);
    static void drawGearRect(QPainter &painter, const QRectF &rect);
    static void drawBottomRect(QPainter &painter, const QRectF &rect);
    static void drawStackedView(QPainter &painter, const QRectF &rect);
    static void drawProcessRect(QPainter &painter, const QRectF &rect);

    static QColor lightBorderColor();
    static QColor darkBorderColor();
    static QColor blueColor();

    // A plain panel: the main colour lightened, then a 1-point line along each edge whose colour is
    // given. Draws nothing in dark appearance, where the window's own background shows.
    static void drawRect(QPainter &painter, const QRectF &rect, const QColor &mainColor,
                         const std::optional<QColor> &topFrameColor, const std::optional<QColor> &rightFrameColor,
                         const std::optional<QColor> &bottomFrameColor, const std::optional<QColor> &leftFrameColor);
};

} // namespace varnelle
