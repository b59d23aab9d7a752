/*
 * Builds and paints an information card: a symbol, a bold title and a wrapping text inside a
 * rounded frame. The constructor builds the three views as captures, lays them out by their
 * capture names and then colours the text. The symbol is drawn with painter calls scaled to the
 * widget, not loaded from an image. Frame and symbol read the palette at each paint, while the
 * text colour is stored in the label and has to be renewed when the palette changes.
 */
#include "actions/declarative/ActionBenefitCard.h"

#include "actions/declarative/ParameterWallAssembly.h"

#include "bricks/controls/Labels.h"
#include "bricks/framework/LayoutDirective.h"
#include "bricks/framework/LayoutRecipe.h"
#include "bricks/walls/ContainerDirectives.h"
#include "platform/layout/AutoLayout.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace varnelle {

namespace B = BuildDirectivesNamespace;
using namespace LayoutRecipeNamespace;

namespace {

constexpr const char *globeBadgeClock = "globe.badge.clock";

// A globe with meridians and parallels, and a clock badge at its lower right.
void drawGlobeBadgeClock(QPainter &painter, const QRectF &area, const QColor &color)
{
    // The drawing is fitted into the largest centred square, so it is never stretched. An area of
    // 60 by 48 gives a side of 48 with 6 free at the left and right.
    const double side = std::min(area.width(), area.height());
    const QRectF square(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
    // Line width grows with the symbol but never falls below 1: a side of 48 gives 2, and a side
    // of 12 gives 1 instead of 0.5.
    const double stroke = std::max(1.0, side / 24);
    painter.setPen(QPen(color, stroke));
    painter.setBrush(Qt::NoBrush);

    // The globe takes 78 percent of the side and sits at the upper left, which leaves the lower
    // right corner for the badge. The inset of one stroke keeps its outline inside the square.
    const QRectF globe(square.left() + stroke, square.top() + stroke, side * 0.78, side * 0.78);
    painter.drawEllipse(globe);
    // An ellipse of half the width reads as two curved meridians; the straight line after it is
    // the middle one.
    painter.drawEllipse(QRectF(globe.center().x() - globe.width() / 4, globe.top(), globe.width() / 2, globe.height()));
    painter.drawLine(QPointF(globe.center().x(), globe.top()), QPointF(globe.center().x(), globe.bottom()));
    painter.drawLine(QPointF(globe.left(), globe.center().y()), QPointF(globe.right(), globe.center().y()));
    for (double f : {0.25, 0.75}) {
        const double y = globe.top() + globe.height() * f;
        // Half the length of the circle's chord at that height, so the parallel ends on the
        // outline. For f = 0.25 the root is about 0.433, so a globe 37.44 wide gets a half chord
        // of about 16.2.
        const double half = std::sqrt(0.25 - (f - 0.5) * (f - 0.5)) * globe.width();
        painter.drawLine(QPointF(globe.center().x() - half, y), QPointF(globe.center().x() + half, y));
    }

    const double badgeSide = side * 0.46;
    const QRectF badge(square.right() - badgeSide, square.bottom() - badgeSide, badgeSide, badgeSide);
    // The badge covers the globe behind it.
    painter.setBrush(painter.background());
    painter.setPen(Qt::NoPen);
    // One stroke larger than the badge on each side, which leaves a ring in the background colour
    // between the badge and the globe's lines.
    painter.drawEllipse(badge.adjusted(-stroke, -stroke, stroke, stroke));
    painter.setBrush(color);
    painter.drawEllipse(badge);
    // The clock hands use the background colour, so they look cut out of the filled badge. One
    // points up and one to the right.
    painter.setPen(QPen(painter.background().color(), stroke, Qt::SolidLine, Qt::RoundCap));
    const QPointF centre = badge.center();
    painter.drawLine(centre, QPointF(centre.x(), badge.top() + badgeSide * 0.22));
    painter.drawLine(centre, QPointF(badge.right() - badgeSide * 0.25, centre.y()));
}

} // namespace

SymbolImageView::SymbolImageView(const QString &symbolName, QWidget *parent) : QWidget(parent), m_symbolName(symbolName)
{
    setTranslatesAutoresizingMaskIntoConstraints(this, false);
    setAccessibleName(QString());
}

bool SymbolImageView::hasSymbol() const
{
    return m_symbolName == QLatin1String(globeBadgeClock);
}

void SymbolImageView::paintEvent(QPaintEvent *)
{
    if (!hasSymbol())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Has to be set before drawing: the symbol takes its ring and clock hands from the painter's
    // background. Base is also the colour that the card fills its frame with.
    painter.setBackground(palette().color(QPalette::Base));
    drawGlobeBadgeClock(painter, QRectF(rect()), palette().color(QPalette::Highlight));
}

ActionBenefitCard::ActionBenefitCard(const QString &symbolName, const QString &title, const QString &body)
{
    setTranslatesAutoresizingMaskIntoConstraints(this, false);
    // Drawn in paintEvent: the colours are the palette's at that moment, so the card follows the appearance.
    setBackgroundDrawingFunc([](const QRectF &) {});
    buildContent(symbolName, title, body);
}

ActionBenefitCard::~ActionBenefitCard() = default;

// The order matters: building the directives fills V with the named views, the recipe then looks
// them up by name, and the secondary colour can be applied only once the body label exists.
void ActionBenefitCard::buildContent(const QString &symbolName, const QString &title, const QString &body)
{
    auto *icon = new SymbolImageView(symbolName);
    const BuildDirectiveList directives = makeBuildDirectives([&] {
        return BuildDirectiveBuilder::buildBlock(B::Wall([&] {
                                                      return BuildDirectiveBuilder::buildBlock(
                                                          B::EmbeddedControl(icon).capture(V["icon"]),
                                                          B::StaticLabel(title)
                                                              .style([](QLabel *label) {
                                                                  QFont font = SingleLineLabel::regularFont();
                                                                  font.setBold(true);
                                                                  label->setFont(font);
                                                              })
                                                              .capture(V["title"]),
                                                          B::MultilineText(body)
                                                              .style([](QLabel *label) {
                                                                  wrapsToItsWidth(label)->setFont(
                                                                      SingleLineLabel::smallFont());
                                                              })
                                                              .capture(V["body"]));
                                                  }).capture(V["content"]));
    });
    m_assembly = build(directives);
    // The content wall fills the card, so the margins in the recipe below are measured from the
    // card's own edges.
    add(this, m_assembly->first(), [](LayoutConstraintMaker &maker) { maker.fillContainer(); });
    varnelle::apply(makeLayoutRecipe([&] {
                        return LayoutDirectiveBuilder::buildBlock(Block(V["content"], [&] {
                            // The icon ends at 12 + 48 = 60, so title and body start at 72; in a
                            // card 300 wide they get 300 - 72 - 12 = 216. The body is tied to both
                            // the title above and the bottom edge, so the height its wrapped text
                            // needs carries over to the card.
                            return LayoutDirectiveBuilder::buildBlock(
                                V["icon"].top(12), V["icon"].left(12), V["icon"].width(48), V["icon"].height(48),
                                V["title"].top(12), V["title"].after(V["icon"], 12), V["title"].right(-12),
                                V["body"].below(V["title"], 4), V["body"].right(-12), V["body"].bottom(-12),
                                V["body"].sameLeft(V["title"]));
                        }));
                    }),
                    this);
    m_assembly->activate();
    applySecondaryTextColor();
}

void ActionBenefitCard::applySecondaryTextColor()
{
    auto *body = qobject_cast<QLabel *>(V.getView(QStringLiteral("body")));
    if (!body)
        return;
    // Taken from the card's palette, not the label's: the label keeps the colour set here earlier,
    // so reading it back would never pick up a new appearance.
    QColor secondary = palette().color(QPalette::WindowText);
    secondary.setAlphaF(0.6);
    // A copy of the label's palette is changed, which leaves its other colour roles as they are.
    QPalette bodyPalette = body->palette();
    bodyPalette.setColor(QPalette::WindowText, secondary);
    body->setPalette(bodyPalette);
}

void ActionBenefitCard::changeEvent(QEvent *event)
{
    Wall::changeEvent(event);
    // The label's text colour was set explicitly and does not follow the card's palette by itself.
    if (event->type() == QEvent::PaletteChange)
        applySecondaryTextColor();
}

void ActionBenefitCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(path, palette().color(QPalette::Base));
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawPath(path);
}

} // namespace varnelle
