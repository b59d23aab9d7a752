/*
 * Paints panels, separators, row highlights, button symbols and small status icons with a
 * QPainter, and supplies the colours they use. An icon is a plain function drawing in a y-up
 * design space; drawIcon flips and scales it into a caller's frame, and cachedIcon runs the same
 * function once into an image kept for later calls. Symbols go through inSymbolCanvas instead,
 * take a colour and no frame, and get a new image per call. Most panels are just a row of numbers
 * handed to drawPanel. The icon cache is the one piece of state that changes between calls, and a
 * mutex guards it.
 */
#include "views/style/VRNAVersion6StyleKit.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cmath>
#include <functional>
#include <mutex>
#include <optional>

namespace varnelle {

namespace {

// Components are fractions from 0 to 1, not bytes; alpha is opaque unless given.
QColor rgb(double r, double g, double b, double a = 1.0)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

// The platform's named colours the icons use.
QColor lightGray()
{
    return rgb(2.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0);
}
// A fixed value like the grey above, so the icons keep their colours whatever palette the
// application runs with.
QColor systemRed()
{
    return rgb(1.0, 0.231, 0.188);
}

using DesignDrawing = void (*)(QPainter &);

// Draws an icon designed in a bottom-left, y-up system into a frame given in the painter's coordinates.
void drawIcon(QPainter &painter, const QRectF &frame, VRNAVersion6StyleKitResizingBehavior resizing, QSizeF design,
              DesignDrawing drawing)
{
    const QRectF designRect(QPointF(0, 0), design);
    // A frame of zero width and height means "at design size, at the origin"; its position is then
    // ignored.
    const QRectF target = frame.isNull() ? designRect : frame;
    const QRectF resized = VRNAVersion6StyleKitResizingBehaviorApply(resizing, designRect, target);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The origin moves to the bottom-left corner first, then the negative y scale turns the axis
    // upwards. With a 13 by 12 design in a 26 by 24 frame at the origin, the design point (2,
    // 10.5) lands at (4, 24 - 21) = (4, 3).
    painter.translate(resized.x(), resized.y() + resized.height());
    painter.scale(resized.width() / design.width(), -resized.height() / design.height());
    // Drawings may leave pens and transforms changed, since the save and restore around this call
    // undo them.
    drawing(painter);
    painter.restore();
}

// The outline goes on after the fill, because half of its width lies inside the path and would
// otherwise be covered.
void fillAndStroke(QPainter &painter, const QPainterPath &path, const QColor &fill, const QColor &stroke, double width)
{
    painter.fillPath(path, fill);
    QPen pen(stroke, width);
    painter.strokePath(path, pen);
}

// With y pointing up, the curve from (6.54, 10.5) to (9, 8.04) cuts off the top right corner of
// the sheet.
void fileIcon(QPainter &p)
{
    QPainterPath path(QPointF(9, 8.04));
    path.lineTo(9, 1.5);
    path.lineTo(2, 1.5);
    path.lineTo(2, 10.5);
    path.lineTo(6.54, 10.5);
    path.cubicTo(7.2, 9.83, 8.33, 8.7, 9, 8.04);
    path.closeSubpath();
    fillAndStroke(p, path, VRNAVersion6StyleKit::actionTableSelectionFill(), lightGray(), 1);
}

// The step at (5, 9) to (5, 10) forms the tab, which sticks up one unit at the top left.
void folderIcon(QPainter &p)
{
    QPainterPath path(QPointF(5, 9));
    path.lineTo(10, 9);
    path.lineTo(10, 2);
    path.lineTo(1, 2);
    path.lineTo(1, 10);
    path.lineTo(5, 10);
    path.lineTo(5, 9);
    path.closeSubpath();
    fillAndStroke(p, path, VRNAVersion6StyleKit::actionTableSelectionFill(), lightGray(), 1);
}

// The points come from the caller because each icon places the mark differently. It is plain white
// without an outline, so it must be drawn after the coloured shape behind it.
void exclamationMark(QPainter &p, QPointF top, QPointF left, QPointF bottom, QPointF right, QRectF dot)
{
    QPainterPath bar(top);
    bar.lineTo(left);
    bar.lineTo(bottom);
    bar.lineTo(right);
    bar.closeSubpath();
    p.fillPath(bar, Qt::white);
    QPainterPath point;
    point.addEllipse(dot);
    p.fillPath(point, Qt::white);
}

void warning(QPainter &p)
{
    // Five points rather than three: the two lower corners are cut off, and the tip is at (6, 12).
    QPainterPath triangle(QPointF(0.75, 2.25));
    triangle.lineTo(6, 12);
    triangle.lineTo(11.75, 2.25);
    triangle.lineTo(10.75, 1.25);
    triangle.lineTo(1.75, 1.25);
    triangle.closeSubpath();
    p.fillPath(triangle, rgb(1, 0.786, 0));
    QPen pen(rgb(1, 0.69, 0), 0.5, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin);
    p.strokePath(triangle, pen);
    exclamationMark(p, {6, 9.5}, {5, 8.5}, {6, 3.5}, {7, 8.5}, QRectF(5.5, 2.5, 1, 1));
}

void error(QPainter &p)
{
    QPainterPath octagon;
    const double radius = 6.5;
    for (int i = 0; i < 8; ++i) {
        // The start angle is about 23 degrees and each step is 45, which leaves the octagon's top
        // and bottom almost level. The first vertex comes out near (12.48, 9.04), and every vertex
        // lies 6.5 from the centre, inside the 13 by 13 design.
        const double angle = 0.401426 + i * M_PI / 4;
        const QPointF vertex(6.5 + radius * std::cos(angle), 6.5 + radius * std::sin(angle));
        if (i == 0)
            octagon.moveTo(vertex);
        else
            octagon.lineTo(vertex);
    }
    octagon.closeSubpath();
    p.fillPath(octagon, systemRed());
    exclamationMark(p, {6.5, 10.5}, {5.5, 9.5}, {6.5, 4.5}, {7.5, 9.5}, QRectF(6, 3, 1, 1));
}

// The disc is centred on (7, 7) and leaves a margin of one unit in the 14 by 14 design; both
// status drawings place their marks around that centre.
void circle(QPainter &p, const QColor &fill)
{
    QPainterPath disc;
    disc.addEllipse(QRectF(1, 1, 12, 12));
    p.fillPath(disc, fill);
}

void notOK(QPainter &p)
{
    circle(p, rgb(0.837, 0.837, 0.837));
    p.setPen(QPen(Qt::white, 1));
    p.drawLine(QPointF(4, 4), QPointF(10, 10));
    p.drawLine(QPointF(10, 4), QPointF(4, 10));
}

void ok(QPainter &p)
{
    circle(p, rgb(0.431, 0.795, 0.561));
    // The tick's low point is (6.5, 4.5) because y points up; without the flip in drawIcon it
    // would appear upside down.
    QPainterPath tick(QPointF(4.5, 6.5));
    tick.lineTo(6.5, 4.5);
    tick.lineTo(10.5, 9.5);
    p.strokePath(tick, QPen(Qt::white, 1.5));
}

// Images are drawn at twice their size in points, so they stay sharp on dense screens.
constexpr qreal imageScale = 2.0;

// The size is in points: 13 by 12 gives an image of 26 by 24 pixels.
QImage makeImage(QSizeF size, const std::function<void(QPainter &)> &draw)
{
    QImage image((size * imageScale).toSize(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before anything is drawn over
    // it.
    image.fill(Qt::transparent);
    // Set before the painter is opened, so that drawings can keep using points and need no scaling
    // of their own.
    image.setDevicePixelRatio(imageScale);
    QPainter painter(&image);
    // The symbols set no render hint themselves; the turned bars of the clear symbol get their
    // smooth edges here.
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return image;
}

// The key is the drawing function alone. A drawing must therefore be requested with one design
// size, since a second size would get the image made for the first.
const QImage &cachedIcon(QSizeF design, DesignDrawing drawing)
{
    // One image per icon for the life of the process; icons are asked for on the main thread only,
    // but the guard costs nothing.
    static std::mutex lock;
    static QHash<const void *, QImage> images;
    // Held while the icon is drawn as well, so a drawing function must not call cachedIcon: the
    // mutex is not recursive and the call would block.
    std::lock_guard guard(lock);
    auto it = images.find(reinterpret_cast<const void *>(drawing));
    if (it == images.end())
        it = images.insert(reinterpret_cast<const void *>(drawing), makeImage(design, [&](QPainter &painter) {
                               // Frame and design are equal here, so the icon is drawn at scale 1
                               // and the doubling comes from the image's pixel ratio.
                               drawIcon(painter, QRectF(QPointF(0, 0), design),
                                        VRNAVersion6StyleKitResizingBehavior::aspectFit, design, drawing);
                           }));
    return *it;
}

// Symbols are designed in a 20 by 20 y-up canvas as well.
void inSymbolCanvas(QPainter &painter, const std::function<void()> &draw)
{
    // Maps (x, y) to (x, 20 - y). The symbol lands in the 20 by 20 square at the painter's current
    // origin; to place it elsewhere, translate the painter beforehand.
    painter.save();
    painter.translate(0, 20);
    painter.scale(1, -1);
    draw();
    painter.restore();
}

// Describes a panel relative to its frame. Values are given by position, so the field order
// matters to every drawPanel call.
struct Panel {
    std::optional<QColor> fill;
    // The first two move the origin and the last two are added to the size, so the far edge moves
    // by the sum of both. For a frame 100 wide, dx -1.5 and dw 1 give -1.5 to 99.5.
    double dx, dy, dw, dh;
    QColor stroke;
    bool hasStroke;
};

// An outline one unit wide reaches half a unit to each side of the rectangle. The half-unit
// offsets of the callers use this to choose which edges fall inside the frame and which fall just
// outside it.
void drawPanel(QPainter &painter, const QRectF &f, const Panel &panel)
{
    const QRectF rect(f.x() + panel.dx, f.y() + panel.dy, f.width() + panel.dw, f.height() + panel.dh);
    painter.save();
    if (panel.fill)
        painter.fillRect(rect, *panel.fill);
    if (panel.hasStroke) {
        painter.setPen(QPen(panel.stroke, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect);
    }
    painter.restore();
}

const QColor grey92 = QColor::fromRgbF(0.92f, 0.92f, 0.92f);
const QColor grey968 = QColor::fromRgbF(0.968f, 0.968f, 0.968f);

} // namespace

// Returns the rectangle, centred in the target, that the design should fill. The design needs a
// width and height other than zero, because both are divisors. For 13 by 12 in 26 by 48 the
// factors are 2 and 4: aspectFit gives 26 by 24 at y 12, aspectFill gives 52 by 48 at x -13.
QRectF VRNAVersion6StyleKitResizingBehaviorApply(VRNAVersion6StyleKitResizingBehavior behavior, const QRectF &rect,
                                                 const QRectF &target)
{
    if (rect == target || target == QRectF())
        return rect;
    double sx = std::abs(target.width() / rect.width());
    double sy = std::abs(target.height() / rect.height());
    switch (behavior) {
    case VRNAVersion6StyleKitResizingBehavior::aspectFit:
        sx = sy = std::min(sx, sy);
        break;
    case VRNAVersion6StyleKitResizingBehavior::aspectFill:
        sx = sy = std::max(sx, sy);
        break;
    case VRNAVersion6StyleKitResizingBehavior::stretch:
        break;
    case VRNAVersion6StyleKitResizingBehavior::center:
        sx = sy = 1;
        break;
    }
    const QRectF standard = rect.normalized();
    const QSizeF size(standard.width() * sx, standard.height() * sy);
    return QRectF(QPointF(target.x() + (target.width() - size.width()) / 2, target.y() + (target.height() - size.height()) / 2),
                  size);
}

QColor VRNAVersion6StyleKit::clearGradientStart() { return rgb(0.968, 0.968, 0.968); }
// Derived from the start colour, so it follows any change there: 0.968 less 2 percent is about
// 0.949.
QColor VRNAVersion6StyleKit::clearGradientEnd() { return blend(clearGradientStart(), Qt::black, 0.02); }
QColor VRNAVersion6StyleKit::borderColor() { return rgb(0.854, 0.854, 0.854); }
QColor VRNAVersion6StyleKit::darkerBorder() { return rgb(0.752, 0.752, 0.752); }
QColor VRNAVersion6StyleKit::actionTableSelectionFill() { return rgb(0.789, 0.878, 0.95); }
QColor VRNAVersion6StyleKit::actionTableSelectionStroke() { return rgb(0.706, 0.839, 0.95); }
QColor VRNAVersion6StyleKit::actionTableTextMainColor() { return rgb(0, 0, 0); }
QColor VRNAVersion6StyleKit::actionTableTextSecondaryColor() { return rgb(0.326, 0.325, 0.325); }
QColor VRNAVersion6StyleKit::actionTableTextMainColorSelected() { return rgb(1, 1, 1); }
QColor VRNAVersion6StyleKit::actionTableTextSecondaryColorSelected() { return rgb(0.926, 0.926, 0.929); }
QColor VRNAVersion6StyleKit::color2() { return rgb(0.572, 0.572, 0.572); }
QColor VRNAVersion6StyleKit::darkModeDarkerBorderColor() { return rgb(0.374, 0.374, 0.374); }
QColor VRNAVersion6StyleKit::darkModeBorderColor() { return rgb(0.27, 0.27, 0.27); }

// A fraction of 0 gives the first colour and 1 the second; alpha is mixed like the other channels.
// The fraction is not clamped, so callers keep it between 0 and 1.
QColor VRNAVersion6StyleKit::blend(const QColor &a, const QColor &b, double fraction)
{
    const auto mix = [fraction](float x, float y) { return float(x + (y - x) * fraction); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

void VRNAVersion6StyleKit::drawPreviewTableBackgroundWithFrame(QPainter &p, const QRectF &f)
{
    drawPanel(p, f, {QColor(Qt::white), 0, 0, 0, 0, {}, false});
}
void VRNAVersion6StyleKit::drawPreviewPaneRectWithFrame(QPainter &p, const QRectF &f)
{
    drawPanel(p, f, {grey968, 0, 0, 0, 0, {}, false});
}
void VRNAVersion6StyleKit::drawCategoryAndActionRectWithFrame(QPainter &p, const QRectF &f)
{
    // For a 100 by 50 frame the outline runs from (-1.5, 1.5) to (99.5, 50.5): the top and right
    // lines fall inside the frame, the left and bottom ones outside.
    drawPanel(p, f, {grey92, -1.5, 1.5, 1, -1, borderColor(), true});
}
void VRNAVersion6StyleKit::drawMultiStepControllerWithFrame(QPainter &p, const QRectF &f)
{
    // Here just the bottom line falls inside the frame.
    drawPanel(p, f, {grey92, -0.5, -1.5, 1, 1, borderColor(), true});
}
void VRNAVersion6StyleKit::drawGearRectWithFrame(QPainter &p, const QRectF &f)
{
    drawPanel(p, f, {grey92, -0.5, -0.5, 1, 0, borderColor(), true});
    // Thickens the bottom line upwards: at a height of 50 the outline covers 49 to 50 and this bar
    // 48.5 to 49.5.
    p.fillRect(QRectF(f.x(), f.y() + f.height() - 1.5, f.width(), 1), borderColor());
}
void VRNAVersion6StyleKit::drawBottomRectWithFrame(QPainter &p, const QRectF &f)
{
    drawPanel(p, f, {rgb(0.912, 0.912, 0.912), -1, 0, 2, 0, darkerBorder(), true});
}
void VRNAVersion6StyleKit::drawStackedViewWithFrame(QPainter &p, const QRectF &f)
{
    // Only the right line falls inside the frame; the dark variant uses the same offsets.
    drawPanel(p, f, {grey968, -0.5, -0.5, 0, 1, borderColor(), true});
}
void VRNAVersion6StyleKit::drawProcessRectWithFrame(QPainter &p, const QRectF &f)
{
    drawPanel(p, f, {grey92, -0.5, -0.5, 0, 0, borderColor(), true});
}
void VRNAVersion6StyleKit::drawBottomRectInDarkModeWithFrame(QPainter &p, const QRectF &f)
{
    // The dark panels have no fill, so whatever was painted beneath stays visible inside the
    // outline.
    drawPanel(p, f, {std::nullopt, -0.5, -0.5, 2, 0, darkModeDarkerBorderColor(), true});
}
void VRNAVersion6StyleKit::drawGearRectInDarkModeWithFrame(QPainter &p, const QRectF &f)
{
    drawPanel(p, f, {std::nullopt, -0.5, -0.5, 1, 0, darkModeBorderColor(), true});
}
void VRNAVersion6StyleKit::drawStackedViewInDarkModeWithFrame(QPainter &p, const QRectF &f)
{
    drawPanel(p, f, {std::nullopt, -0.5, -0.5, 0, 1, darkModeBorderColor(), true});
}
void VRNAVersion6StyleKit::drawCategoryAndActionRectInDarkModeWithFrame(QPainter &p, const QRectF &f)
{
    // Unlike the light variant, dx is -0.5, which puts the right line outside the frame and leaves
    // the top one.
    drawPanel(p, f, {std::nullopt, -0.5, 1.5, 1, -1, darkModeBorderColor(), true});
}
void VRNAVersion6StyleKit::drawProcessRectInDarkModeWithFrame(QPainter &p, const QRectF &frame)
{
    // Drawn as two thin rectangles instead of one panel. At a height of 50, f is 49 and e is 0:
    // the first starts at y 49.5 and gives the bottom line, the second starts half a unit before
    // the right edge and gives the right line.
    const double h = frame.height();
    const double f = h - 1;
    const double e = std::floor((h - 0.5) * 0.01075);
    p.save();
    p.setPen(QPen(darkModeBorderColor(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(frame.x(), frame.y() + std::floor(1.01087 * f) + 0.5, frame.width(), 1));
    p.drawRect(QRectF(frame.x() + frame.width() - 0.5, frame.y() + e + 0.5, 1, f - e));
    p.restore();
}

// A row that is not highlighted is left untouched, so its background must come from the caller.
void VRNAVersion6StyleKit::drawActionTableRowWithFrame(QPainter &p, const QRectF &frame, bool highlighted)
{
    if (!highlighted)
        return;
    // Three stops of one colour: a flat fill drawn as the gradient it was designed as.
    QLinearGradient gradient(frame.topLeft(), frame.bottomLeft());
    const QColor blue = rgb(0, 0.569, 0.945);
    gradient.setColorAt(0, blue);
    gradient.setColorAt(0.51, blue);
    gradient.setColorAt(1, blue);
    p.fillRect(frame, gradient);
}

void VRNAVersion6StyleKit::drawSeparatorWithFrame(QPainter &p, const QRectF &frame)
{
    const QColor c1 = rgb(0.733, 0.733, 0.733, 0.4);
    const QColor c2 = rgb(0.733, 0.733, 0.733, 0.1);
    const QColor middle = blend(c1, c2, 0.5);
    const double d = frame.width() - 2;
    // Splits the line slightly right of the middle in whole units. At a width of 102, d is 100 and
    // m is 51, so the left part covers 1 to 52 and the right part 52 to 101.
    const double m = std::floor(0.51471 * d + 0.5);
    // Counted from the top of the frame in the painter's (top-left) coordinates.
    const double y = frame.y() + 2;
    p.save();
    // Darken keeps the darker colour, so on an opaque background the line cannot lighten what lies
    // below it.
    p.setCompositionMode(QPainter::CompositionMode_Darken);
    const QRectF left(frame.x() + 1, y, m, 1);
    const QRectF right(frame.x() + 1 + m, y, std::floor(d + 0.5) - m, 1);
    // Both gradients start where the halves meet, so the line is strongest there, with alpha 0.4,
    // and fades to 0.1 at its outer ends.
    QLinearGradient toLeft(left.topRight(), left.topLeft());
    QLinearGradient toRight(right.topLeft(), right.topRight());
    for (QLinearGradient *g : {&toLeft, &toRight}) {
        g->setColorAt(0, c1);
        g->setColorAt(0.75, middle);
        g->setColorAt(1, c2);
    }
    p.fillRect(left, toLeft);
    p.fillRect(right, toRight);
    p.restore();
}

// The design size given here and in the matching imageOf function must agree, or the direct
// drawing and the cached image would differ in proportion.
void VRNAVersion6StyleKit::drawFileIconWithFrame(QPainter &p, const QRectF &f, VRNAVersion6StyleKitResizingBehavior r)
{
    drawIcon(p, f, r, {13, 12}, fileIcon);
}
void VRNAVersion6StyleKit::drawFolderIconWithFrame(QPainter &p, const QRectF &f, VRNAVersion6StyleKitResizingBehavior r)
{
    drawIcon(p, f, r, {13, 12}, folderIcon);
}
void VRNAVersion6StyleKit::drawWarningWithFrame(QPainter &p, const QRectF &f, VRNAVersion6StyleKitResizingBehavior r)
{
    drawIcon(p, f, r, {13, 13}, warning);
}
void VRNAVersion6StyleKit::drawErrorWithFrame(QPainter &p, const QRectF &f, VRNAVersion6StyleKitResizingBehavior r)
{
    drawIcon(p, f, r, {13, 13}, error);
}
void VRNAVersion6StyleKit::drawNotOKImageWithFrame(QPainter &p, const QRectF &f, VRNAVersion6StyleKitResizingBehavior r)
{
    drawIcon(p, f, r, {14, 14}, notOK);
}
void VRNAVersion6StyleKit::drawOKImageWithFrame(QPainter &p, const QRectF &f, VRNAVersion6StyleKitResizingBehavior r)
{
    drawIcon(p, f, r, {14, 14}, ok);
}

void VRNAVersion6StyleKit::drawAddSymbolWithButtonSymbol(QPainter &p, const QColor &colour)
{
    inSymbolCanvas(p, [&] {
        p.fillRect(QRectF(6, 9, 8, 2), colour);
        p.fillRect(QRectF(9, 6, 2, 8), colour);
    });
}
void VRNAVersion6StyleKit::drawRemoveSymbolWithButtonSymbol(QPainter &p, const QColor &colour)
{
    inSymbolCanvas(p, [&] { p.fillRect(QRectF(6, 9, 8, 2), colour); });
}
void VRNAVersion6StyleKit::drawClearSymbolWithButtonSymbol(QPainter &p, const QColor &colour)
{
    inSymbolCanvas(p, [&] {
        // Translate comes before rotate, so the bars turn about their own centre; in the other
        // order the offset itself would be turned.
        p.translate(9.5, 10.5);
        p.rotate(45);
        p.fillRect(QRectF(-5.5, -0.5, 11, 1), colour);
        p.fillRect(QRectF(-0.5, -5.5, 1, 11), colour);
    });
}

const QImage &VRNAVersion6StyleKit::imageOfFileIcon() { return cachedIcon({13, 12}, fileIcon); }
const QImage &VRNAVersion6StyleKit::imageOfFolderIcon() { return cachedIcon({13, 12}, folderIcon); }
const QImage &VRNAVersion6StyleKit::imageOfWarning() { return cachedIcon({13, 13}, warning); }
const QImage &VRNAVersion6StyleKit::imageOfError() { return cachedIcon({13, 13}, error); }
const QImage &VRNAVersion6StyleKit::imageOfNotOKImage() { return cachedIcon({14, 14}, notOK); }
const QImage &VRNAVersion6StyleKit::imageOfOKImage() { return cachedIcon({14, 14}, ok); }

// Not cached, because the result depends on the colour: each call draws a new image of 40 by 40
// pixels, which the caller owns. The other two symbols work the same way.
QImage VRNAVersion6StyleKit::imageOfAddSymbolWithButtonSymbol(const QColor &colour)
{
    return makeImage({20, 20}, [&](QPainter &p) { drawAddSymbolWithButtonSymbol(p, colour); });
}
QImage VRNAVersion6StyleKit::imageOfRemoveSymbolWithButtonSymbol(const QColor &colour)
{
    return makeImage({20, 20}, [&](QPainter &p) { drawRemoveSymbolWithButtonSymbol(p, colour); });
}
QImage VRNAVersion6StyleKit::imageOfClearSymbolWithButtonSymbol(const QColor &colour)
{
    return makeImage({20, 20}, [&](QPainter &p) { drawClearSymbolWithButtonSymbol(p, colour); });
}

} // namespace varnelle
