#pragma once

// The framework's containers. A Wall is a plain view that controls are added to through its own
// factory; it draws an optional background and one-point borders. Its relatives: a tab view whose pages
// are walls, a wall with a fixed intrinsic size, walls whose controls go into an inner effect view, and a
// grid with the framework's spacing.

#include "bricks/framework/BuildDirective.h"
#include "bricks/variables/EndOfLifeBag.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QTabWidget>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QGridLayout;

namespace varnelle {

class BricksFactory;
class NiblessViewController;

// Whether a split's factor is a length in points or a fraction of the wall.
enum class SplittingSize { constant, proportional };

class Wall : public QWidget {
    Q_OBJECT
public:
    struct BorderDrawing {
        QRectF rect;
        bool top = false;
        bool bottom = false;
        bool left = false;
        bool right = false;
    };

    explicit Wall(const QRect &frame = QRect(), QWidget *parent = nullptr);
    ~Wall() override;

    BricksFactory &factory() const { return *m_factory; }
    EndOfLifeBag &endOfLifeBag() { return *m_endOfLifeBag; }

    bool inheritsVibrancy() const { return m_inheritsVibrancy; }
    void setInheritsVibrancy(bool on) { m_inheritsVibrancy = on; }
    bool inheritsFlipped() const { return m_inheritsFlipped; }
    void setInheritsFlipped(bool on) { m_inheritsFlipped = on; }
    bool isFlipped() const { return m_inheritsFlipped; }
    bool allowsVibrancy() const { return m_inheritsVibrancy; }

    const std::optional<QColor> &backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const std::optional<QColor> &color);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color);
    bool drawLeftBorder() const { return m_drawLeftBorder; }
    void setDrawLeftBorder(bool on) { m_drawLeftBorder = on; }
    bool drawRightBorder() const { return m_drawRightBorder; }
    void setDrawRightBorder(bool on) { m_drawRightBorder = on; }
    bool drawTopBorder() const { return m_drawTopBorder; }
    void setDrawTopBorder(bool on) { m_drawTopBorder = on; }
    bool drawBottomBorder() const { return m_drawBottomBorder; }
    void setDrawBottomBorder(bool on) { m_drawBottomBorder = on; }
    const std::function<void(const QRectF &)> &backgroundDrawingFunc() const { return m_backgroundDrawingFunc; }
    void setBackgroundDrawingFunc(std::function<void(const QRectF &)> f) { m_backgroundDrawingFunc = std::move(f); }
    const std::optional<BorderDrawing> &borderDrawingFunc() const { return m_borderDrawingFunc; }
    void setBorderDrawingFunc(std::optional<BorderDrawing> f) { m_borderDrawingFunc = std::move(f); }

    // A nested wall centred horizontally, top and bottom on this wall's; its width comes from its content.
    Wall *createCenteredWallInside();
    // Adds the controller's view filling the wall.
    void fillWallWith(NiblessViewController *viewController);
    // Two new walls: the first made lies at the top (top, bottom splits) or at the left (left, right).
    std::pair<Wall *, Wall *> split(SplittingSize size, double factor, SplitDirection direction);

    // The border rectangles the wall draws, in its own bottom-up coordinates (y grows upwards unless the
    // wall is flipped), in drawing order: right, left, top, bottom.
    QList<QRectF> borderRects() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::unique_ptr<EndOfLifeBag> m_endOfLifeBag;
    std::unique_ptr<BricksFactory> m_factory;
    bool m_inheritsVibrancy = false;
    bool m_inheritsFlipped = false;
    std::optional<QColor> m_backgroundColor;
    QColor m_borderColor = Qt::transparent;
    bool m_drawLeftBorder = false;
    bool m_drawRightBorder = false;
    bool m_drawTopBorder = false;
    bool m_drawBottomBorder = false;
    std::function<void(const QRectF &)> m_backgroundDrawingFunc;
    std::optional<BorderDrawing> m_borderDrawingFunc;
};

// A wall whose intrinsic size is its size at creation.
class WallWithInstrinsicSize : public Wall {
    Q_OBJECT
public:
    explicit WallWithInstrinsicSize(const QRect &frame, QWidget *parent = nullptr);
};

// A wall whose controls go into an inner effect view that fills it. Qt has no vibrancy: the effect view
// is a plain widget; the configured one takes the dark look of the original's dark material.
class WallWithUnconfiguredSpecialEffectsView : public Wall {
    Q_OBJECT
public:
    explicit WallWithUnconfiguredSpecialEffectsView(const QRect &frame = QRect(), QWidget *parent = nullptr);
    QWidget *effectView() const { return m_effectView; }

protected:
    QWidget *m_effectView;
};

class WallWithSpecialEffectsView : public WallWithUnconfiguredSpecialEffectsView {
    Q_OBJECT
public:
    explicit WallWithSpecialEffectsView(const QRect &frame = QRect(), QWidget *parent = nullptr);
};

// A borderless tab view whose pages are walls; pages are never removed.
class TabWall : public QTabWidget {
    Q_OBJECT
public:
    explicit TabWall(const QRect &frame = QRect(), QWidget *parent = nullptr);

    // A new page (identified by its index) holding a new wall that fills it.
    Wall *createNewWall();
    void switchToWall(Wall *wall);
    bool isCurrentWall(Wall *wall) const;

private:
    QHash<const Wall *, QWidget *> m_contentWallToTabViewItem;
};

// A grid with 8 points between rows and columns, cells at the leading edge and centred vertically.
class GridWall : public QWidget {
    Q_OBJECT
public:
    explicit GridWall(const QRect &frame = QRect(), QWidget *parent = nullptr);
    QGridLayout *grid() const { return m_grid; }
    int numberOfRows() const { return m_rows; }
    // A new row holding the views, one per column; answers the row's index.
    int addRow(const QList<QWidget *> &views);
    QWidget *cellView(int row, int column) const;
    void setCellPlacement(int row, int column, std::optional<Qt::Alignment> x, std::optional<Qt::Alignment> y);
    void setRowPlacement(int row, Qt::Alignment y);
    void setRowHeight(int row, int height);
    void mergeCells(int firstColumn, int columnCount, int firstRow, int rowCount);

private:
    QGridLayout *m_grid;
    int m_rows = 0;
};

// A wall that is the root of a parameter view: the window's layout places it, and its own bricks are
// placed by their constraints.
Wall *newRootWall();

} // namespace varnelle
