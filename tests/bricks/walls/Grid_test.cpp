#include "WallsTestSupport.h"

#include "bricks/walls/ContainerDirectives.h"
#include "support/QtTestHelpers.h"

#include <QGridLayout>

using namespace varnelle;
using namespace varnelle::test;
namespace B = varnelle::BuildDirectivesNamespace;

namespace {

// A view of a fixed size, as the grid's layout sees it.
class Cell : public QWidget {
public:
    explicit Cell(QSize size) : m_size(size) { setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); }
    QSize sizeHint() const override { return m_size; }

private:
    QSize m_size;
};

Qt::Alignment alignmentAt(GridWall *grid, int row, int column)
{
    QLayoutItem *item = grid->grid()->itemAtPosition(row, column);
    return item ? item->alignment() : Qt::Alignment();
}

} // namespace

// Rows are built into holders, then move into the grid as its rows, with their cells' placements (an entry
// for a column the row lacks is skipped); the grid then merges cells, places rows and, one main-queue
// turn later, sets row heights (0: the tallest cell's).
TEST(GridDirectives, rowsMoveIntoTheGridWithTheirPlacementsMergesAndHeights)
{
    auto *a = new Cell({30, 20});
    auto *b = new Cell({30, 40});
    auto *c = new Cell({30, 10});
    auto *d = new Cell({50, 20});
    const auto assembly = build(directives(B::GridWall(
        {GridCellMerge{0, 3, 1, 1}}, {{0, Qt::AlignBottom}}, {{0, 0}, {1, 50}, {7, 10}}, [&] {
            return directives(
                B::GridRow({{1, GridCellPlacement{Qt::AlignRight, std::nullopt}}, {5, GridCellPlacement{Qt::AlignRight, Qt::AlignTop}}},
                           [&] { return directives(B::EmbeddedControl(a), B::EmbeddedControl(b), B::EmbeddedControl(c)); }),
                B::GridRow({}, [&] { return directives(B::EmbeddedControl(d)); }));
        })));
    assembly->activate();
    auto *grid = qobject_cast<GridWall *>(assembly->first());
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->numberOfRows(), 2);
    EXPECT_EQ(grid->cellView(0, 0), a);
    EXPECT_EQ(grid->cellView(0, 1), b);
    EXPECT_EQ(grid->cellView(0, 2), c);
    EXPECT_EQ(grid->cellView(1, 0), d);
    for (QWidget *cell : {a, b, c, d})
        EXPECT_EQ(cell->parentWidget(), grid) << "the row holders are gone";
    EXPECT_TRUE(grid->findChildren<Wall *>(Qt::FindDirectChildrenOnly).isEmpty());

    // Placements: the row's y for every cell of row 0, the row's own x for column 1 only.
    EXPECT_EQ(alignmentAt(grid, 0, 0), Qt::AlignLeft | Qt::AlignBottom);
    EXPECT_EQ(alignmentAt(grid, 0, 1), Qt::AlignRight | Qt::AlignBottom);
    EXPECT_EQ(alignmentAt(grid, 0, 2), Qt::AlignLeft | Qt::AlignBottom);
    // The merge: the second row's cell spans the three columns.
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    grid->grid()->getItemPosition(grid->grid()->indexOf(d), &row, &column, &rowSpan, &columnSpan);
    EXPECT_EQ(QList<int>({row, column, rowSpan, columnSpan}), QList<int>({1, 0, 1, 3}));

    // Heights come one turn later: row 0 as tall as its tallest cell, row 1 as given; row 7 does not exist.
    EXPECT_EQ(grid->grid()->rowMinimumHeight(0), 0);
    EXPECT_TRUE(spinUntil([&] { return grid->grid()->rowMinimumHeight(1) == 50; }));
    EXPECT_EQ(grid->grid()->rowMinimumHeight(0), 40);

    // Laid out: the cells of row 0 sit on its bottom, the merged cell below it.
    grid->resize(grid->grid()->sizeHint());
    grid->grid()->activate();
    EXPECT_EQ(a->geometry().bottom(), b->geometry().bottom());
    EXPECT_EQ(c->geometry().bottom(), b->geometry().bottom());
    EXPECT_GE(d->geometry().top(), b->geometry().bottom() + 1 + 8);
    delete grid;
}
