#pragma once

#include <QColor>
#include <QImage>
#include <QPushButton>
#include <QToolButton>

namespace varnelle {

// A copy of the image in which every opaque pixel takes the tint (its alpha kept); a null image gives a
// null image. The copy has the image's size in pixels and its device pixel ratio.
QImage imageWithTint(const QImage &image, const QColor &tint);

// The small square button of the list editors: a bezel and a 20 × 20 symbol drawn at its top left in
// the palette's button-text colour, the highlighted-text colour on the highlight while pressed, and the
// disabled button-text colour while disabled. Its title is never drawn. The plain cell shows a minus.
class GradientButtonCell : public QPushButton {
    Q_OBJECT
public:
    static constexpr int symbolSize = 20;

    explicit GradientButtonCell(QWidget *parent = nullptr);

    // The symbol in the given colour; each kind of button draws its own.
    virtual QImage imageWithColor(const QColor &colour) const;
    // The colour the symbol has in the button's present state.
    QColor symbolColour() const;

    QSize sizeHint() const override { return QSize(symbolSize, symbolSize); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

class AddGradientButtonCell : public GradientButtonCell {
    Q_OBJECT
public:
    using GradientButtonCell::GradientButtonCell;
    QImage imageWithColor(const QColor &colour) const override;
};

class RemoveGradientButtonCell : public GradientButtonCell {
    Q_OBJECT
public:
    using GradientButtonCell::GradientButtonCell;
};

class ClearAllGradientButtonCell : public GradientButtonCell {
    Q_OBJECT
public:
    using GradientButtonCell::GradientButtonCell;
    QImage imageWithColor(const QColor &colour) const override;
};

// A borderless button that is only its icon: unchanged while enabled, white while pressed, light grey
// while disabled. Without an icon it draws nothing at all.
class SimpleIconButtonCell : public QToolButton {
    Q_OBJECT
public:
    explicit SimpleIconButtonCell(QWidget *parent = nullptr);

    // The light grey a disabled icon takes.
    static QColor disabledTint();

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace varnelle
