/*
 * Builds and paints a rounded card with an icon, a bold title, a wrapping text and a button that
 * opens a product page in the browser. The constructor calls buildContent, which builds the
 * directives into an assembly, adds its first view to the card, applies the layout recipe and
 * activates the assembly, in that order. The names captured in V connect the built views to the
 * recipe, so a name changed in one place must change in the other. Background and border are drawn
 * in paintEvent, and each resize is announced through frameChanged.
 */
#include "actions/declarative/GeovantInvitationCard.h"

#include "actions/declarative/DeclarativeSupport.h"
#include "actions/declarative/ParameterWallAssembly.h"
#include "bricks/controls/Buttons.h"
#include "bricks/controls/Labels.h"
#include "bricks/framework/LayoutConstraintMaker.h"
#include "bricks/framework/LayoutRecipe.h"
#include "bricks/walls/ContainerDirectives.h"
#include "news/CompanyProduct.h"
#include "news/NewsSettings.h"
#include "platform/layout/AutoLayout.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace varnelle {

namespace {

namespace B = BuildDirectivesNamespace;
using namespace LayoutRecipeNamespace;

// The application's icon: a map pin on a rounded green tile, drawn rather than shipped as an image.
QPixmap geotaggingIcon(qreal devicePixelRatio)
{
    // Side in logical units. At a ratio of 2 the pixmap has 96 by 96 device pixels, while the
    // coordinates below still run from 0 to 48, because the ratio is set before the painter opens.
    const int side = 48;
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap has undefined contents; without this the area outside the rounded tile could
    // show noise.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2e, 0x9e, 0x5b));
    painter.drawRoundedRect(QRectF(2, 2, side - 4, side - 4), 10, 10);
    QPainterPath pin;
    // The outline starts at the tip (24, 40), climbs the left side to (13, 20), crosses the top
    // and comes down the right side as a mirror image about x = 24.
    pin.moveTo(24, 40);
    pin.cubicTo(16, 30, 13, 25, 13, 20);
    // The rectangle gives a circle of radius 11 around (24, 20). Starting at 180 degrees, its left
    // point, a sweep of -180 runs clockwise over the top (24, 9) to (35, 20).
    pin.arcTo(QRectF(13, 9, 22, 22), 180, -180);
    pin.cubicTo(35, 25, 32, 30, 24, 40);
    painter.setBrush(Qt::white);
    painter.drawPath(pin);
    painter.setBrush(QColor(0x2e, 0x9e, 0x5b));
    // A dot in the tile's green at the centre of the arc, so it looks like a hole in the pin.
    painter.drawEllipse(QPointF(24, 20), 4.5, 4.5);
    return pixmap;
}

} // namespace

GeovantInvitationCard::GeovantInvitationCard(const QRect &frame, QWidget *parent) : Wall(frame, parent)
{
    setTranslatesAutoresizingMaskIntoConstraints(this, false);
    buildContent();
}

GeovantInvitationCard::~GeovantInvitationCard() = default;

const QUrl &GeovantInvitationCard::learnMoreURL()
{
    // Made once, so the returned reference stays valid. Resolving replaces whatever follows the
    // last slash of the base: a path /a/b/ with the value c gives /a/b/c/, while /a/b would give
    // /a/c/.
    static const QUrl url = QUrl(QString::fromLatin1(news_settings::productTilesBaseURL))
                                .resolved(QUrl(company_products::rawValue(CompanyProduct::geomarker) + QLatin1Char('/')));
    return url;
}

QString GeovantInvitationCard::productName()
{
    return company_products::productName(CompanyProduct::geomarker);
}

// The Wall's background callback has no painter of its own to draw with, so the card paints here.
void GeovantInvitationCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a unit inward puts the centre of the 1 unit wide line on pixel centres: on a card 300
    // wide the sides run at 0.5 and 299.5. On whole coordinates the line would blur over two
    // pixels and be half cut off at the edge.
    const QRectF inset = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(inset, 10, 10);
    painter.fillPath(path, palette().color(QPalette::Base));
    QColor separator = palette().color(QPalette::WindowText);
    // A faint tint of the text colour, read at each paint, so the border follows a light or dark
    // palette.
    separator.setAlphaF(0.15);
    painter.setPen(QPen(separator, 1));
    painter.drawPath(path);
}

void GeovantInvitationCard::resizeEvent(QResizeEvent *event)
{
    // The base handles the new size before listeners hear of it.
    Wall::resizeEvent(event);
    emit frameChanged();
}

void GeovantInvitationCard::buildContent()
{
    auto *icon = new QLabel;
    // Drawn once, for the pixel ratio at construction; scaled contents then fit it to the label's
    // size.
    icon->setPixmap(geotaggingIcon(devicePixelRatioF()));
    icon->setScaledContents(true);
    icon->setAlignment(Qt::AlignCenter);
    icon->setAccessibleName(QString());
    icon->setFocusPolicy(Qt::NoFocus);
    setTranslatesAutoresizingMaskIntoConstraints(icon, false);
    for (const Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        // Low priorities, so that the recipe's fixed 48 by 48 decides the size and not the pixmap.
        setContentHuggingPriority(icon, 250, orientation);
        setContentCompressionResistancePriority(icon, 250, orientation);
    }
    const auto directives = makeBuildDirectives([&] {
        return BuildDirectiveBuilder::buildBlock(
            B::Wall([&] {
                return BuildDirectiveBuilder::buildBlock(
                    B::EmbeddedControl(icon).capture(V["icon"]),
                    B::StaticLabel(localizable("Need to geotag photos or videos?", "ChangeTag: invitation card title"))
                        .style([](QLabel *label) {
                            QFont font = label->font();
                            font.setBold(true);
                            label->setFont(font);
                        })
                        .capture(V["title"]),
                    B::MultilineText(localizable("This action can only write raw GPS tag values. %1 is our purpose-built "
                                               "geotagging tool: drop files on a map, copy locations between photos "
                                               "and videos, add place names and fix wrong locations.",
                                               "ChangeTag: invitation card body")
                                         .arg(productName()))
                        .style([](QLabel *label) {
                            // As tall as its lines at the card's width: a taller label would centre
                            // them, far from the title and the button.
                            wrapsToItsWidth(label)->setFont(SingleLineLabel::smallFont());
                            label->setForegroundRole(QPalette::PlaceholderText);
                        })
                        .capture(V["body"]),
                    B::PushButton(localizable("Learn More\u2026", "ChangeTag: invitation card button"))
                        .small()
                        .onClick([] { QDesktopServices::openUrl(learnMoreURL()); })
                        .capture(V["button"]));
            })
                .capture(V["content"]));
    });
    // Kept as a member because the bindings live only as long as the assembly.
    m_assembly = build(directives);
    // The content fills the card, so the height that the recipe gives the content is also the
    // card's.
    add(this, m_assembly->first(), [](LayoutConstraintMaker &maker) { maker.fillContainer(); });
    const auto recipe = makeLayoutRecipe([this] {
        return LayoutDirectiveBuilder::buildBlock(Block(V["content"], [this] {
            return LayoutDirectiveBuilder::buildBlock(
                V["icon"].top(12), V["icon"].left(12), V["icon"].width(48), V["icon"].height(48),
                V["title"].top(12), V["title"].after(V["icon"], 12), V["title"].right(-12),
                V["body"].below(V["title"], 4), V["body"].sameLeft(V["title"]), V["body"].right(-12),
                V["button"].below(V["body"], 8), V["button"].sameLeft(V["title"]), V["button"].bottom(-12));
        }));
    });
    varnelle::apply(recipe, this);
    m_assembly->activate();
}

} // namespace varnelle
