#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>

class QPainter;

namespace varnelle {

// How an icon is fitted into a frame: 0 fit inside keeping the aspect ratio, 1 fill keeping it, 2 stretch,
// 3 keep the design size and centre.
enum class VRNAVersion6StyleKitResizingBehavior { aspectFit = 0, aspectFill = 1, stretch = 2, center = 3 };

// The design rectangle fitted into the target by the behaviour, centred in the target. A target equal to
// the design rectangle, or an empty target, leaves the design rectangle unchanged.
QRectF VRNAVersion6StyleKitResizingBehaviorApply(VRNAVersion6StyleKitResizingBehavior behavior, const QRectF &rect,
                                                 const QRectF &target);

// The application's drawing library: colours, panel backgrounds, small status icons and button symbols.
// It keeps no state per view. Icons are designed with the origin at the bottom left and y going up; the
// operations that take a frame take it in the painter's own (top-left) coordinates and flip for the
// drawing. The panel operations draw their rectangles as given, in the painter's coordinates.
class VRNAVersion6StyleKit {
public:
    // Colours.
    static QColor clearGradientStart();
    static QColor clearGradientEnd();
    static QColor borderColor();
    static QColor darkerBorder();
    static QColor actionTableSelectionFill();
    static QColor actionTableSelectionStroke();
    static QColor actionTableTextMainColor();
    static QColor actionTableTextSecondaryColor();
    static QColor actionTableTextMainColorSelected();
    static QColor actionTableTextSecondaryColorSelected();
    static QColor color2();
    static QColor darkModeDarkerBorderColor();
    static QColor darkModeBorderColor();
    // Blend of two colours: `fraction` of the way from a to b.
    static QColor blend(const QColor &a, const QColor &b, double fraction);

    // Panels (frames in the painter's coordinates).
    static void drawPreviewTableBackgroundWithFrame(QPainter &painter, const QRectF &frame);
    static void drawPreviewPaneRectWithFrame(QPainter &painter, const QRectF &frame);
    static void drawCategoryAndActionRectWithFrame(QPainter &painter, const QRectF &frame);
    static void drawMultiStepControllerWithFrame(QPainter &painter, const QRectF &frame);
    static void drawGearRectWithFrame(QPainter &painter, const QRectF &frame);
    static void drawBottomRectWithFrame(QPainter &painter, const QRectF &frame);
    static void drawStackedViewWithFrame(QPainter &painter, const QRectF &frame);
    static void drawProcessRectWithFrame(QPainter &painter, const QRectF &frame);
    static void drawBottomRectInDarkModeWithFrame(QPainter &painter, const QRectF &frame);
    static void drawGearRectInDarkModeWithFrame(QPainter &painter, const QRectF &frame);
    static void drawStackedViewInDarkModeWithFrame(QPainter &painter, const QRectF &frame);
    static void drawCategoryAndActionRectInDarkModeWithFrame(QPainter &painter, const QRectF &frame);
    static void drawProcessRectInDarkModeWithFrame(QPainter &painter, const QRectF &frame);
    static void drawPreviewTableBackgroundInDarkModeWithFrame(QPainter &, const QRectF &) {}
    static void drawPreviewPaneRectInDarkModeWithFrame(QPainter &, const QRectF &) {}
    static void drawMultiStepContainerViewWithFrame(QPainter &, const QRectF &) {}
    static void drawActionTableRowWithFrame(QPainter &painter, const QRectF &frame, bool highlighted);
    static void drawSeparatorWithFrame(QPainter &painter, const QRectF &frame);

    // Icons fitted into a frame.
    static void drawFileIconWithFrame(QPainter &painter, const QRectF &frame, VRNAVersion6StyleKitResizingBehavior resizing);
    static void drawFolderIconWithFrame(QPainter &painter, const QRectF &frame, VRNAVersion6StyleKitResizingBehavior resizing);
    static void drawWarningWithFrame(QPainter &painter, const QRectF &frame, VRNAVersion6StyleKitResizingBehavior resizing);
    static void drawErrorWithFrame(QPainter &painter, const QRectF &frame, VRNAVersion6StyleKitResizingBehavior resizing);
    static void drawNotOKImageWithFrame(QPainter &painter, const QRectF &frame, VRNAVersion6StyleKitResizingBehavior resizing);
    static void drawOKImageWithFrame(QPainter &painter, const QRectF &frame, VRNAVersion6StyleKitResizingBehavior resizing);

    // Symbols of the small square buttons, in a 20 by 20 canvas.
    static void drawAddSymbolWithButtonSymbol(QPainter &painter, const QColor &colour);
    static void drawRemoveSymbolWithButtonSymbol(QPainter &painter, const QColor &colour);
    static void drawClearSymbolWithButtonSymbol(QPainter &painter, const QColor &colour);

    // Icon images at their design size, made once and then shared.
    static const QImage &imageOfFileIcon();
    static const QImage &imageOfFolderIcon();
    static const QImage &imageOfWarning();
    static const QImage &imageOfError();
    static const QImage &imageOfNotOKImage();
    static const QImage &imageOfOKImage();
    // New 20 by 20 images on every call.
    static QImage imageOfAddSymbolWithButtonSymbol(const QColor &colour);
    static QImage imageOfRemoveSymbolWithButtonSymbol(const QColor &colour);
    static QImage imageOfClearSymbolWithButtonSymbol(const QColor &colour);
};

} // namespace varnelle
