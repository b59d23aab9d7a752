/*
 * Chooses how panels, borders and a shared blue look, by asking for the system version or the
 * appearance at each call. The panel functions give a light and a dark style-kit drawing to one
 * selector, while the colour functions return a colour for the caller to paint with. No choice is
 * stored here, so a caller that keeps a returned colour must ask again after the appearance
 * changes.
 */
#include "views/custom/GradientDrawingHelper.h"

#include "views/style/VRNAVersion6StyleKit.h"
#include "views/support/MacOSXVersion.h"

#include <QPainter>

namespace varnelle {

namespace {

using Drawing = void (*)(QPainter &, const QRectF &);

// Both drawings have the same type, so the compiler cannot notice a swapped pair: the light one
// comes first, the dark one second.
void drawFor(QPainter &painter, const QRectF &rect, Drawing light, Drawing dark)
{
    (MacOSXVersion::isInDarkMode() ? dark : light)(painter, rect);
}

QColor calibratedWhite(double white)
{
    // White runs from 0 for black to 1 for white, always opaque; 0.65 gives about 166 of 255 in
    // each channel.
    return QColor::fromRgbF(float(white), float(white), float(white), 1.0f);
}

} // namespace

using Kit = VRNAVersion6StyleKit;

void GradientDrawingHelper::drawPreviewTableBackground(QPainter &painter, const QRectF &rect)
{
    // In dark appearance this shares its drawing with drawPreviewPaneRect, so a change to that
    // style-kit drawing shows in both panels.
    drawFor(painter, rect, Kit::drawPreviewTableBackgroundWithFrame, Kit::drawPreviewPaneRectInDarkModeWithFrame);
}

void GradientDrawingHelper::drawPreviewPaneRect(QPainter &painter, const QRectF &rect)
{
    drawFor(painter, rect, Kit::drawPreviewPaneRectWithFrame, Kit::drawPreviewPaneRectInDarkModeWithFrame);
}

void GradientDrawingHelper::drawCategoryAndActionRect(QPainter &painter, const QRectF &rect)
{
    drawFor(painter, rect, Kit::drawCategoryAndActionRectWithFrame, Kit::drawCategoryAndActionRectInDarkModeWithFrame);
}

void GradientDrawingHelper::drawGearRect(QPainter &painter, const QRectF &rect)
{
    drawFor(painter, rect, Kit::drawGearRectWithFrame, Kit::drawGearRectInDarkModeWithFrame);
}

void GradientDrawingHelper::drawBottomRect(QPainter &painter, const QRectF &rect)
{
    drawFor(painter, rect, Kit::drawBottomRectWithFrame, Kit::drawBottomRectInDarkModeWithFrame);
}

void GradientDrawingHelper::drawStackedView(QPainter &painter, const QRectF &rect)
{
    drawFor(painter, rect, Kit::drawStackedViewWithFrame, Kit::drawStackedViewInDarkModeWithFrame);
}

void GradientDrawingHelper::drawProcessRect(QPainter &painter, const QRectF &rect)
{
    drawFor(painter, rect, Kit::drawProcessRectWithFrame, Kit::drawProcessRectInDarkModeWithFrame);
}

QColor GradientDrawingHelper::lightBorderColor()
{
    // The version is tested first: when it fails, the same plain grey is returned in light and
    // dark appearance alike.
    if (!MacOSXVersion::isYosemiteOrLater())
        return QColor(Qt::gray);
    return MacOSXVersion::isInDarkMode() ? Kit::darkModeBorderColor() : calibratedWhite(0.65);
}

QColor GradientDrawingHelper::darkBorderColor()
{
    if (!MacOSXVersion::isYosemiteOrLater())
        return QColor(Qt::darkGray);
    // The light grey of 0.6 is only a little darker than the 0.65 of lightBorderColor; the two
    // should keep that order.
    return MacOSXVersion::isInDarkMode() ? Kit::darkModeDarkerBorderColor() : calibratedWhite(0.6);
}

QColor GradientDrawingHelper::blueColor()
{
    // Only the version matters here; the appearance is not asked, so light and dark panels get the
    // same blue.
    const QColor blue = QColor::fromRgbF(0.464f, 0.568f, 0.76f, 1.0f);
    return MacOSXVersion::isYosemiteOrLater() ? Kit::blend(blue, Qt::white, 0.4) : blue;
}

void GradientDrawingHelper::drawRect(QPainter &painter, const QRectF &rect, const QColor &mainColor,
                                     const std::optional<QColor> &topFrameColor,
                                     const std::optional<QColor> &rightFrameColor,
                                     const std::optional<QColor> &bottomFrameColor,
                                     const std::optional<QColor> &leftFrameColor)
{
    // Leaving here skips the edge lines too, so in dark appearance a caller gets no separators
    // from this method.
    if (MacOSXVersion::isInDarkMode())
        return;
    painter.fillRect(rect, Kit::blend(mainColor, Qt::white, 0.35));
    // Each line is one point wide along its edge; "bottom" sits one point above the lowest row, as the
    // panels were drawn.
    const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    // The lines go over the fill, and the side lines come last, so a corner shared by two lines
    // shows the side's colour.
    if (topFrameColor)
        painter.fillRect(QRectF(x, y, w, 1), *topFrameColor);
    // With y 0 and height 30 the line covers 28 to 29, and the last row keeps the fill.
    if (bottomFrameColor)
        painter.fillRect(QRectF(x, y + h - 2, w, 1), *bottomFrameColor);
    if (rightFrameColor)
        painter.fillRect(QRectF(x + w - 1, y, 1, h), *rightFrameColor);
    if (leftFrameColor)
        painter.fillRect(QRectF(x, y, 1, h), *leftFrameColor);
}

} // namespace varnelle
