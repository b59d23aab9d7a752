/*
 * Turns container directives into live widgets. A directive's constructor stores its content
 * closure, its build method creates or hands over the widget, and for fragments, grid rows and
 * grids a decorator later runs an executable in a chosen phase. Fragments and rows start out as
 * children of their destination, which the executable finds through the parent pointer before it
 * detaches the view. Rows move in at the prepare phase and grid settings follow at activate,
 * because those settings address rows by index.
 */
#include "bricks/walls/ContainerDirectives.h"

#include "platform/Log.h"
#include "platform/layout/AutoLayout.h"

#include <QGridLayout>
#include <QTimer>

namespace varnelle {

void logContainerDirective(const QString &line)
{
    systemLog(line);
}

void FragmentInstallationExecutable::execute(QWidget *view, const BindingPtr &, Assembly *) const
{
    // The stack is known only through the parent pointer, so it is read before setParent(nullptr)
    // clears it. A null view, a non-fragment or a fragment outside a stack is left untouched.
    auto *stack = view ? qobject_cast<FragmentStackView *>(view->parentWidget()) : nullptr;
    auto *fragment = qobject_cast<FragmentWall *>(view);
    if (!stack || !fragment)
        return;
    fragment->setParent(nullptr);
    stack->addFragment(fragment);
    addConstraint(stack, LayoutConstraint::constraintWithItem(fragment, LayoutAttribute::width, LayoutRelation::equal,
                                                              stack, LayoutAttribute::width, 1.0, 0));
}

void GridRowInstallationExecutable::execute(QWidget *view, const BindingPtr &, Assembly *) const
{
    auto *grid = view ? qobject_cast<GridWall *>(view->parentWidget()) : nullptr;
    if (!grid)
        return;
    // Only direct children count as cells, since anything nested deeper has to travel with its
    // cell. The position in this list is the column number that cellPlacements refers to.
    const QList<QWidget *> cells = view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    view->setParent(nullptr);
    // Deletion waits for the event loop, so the cells still exist when addRow takes them below. A
    // cell still parented to the holder by then would be destroyed with it.
    view->deleteLater();
    const int row = grid->addRow(cells);
    for (const auto &[column, placement] : cellPlacements)
        if (column < cells.size())
            grid->setCellPlacement(row, column, placement.x, placement.y);
}

void GridWallInstallationExecutable::execute(QWidget *view, const BindingPtr &, Assembly *) const
{
    auto *grid = qobject_cast<GridWall *>(view);
    if (!grid)
        return;
    for (const GridCellMerge &merge : cellMerges)
        grid->mergeCells(merge.firstColumn, merge.columnCount, merge.firstRow, merge.rowCount);
    for (const auto &[row, placement] : rowPlacements)
        if (row < grid->numberOfRows())
            grid->setRowPlacement(row, placement);
    if (rowHeights.empty())
        return;
    QPointer<GridWall> weak(grid);
    // Copied because the closure runs after execute has returned and must not depend on this
    // executable still being alive.
    const std::map<int, int> heights = rowHeights;
    // The zero timeout defers the work until control returns to the event loop, so size hints are
    // read after the current build step. With the grid as context object, Qt drops the call if the
    // grid dies first.
    QTimer::singleShot(0, grid, [weak, heights] {
        if (!weak)
            return;
        for (const auto &[row, height] : heights) {
            if (row >= weak->numberOfRows())
                continue;
            if (height != 0) {
                weak->setRowHeight(row, height);
                continue;
            }
            // Height 0 asks for measuring: size hints of 22, 30 and 18 give 30. Empty positions
            // are passed over and an invalid hint of -1 cannot lower the starting 0, so a row with
            // nothing to measure keeps its height.
            int tallest = 0;
            for (int column = 0; column < weak->grid()->columnCount(); ++column)
                if (QWidget *cell = weak->cellView(row, column))
                    tallest = std::max(tallest, cell->sizeHint().height());
            if (tallest > 0)
                weak->setRowHeight(row, tallest);
        }
    });
}

namespace BuildDirectivesNamespace {

namespace {

std::vector<DecoratorPtr> installation(CodeExecutionPhase phase, std::shared_ptr<const CodeBlockExecutable> executable)
{
    return {std::make_shared<CodeBlockDecorator>(phase, std::move(executable))};
}

} // namespace

Wall::Wall(Content content)
{
    setBuildDirectives(std::move(content));
}

// Inside this namespace a bare Wall names the directive, so the widget class needs the varnelle
// qualifier.
std::pair<BindingPtr, QWidget *> Wall::buildContainer() const
{
    return {nullptr, new varnelle::Wall};
}

Line::Line(Content content)
{
    setBuildDirectives(std::move(content));
}

std::pair<BindingPtr, QWidget *> Line::buildContainer() const
{
    return {nullptr, new varnelle::Wall};
}

std::pair<BindingPtr, QWidget *> HorizontalDivider::buildLeaf() const
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    setTranslatesAutoresizingMaskIntoConstraints(line, false);
    return {nullptr, line};
}

FragmentStackView::FragmentStackView(Content content)
{
    setBuildDirectives(std::move(content));
}

std::pair<BindingPtr, QWidget *> FragmentStackView::buildContainer() const
{
    return {nullptr, new varnelle::FragmentStackView};
}

ContentHuggingFragmentStackView::ContentHuggingFragmentStackView(Content content)
{
    setBuildDirectives(std::move(content));
}

std::pair<BindingPtr, QWidget *> ContentHuggingFragmentStackView::buildContainer() const
{
    auto *stack = new varnelle::FragmentStackView;
    stack->hugContent();
    return {nullptr, stack};
}

FragmentWall::FragmentWall(Content content)
{
    setBuildDirectives(std::move(content));
    setDecorators(installation(CodeExecutionPhase::buildAndLayout, std::make_shared<FragmentInstallationExecutable>()));
}

std::pair<BindingPtr, QWidget *> FragmentWall::buildContainer() const
{
    logContainerDirective(QStringLiteral("FragmentWall buildContainer"));
    return {nullptr, new varnelle::FragmentWall};
}

// Unlike FragmentWall, this constructor sets no installation decorator, so the directive itself
// does not move the built view into a stack.
HideableFragmentWall::HideableFragmentWall(Content content)
{
    setBuildDirectives(std::move(content));
}

std::pair<BindingPtr, QWidget *> HideableFragmentWall::buildContainer() const
{
    return {nullptr, new varnelle::HideableFragmentWall};
}

EmbeddedContainer::EmbeddedContainer(QWidget *view, Content content) : embeddedContainerView(view)
{
    setBuildDirectives(std::move(content));
}

GridWall::GridWall(std::vector<GridCellMerge> cellMerges, std::map<int, Qt::Alignment> rowPlacements,
                   std::map<int, int> rowHeights, Content content)
{
    setBuildDirectives(std::move(content));
    // After every row has moved in (the rows move in the prepare phase).
    setDecorators(installation(CodeExecutionPhase::activate,
                               std::make_shared<GridWallInstallationExecutable>(std::move(cellMerges),
                                                                               std::move(rowPlacements),
                                                                               std::move(rowHeights))));
}

std::pair<BindingPtr, QWidget *> GridWall::buildContainer() const
{
    return {nullptr, new varnelle::GridWall};
}

GridRow::GridRow(std::map<int, GridCellPlacement> cellPlacements, Content content)
{
    setBuildDirectives(std::move(content));
    // Once the row's own views are built.
    setDecorators(installation(CodeExecutionPhase::prepare,
                               std::make_shared<GridRowInstallationExecutable>(std::move(cellPlacements))));
}

std::pair<BindingPtr, QWidget *> GridRow::buildContainer() const
{
    return {nullptr, new varnelle::Wall};
}

} // namespace BuildDirectivesNamespace

} // namespace varnelle
