/*
 * Paints two kinds of small button by hand from their present state. The bezelled kind fills and
 * outlines itself, then asks the virtual imageWithColor for a symbol in the colour symbolColour
 * picks, so a subclass changes only the symbol. The icon kind renders its icon at the screen's
 * density and recolours it through imageWithTint when disabled or pressed. State and palette are
 * read again on each paint.
 */
#include "views/custom/GradientButtonCell.h"

#include "views/style/VRNAVersion6StyleKit.h"
#include "views/support/MacOSXVersion.h"

#include <QPainter>

namespace varnelle {

QImage imageWithTint(const QImage &image, const QColor &tint)
{
    if (image.isNull())
        return {};
    // Painted in pixels; the ratio is put back afterwards.
    QImage source = image;
    // At ratio 2 a 32-pixel image would be drawn only 16 wide and fill a quarter of the copy. The
    // change is made on a copy of the image, so the caller's keeps its ratio.
    source.setDevicePixelRatio(1);
    QImage tinted(image.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is changed again and returned; a
        // QImage should not be altered while a painter is active on it.
        QPainter painter(&tinted);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, source);
        // SourceAtop takes the colour from the tint and the alpha from what is already there, so
        // half-transparent edge pixels stay half-transparent and empty ones stay empty.
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter.fillRect(tinted.rect(), tint);
    }
    tinted.setDevicePixelRatio(image.devicePixelRatio());
    return tinted;
}

GradientButtonCell::GradientButtonCell(QWidget *parent) : QPushButton(parent)
{
    // Without focus, a click leaves the keyboard in the list or field being edited.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QImage GradientButtonCell::imageWithColor(const QColor &colour) const
{
    return VRNAVersion6StyleKit::imageOfRemoveSymbolWithButtonSymbol(colour);
}

QColor GradientButtonCell::symbolColour() const
{
    // Pressed is tested before disabled. The Active group is named outright, so the symbol does
    // not change colour when the window becomes inactive.
    if (isDown())
        return palette().color(QPalette::Active, QPalette::HighlightedText);
    if (!isEnabled())
        return palette().color(QPalette::Disabled, QPalette::ButtonText);
    return palette().color(QPalette::Active, QPalette::ButtonText);
}

void GradientButtonCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The half-point inset centres the 1-point outline inside the edge: a 20-point button gives
    // 0.5 to 19.5, so the line covers 0 to 1 and 19 to 20.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The bezel: the style kit's light gradient, or the palette's button colour in dark appearance; a
    // pressed button takes the highlight so that its symbol's colour reads on it.
    const bool dark = MacOSXVersion::isInDarkMode();
    if (isDown()) {
        painter.fillRect(frame, palette().color(QPalette::Active, QPalette::Highlight));
    } else if (dark) {
        painter.fillRect(frame, palette().color(QPalette::Button));
    } else {
        QLinearGradient gradient(frame.topLeft(), frame.bottomLeft());
        gradient.setColorAt(0, VRNAVersion6StyleKit::clearGradientStart());
        gradient.setColorAt(0.3, VRNAVersion6StyleKit::blend(VRNAVersion6StyleKit::clearGradientStart(),
                                                             VRNAVersion6StyleKit::clearGradientEnd(), 0.5));
        gradient.setColorAt(1, VRNAVersion6StyleKit::clearGradientEnd());
        painter.fillRect(frame, gradient);
    }
    // The outline comes after the fill, which would otherwise cover its inner half.
    painter.setPen(QPen(dark ? VRNAVersion6StyleKit::darkModeBorderColor() : VRNAVersion6StyleKit::borderColor(), 1));
    painter.drawRect(frame);
    painter.drawImage(QRectF(0, 0, symbolSize, symbolSize), imageWithColor(symbolColour()));
}

QImage AddGradientButtonCell::imageWithColor(const QColor &colour) const
{
    return VRNAVersion6StyleKit::imageOfAddSymbolWithButtonSymbol(colour);
}

QImage ClearAllGradientButtonCell::imageWithColor(const QColor &colour) const
{
    return VRNAVersion6StyleKit::imageOfClearSymbolWithButtonSymbol(colour);
}

SimpleIconButtonCell::SimpleIconButtonCell(QWidget *parent) : QToolButton(parent)
{
    setAutoRaise(true);
}

QColor SimpleIconButtonCell::disabledTint()
{
    return QColor::fromRgbF(2.0f / 3, 2.0f / 3, 2.0f / 3);
}

void SimpleIconButtonCell::paintEvent(QPaintEvent *)
{
    if (icon().isNull())
        return;
    // The image carries its ratio, so the division below gives points: 32 pixels at ratio 2 are
    // shown 16 wide.
    const qreal ratio = devicePixelRatioF();
    QImage image = icon().pixmap(iconSize(), ratio).toImage();
    if (!isEnabled())
        image = imageWithTint(image, disabledTint());
    else if (isDown())
        image = imageWithTint(image, Qt::white);
    const QSizeF shown = QSizeF(image.size()) / image.devicePixelRatio();
    // Shown at its own size, made smaller only when the button is.
    QSizeF fitted = shown;
    // A 32 × 16 icon in a 24 × 24 button becomes 24 × 12 and is centred at (0, 6).
    if (fitted.width() > width() || fitted.height() > height())
        fitted = shown.scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
}

} // namespace varnelle
