#pragma once

#include "bricks/framework/ViewCaptures.h"
#include "bricks/walls/Wall.h"

#include <memory>

namespace varnelle {

class Assembly;

// The bordered card at the top of a parameter view: a symbol, a bold title and an explanatory text. Its
// rounded frame is drawn in the palette's colours at paint time, so it follows light and dark appearance.
class ActionBenefitCard : public Wall {
    Q_OBJECT
public:
    // Texts already localized. A symbol name the program does not draw leaves the icon's place empty.
    ActionBenefitCard(const QString &symbolName, const QString &title, const QString &body);
    ~ActionBenefitCard() override;

    ViewCaptures &captures() { return V; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The body in the secondary text colour of the card's current palette.
    void applySecondaryTextColor();
    void buildContent(const QString &symbolName, const QString &title, const QString &body);

    ViewCaptures V;
    std::shared_ptr<Assembly> m_assembly;
};

// The symbols the program draws itself, by their system names ("globe.badge.clock"), in the palette's
// accent colour; any other name draws nothing.
class SymbolImageView : public QWidget {
    Q_OBJECT
public:
    explicit SymbolImageView(const QString &symbolName, QWidget *parent = nullptr);
    bool hasSymbol() const;
    QSize sizeHint() const override { return {48, 48}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbolName;
};

} // namespace varnelle
