/*
 * Implements the container views that controls are built into: plain walls, walls with an inner
 * effect view, tabbed pages and a grid. A wall owns a factory that is pointed at the wall itself,
 * and the effect walls redirect the factory's creation target to their inner view. Most placement
 * is by constraints, added once the views concerned have their parents; the grid relies on Qt's
 * grid layout instead. Painting goes from background to borders, with border rectangles computed
 * bottom-up and turned over for the screen.
 */
#include "bricks/walls/Wall.h"

#include "bricks/walls/BricksFactory.h"
#include "platform/layout/AutoLayout.h"
#include "platform/layout/ConstraintLayout.h"
#include "shell/controls/NiblessViewController.h"

#include <QGridLayout>
#include <QPainter>
#include <QTabBar>

#include <cstdio>

namespace varnelle {

Wall::Wall(const QRect &frame, QWidget *parent)
    : QWidget(parent), m_endOfLifeBag(std::make_unique<EndOfLifeBag>()), m_factory(std::make_unique<BricksFactory>())
{
    setGeometry(frame);
    setTranslatesAutoresizingMaskIntoConstraints(this, false);
    // Container and creation target are set separately so that a derived wall can move the second
    // and leave the first.
    m_factory->setContainerView(this);
    m_factory->setElementCreationTarget(this);
}

// Members are destroyed in reverse order of declaration, so without the explicit reset the factory
// would go before the bag, and closures could no longer use it. Parts that belong to a derived
// class are already gone here.
Wall::~Wall()
{
    // The bag runs its closures while the wall is still whole.
    m_endOfLifeBag.reset();
}

// No value means no fill, so whatever lies behind the wall shows through.
void Wall::setBackgroundColor(const std::optional<QColor> &color)
{
    m_backgroundColor = color;
    update();
}

void Wall::setBorderColor(const QColor &color)
{
    m_borderColor = color;
    update();
}

Wall *Wall::createCenteredWallInside()
{
    return m_factory->wall(std::nullopt, [](LayoutConstraintMaker &maker) {
        maker.container()
            .pin(SmartLayoutDirectionsType::top, 0)
            .pin(SmartLayoutDirectionsType::bottom, 0)
            .pin(SmartLayoutDirectionsType::centerX, 0);
    });
}

void Wall::fillWallWith(NiblessViewController *viewController)
{
    QWidget *view = viewController->view();
    // A controller without a view leaves the wall unchanged.
    if (!view)
        return;
    // Counts direct children only, before the view moves in. The flush makes the line appear at
    // once even when the output is buffered.
    std::printf("new view subview count: %d\n", int(view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size()));
    std::fflush(stdout);
    view->setParent(this);
    // Qt hides a widget when its parent changes, so it has to be shown again.
    view->show();
    addConstraints(this, makeConstraints(this, [view](LayoutConstraintMaker &maker) {
                       maker.and_(view)
                           .pin(SmartLayoutDirectionsType::top, 0)
                           .pin(SmartLayoutDirectionsType::bottom, 0)
                           .pin(SmartLayoutDirectionsType::left, 0)
                           .pin(SmartLayoutDirectionsType::right, 0);
                   }));
}

// The factor measures the wall on the side named by the direction, and the other wall takes what
// is left. In a wall 300 high, a bottom split with constant 100 gives the second wall the lower
// 100 and the first the upper 200; proportional 0.25 would give the second 75.
std::pair<Wall *, Wall *> Wall::split(SplittingSize size, double factor, SplitDirection direction)
{
    auto *a = new Wall(QRect(), this);
    auto *b = new Wall(QRect(), this);
    using A = LayoutAttribute;
    const bool vertical = direction == SplitDirection::top || direction == SplitDirection::bottom;
    // The first wall lies at the top or left whatever the direction, so for bottom and right it is
    // the second that gets the size.
    Wall *sized = (direction == SplitDirection::top || direction == SplitDirection::left) ? a : b;
    Wall *rest = sized == a ? b : a;
    A edge = A::top; // the receiver's edge the sized wall lies on
    // The sized wall's opposite edge, where the rest begins.
    A away = A::bottom;
    switch (direction) {
    case SplitDirection::top: edge = A::top; away = A::bottom; break;
    case SplitDirection::bottom: edge = A::bottom; away = A::top; break;
    case SplitDirection::left: edge = A::left; away = A::right; break;
    case SplitDirection::right: edge = A::right; away = A::left; break;
    }
    const A extent = vertical ? A::height : A::width;
    const A across1 = vertical ? A::left : A::top;
    const A across2 = vertical ? A::right : A::bottom;
    const auto equal = [](QWidget *item, A attribute, QWidget *other, A otherAttribute, double multiplier = 1.0) {
        return LayoutConstraint::constraintWithItem(item, attribute, LayoutRelation::equal, other, otherAttribute,
                                                    multiplier, 0);
    };
    QList<LayoutConstraintPtr> sizedConstraints;
    // A constant length relates to no other item; a proportional one is a multiple of the wall's
    // own extent and so follows its later resizing.
    if (size == SplittingSize::constant)
        sizedConstraints.append(LayoutConstraint::constraintWithItem(sized, extent, LayoutRelation::equal, nullptr,
                                                                     A::notAnAttribute, 1.0, factor));
    else
        sizedConstraints.append(equal(sized, extent, this, extent, factor));
    sizedConstraints << equal(sized, edge, this, edge) << equal(sized, across1, this, across1)
                     << equal(sized, across2, this, across2);
    addConstraints(this, sizedConstraints);
    // The rest's edge facing the sized wall meets the sized wall's far edge.
    addConstraints(this, {equal(rest, edge, sized, away), equal(rest, away, this, away),
                          equal(rest, across1, this, across1), equal(rest, across2, this, across2)});
    // Qt does not show children added to a parent that is already visible. If the wall is still
    // hidden, they appear along with it.
    if (isVisible()) {
        a->show();
        b->show();
    }
    return {a, b};
}

// The side borders give up one point for each horizontal border, so corners are not painted twice,
// which would show with a translucent colour. A wall of 100 by 50 with all four gives right (99,
// 1, 1, 48), left (0, 1, 1, 48), top (0, 49, 100, 1) and bottom (0, 0, 100, 1).
QList<QRectF> Wall::borderRects() const
{
    QList<QRectF> rects;
    const double x = 0, y = 0, w = width(), h = height();
    const double maxX = x + w, maxY = y + h;
    double sideHeight = h;
    double sideY = y;
    if (m_drawTopBorder)
        sideHeight -= 1;
    if (m_drawBottomBorder) {
        sideHeight -= 1;
        // Only the bottom border moves the start of the sides, since y counts up from there; the
        // top one just shortens them.
        sideY = y + 1;
    }
    if (m_drawRightBorder)
        rects.append(QRectF(maxX - 1, sideY, 1, sideHeight));
    if (m_drawLeftBorder)
        rects.append(QRectF(x, sideY, 1, sideHeight));
    if (m_drawTopBorder)
        rects.append(QRectF(x, maxY - 1, w, 1));
    if (m_drawBottomBorder)
        rects.append(QRectF(x, y, w, 1));
    return rects;
}

void Wall::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF bounds = rect();
    // A drawing function replaces the colour fill. It gets the widget's own rectangle, not the
    // bottom-up coordinates of the borders.
    if (m_backgroundDrawingFunc)
        m_backgroundDrawingFunc(bounds);
    else if (m_backgroundColor)
        painter.fillRect(bounds, *m_backgroundColor);
    if (!m_drawLeftBorder && !m_drawRightBorder && !m_drawTopBorder && !m_drawBottomBorder)
        return;
    // The rectangles count from the bottom, as the borders' names do; a flipped wall counts from the top,
    // which is where Qt counts from.
    for (const QRectF &r : borderRects()) {
        // In a wall 50 high the top border at y 49 comes out at 50 - 49 - 1 = 0, the first line on
        // the screen.
        const QRectF onScreen = m_inheritsFlipped ? r : QRectF(r.x(), height() - r.y() - r.height(), r.width(), r.height());
        painter.fillRect(onScreen, m_borderColor);
    }
}

WallWithInstrinsicSize::WallWithInstrinsicSize(const QRect &frame, QWidget *parent) : Wall(frame, parent)
{
    // Taken once from the frame passed in; resizing the wall later does not change it.
    setIntrinsicContentSize(this, QSizeF(frame.size()));
    setTranslatesAutoresizingMaskIntoConstraints(this, false);
}

WallWithUnconfiguredSpecialEffectsView::WallWithUnconfiguredSpecialEffectsView(const QRect &frame, QWidget *parent)
    : Wall(frame, parent), m_effectView(new QWidget(this))
{
    setTranslatesAutoresizingMaskIntoConstraints(m_effectView, false);
    addConstraints(this, makeConstraints(m_effectView, [](LayoutConstraintMaker &maker) { maker.fillContainer(); }));
    // From here on the factory creates controls in the effect view, while its container is still
    // the wall.
    factory().setElementCreationTarget(m_effectView);
}

WallWithSpecialEffectsView::WallWithSpecialEffectsView(const QRect &frame, QWidget *parent)
    : WallWithUnconfiguredSpecialEffectsView(frame, parent)
{
    // The dark material: a dark translucent fill with light text.
    QPalette palette = m_effectView->palette();
    // An alpha of 230 out of 255 is about 90 percent opaque. Child widgets inherit the palette, so
    // text in controls placed here turns light as well.
    palette.setColor(QPalette::Window, QColor(30, 30, 30, 230));
    palette.setColor(QPalette::WindowText, QColor(235, 235, 235));
    palette.setColor(QPalette::Text, QColor(235, 235, 235));
    palette.setColor(QPalette::ButtonText, QColor(235, 235, 235));
    m_effectView->setPalette(palette);
    // Without this Qt would not paint the palette's window colour behind a plain child widget.
    m_effectView->setAutoFillBackground(true);
}

TabWall::TabWall(const QRect &frame, QWidget *parent) : QTabWidget(parent)
{
    setGeometry(frame);
    setTranslatesAutoresizingMaskIntoConstraints(this, false);
    tabBar()->hide(); // no tabs, no border: pages are switched in code
    setDocumentMode(true);
    setAutoFillBackground(false);
}

Wall *TabWall::createNewWall()
{
    auto *item = new QWidget;
    // Read before addTab(), when the count equals the index the page is about to get: 0 for the
    // first.
    item->setProperty("tabIdentifier", count());
    auto *wall = new Wall(QRect(), item);
    addConstraints(item, makeConstraints(wall, [](LayoutConstraintMaker &maker) { maker.fillContainer(); }));
    // Callers know only the wall, but the tab widget switches by page, so the map leads from one
    // to the other.
    m_contentWallToTabViewItem.insert(wall, item);
    addTab(item, QString());
    return wall;
}

void TabWall::switchToWall(Wall *wall)
{
    QWidget *item = m_contentWallToTabViewItem.value(wall);
    // A wall that was not made by this view has no page and is ignored, as is the one already in
    // front.
    if (!item || currentWidget() == item)
        return;
    setCurrentWidget(item);
    update();
}

bool TabWall::isCurrentWall(Wall *wall) const
{
    QWidget *item = m_contentWallToTabViewItem.value(wall);
    // The test for a page matters when there are no tabs: currentWidget() is then null and would
    // equal the null found for an unknown wall.
    return item && currentWidget() == item;
}

GridWall::GridWall(const QRect &frame, QWidget *parent) : QWidget(parent), m_grid(new QGridLayout(this))
{
    setGeometry(frame);
    setTranslatesAutoresizingMaskIntoConstraints(this, false);
    // The style's default margins would otherwise set the cells in from the edge.
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(8);
    m_grid->setVerticalSpacing(8);
}

// Each call uses up a row, even with an empty list, so indices handed out earlier stay valid.
int GridWall::addRow(const QList<QWidget *> &views)
{
    const int row = m_rows++;
    for (int column = 0; column < views.size(); ++column)
        m_grid->addWidget(views[column], row, column, Qt::AlignLeft | Qt::AlignVCenter);
    return row;
}

// Gives null for an empty or unknown cell. Every cell covered by a merged view answers with that
// view.
QWidget *GridWall::cellView(int row, int column) const
{
    QLayoutItem *item = m_grid->itemAtPosition(row, column);
    return item ? item->widget() : nullptr;
}

// An axis without a value keeps its present alignment: a cell at left and centre given only a top
// y becomes left and top.
void GridWall::setCellPlacement(int row, int column, std::optional<Qt::Alignment> x, std::optional<Qt::Alignment> y)
{
    QWidget *view = cellView(row, column);
    if (!view)
        return;
    const Qt::Alignment current = m_grid->itemAtPosition(row, column)->alignment();
    const Qt::Alignment horizontal = x ? *x : (current & Qt::AlignHorizontal_Mask);
    const Qt::Alignment vertical = y ? *y : (current & Qt::AlignVertical_Mask);
    m_grid->setAlignment(view, horizontal | vertical);
}

void GridWall::setRowPlacement(int row, Qt::Alignment y)
{
    // Runs over the columns of the whole grid; cells this row leaves empty are skipped by
    // setCellPlacement().
    for (int column = 0; column < m_grid->columnCount(); ++column)
        setCellPlacement(row, column, std::nullopt, y);
}

void GridWall::setRowHeight(int row, int height)
{
    // This is a minimum, so taller content still makes the row grow.
    m_grid->setRowMinimumHeight(row, height);
}

// Columns come before rows here, while addWidget() takes rows first. Only the view in the first
// cell is stretched, and views in other covered cells stay in the grid, so those cells should be
// empty. mergeCells(0, 2, 1, 1) spreads the view at row 1, column 0 over columns 0 and 1.
void GridWall::mergeCells(int firstColumn, int columnCount, int firstRow, int rowCount)
{
    QWidget *view = cellView(firstRow, firstColumn);
    if (!view)
        return;
    // Must be read before removeWidget(), which deletes the layout item that holds it.
    const Qt::Alignment alignment = m_grid->itemAtPosition(firstRow, firstColumn)->alignment();
    m_grid->removeWidget(view);
    m_grid->addWidget(view, firstRow, firstColumn, rowCount, columnCount, alignment);
}

// The wall has no parent, so it belongs to the caller until it is given one.
Wall *newRootWall()
{
    auto *wall = new Wall;
    new ConstraintLayout(wall);
    return wall;
}

} // namespace varnelle
