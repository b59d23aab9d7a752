/*
 * Declares the directives that describe a wall's contents and the executables that complete
 * fragments and grids. A container directive holds a closure yielding child directives, and its
 * build method returns a widget paired with a binding. That binding is null except for
 * DynamicFragmentWall, which ties visibility to a variable. Executables receive their settings at
 * construction and keep them const, so a decorator can run them in a later phase with the values
 * the directive was given.
 */
#pragma once

// Container directives: walls, fragment stacks and fragments, grids, and the directives that wrap views
// made elsewhere. (If, ClipView and ScrollView live with the framework.)

#include "bricks/framework/BuildDirectivesNamespace.h"
#include "bricks/walls/FragmentStackView.h"
#include "bricks/walls/Wall.h"

#include <QFrame>

#include <map>

namespace varnelle {

// Moves a built fragment into its stack as an arranged subview, as wide as the stack.
class FragmentInstallationExecutable : public CodeBlockExecutable {
public:
    void execute(QWidget *view, const BindingPtr &binding, Assembly *assembly) const override;
};

// Alignment of one cell, separately for each axis. An axis left empty reaches the grid as unset,
// so a caller can give x and say nothing about y.
struct GridCellPlacement {
    std::optional<Qt::Alignment> x;
    std::optional<Qt::Alignment> y;
};

// Moves a built row's views into the grid as a new row.
class GridRowInstallationExecutable : public CodeBlockExecutable {
public:
    explicit GridRowInstallationExecutable(std::map<int, GridCellPlacement> cellPlacements)
        : cellPlacements(std::move(cellPlacements))
    {
    }
    void execute(QWidget *view, const BindingPtr &binding, Assembly *assembly) const override;
    // Keyed by the zero-based position of a view within the row. With three views, key 2 is
    // applied and key 3 is skipped.
    const std::map<int, GridCellPlacement> cellPlacements;
};

// A block of cells given as first index and count: firstColumn 1 with columnCount 2 covers columns
// 1 and 2. The defaults describe the single cell at column 0, row 0.
struct GridCellMerge {
    int firstColumn = 0;
    int columnCount = 1;
    int firstRow = 0;
    int rowCount = 1;
};

// Applies merges and row placements immediately, but row heights only in a later pass of the event
// loop, so code running straight after execute does not see the heights yet.
class GridWallInstallationExecutable : public CodeBlockExecutable {
public:
    GridWallInstallationExecutable(std::vector<GridCellMerge> cellMerges, std::map<int, Qt::Alignment> rowPlacements,
                                   std::map<int, int> rowHeights)
        : cellMerges(std::move(cellMerges)), rowPlacements(std::move(rowPlacements)), rowHeights(std::move(rowHeights))
    {
    }
    void execute(QWidget *view, const BindingPtr &binding, Assembly *assembly) const override;
    const std::vector<GridCellMerge> cellMerges;
    const std::map<int, Qt::Alignment> rowPlacements;
    // Zero is a request rather than a height: the row gets the tallest size hint among its cells.
    // Any other value is passed on as given.
    const std::map<int, int> rowHeights;
};

// Declared here because the DynamicFragmentWall template below calls it from whichever source file
// instantiates it.
void logContainerDirective(const QString &line);

namespace BuildDirectivesNamespace {

using Content = std::function<BuildDirectiveList()>;

class Wall : public ContainerDirective<Wall, varnelle::Wall> {
public:
    explicit Wall(Content content);
    std::pair<BindingPtr, QWidget *> buildContainer() const override;
};

class Line : public ContainerDirective<Line, varnelle::Wall> {
public:
    explicit Line(Content content);
    std::pair<BindingPtr, QWidget *> buildContainer() const override;
};

class HorizontalDivider : public LeafDirective<HorizontalDivider, QFrame> {
public:
    std::pair<BindingPtr, QWidget *> buildLeaf() const override;
};

class FragmentStackView : public ContainerDirective<FragmentStackView, varnelle::FragmentStackView> {
public:
    explicit FragmentStackView(Content content);
    std::pair<BindingPtr, QWidget *> buildContainer() const override;
};

// A vertical stack that hugs its content.
class ContentHuggingFragmentStackView
    : public ContainerDirective<ContentHuggingFragmentStackView, varnelle::FragmentStackView> {
public:
    explicit ContentHuggingFragmentStackView(Content content);
    std::pair<BindingPtr, QWidget *> buildContainer() const override;
};

class FragmentWall : public ContainerDirective<FragmentWall, varnelle::FragmentWall> {
public:
    explicit FragmentWall(Content content);
    std::pair<BindingPtr, QWidget *> buildContainer() const override;
};

// A fragment shown or hidden by a variable: hidden while hideWhen(value) holds.
template <typename T> class DynamicFragmentWall : public ContainerDirective<DynamicFragmentWall<T>, varnelle::FragmentWall> {
public:
    DynamicFragmentWall(std::shared_ptr<ReadOnlyVariableType<T>> variable, std::function<bool(const T &)> hideWhen,
                        Content content)
        : variable(std::move(variable)), shouldHideClosure(std::move(hideWhen))
    {
        logContainerDirective(QStringLiteral("first"));
        // The base class depends on T, so its members are found only through this->.
        this->setBuildDirectives(std::move(content));
        // The same installation step as FragmentWall uses, so a dynamic fragment is moved only
        // when its direct parent is a fragment stack.
        this->setDecorators({std::make_shared<CodeBlockDecorator>(CodeExecutionPhase::buildAndLayout,
                                                                  std::make_shared<FragmentInstallationExecutable>())});
        logContainerDirective(QStringLiteral("second"));
    }
    // Shown while the variable holds showIf.
    static DynamicFragmentWall showIf(std::shared_ptr<ReadOnlyVariableType<T>> variable, T showIf, Content content)
    {
        // The test is inverted because the constructor expects a hide condition: with showIf 2, a
        // value of 2 gives false and the fragment shows, while 3 gives true and hides it. T needs
        // operator==, and the closure keeps its own copy of the value.
        return DynamicFragmentWall(std::move(variable), [showIf](const T &value) { return !(value == showIf); },
                                   std::move(content));
    }
    std::pair<BindingPtr, QWidget *> buildContainer() const override
    {
        auto *fragment = new varnelle::FragmentWall;
        logContainerDirective(QStringLiteral("DynamicFragmentWall building container"));
        return {std::make_shared<FragmentWallBinding<T>>(fragment, variable, shouldHideClosure), fragment};
    }

    std::shared_ptr<ReadOnlyVariableType<T>> variable;
    std::function<bool(const T &)> shouldHideClosure;
};

class HideableFragmentWall : public ContainerDirective<HideableFragmentWall, varnelle::HideableFragmentWall> {
public:
    explicit HideableFragmentWall(Content content);
    std::pair<BindingPtr, QWidget *> buildContainer() const override;
};

class EmbeddedFragmentWall : public LeafDirective<EmbeddedFragmentWall, varnelle::FragmentWall> {
public:
    explicit EmbeddedFragmentWall(varnelle::FragmentWall *fragmentWall) : fragmentWall(fragmentWall) {}
    std::pair<BindingPtr, QWidget *> buildLeaf() const override { return {nullptr, fragmentWall}; }
    // The caller's own view, held as a plain pointer. It must still exist when the directive is
    // built, and building twice returns the same widget, not a second one.
    varnelle::FragmentWall *fragmentWall;
};

class EmbeddedControl : public LeafDirective<EmbeddedControl, QWidget> {
public:
    explicit EmbeddedControl(QWidget *view) : embeddedControl(view) {}
    std::pair<BindingPtr, QWidget *> buildLeaf() const override { return {nullptr, embeddedControl}; }
    QWidget *embeddedControl;
};

class EmbeddedContainer : public ContainerDirective<EmbeddedContainer, QWidget> {
public:
    EmbeddedContainer(QWidget *view, Content content);
    std::pair<BindingPtr, QWidget *> buildContainer() const override { return {nullptr, embeddedContainerView}; }
    // Content is built into this existing widget instead of a new one, so it too must outlive the
    // build.
    QWidget *embeddedContainerView;
};

class GridWall : public ContainerDirective<GridWall, varnelle::GridWall> {
public:
    GridWall(std::vector<GridCellMerge> cellMerges, std::map<int, Qt::Alignment> rowPlacements,
             std::map<int, int> rowHeights, Content content);
    std::pair<BindingPtr, QWidget *> buildContainer() const override;
};

// One row of a grid: its views are built into a holder, then moved into the grid.
class GridRow : public ContainerDirective<GridRow, varnelle::Wall> {
public:
    GridRow(std::map<int, GridCellPlacement> cellPlacements, Content content);
    // The returned wall is short-lived: once its views have moved into a grid it is detached and
    // scheduled for deletion, so no pointer to it should be kept.
    std::pair<BindingPtr, QWidget *> buildContainer() const override;
};

} // namespace BuildDirectivesNamespace

} // namespace varnelle
