/*
 * Declares the value types that describe columns and rows before any constraint exists. A
 * directive only stores its items and settings; constraints come from createConstraints when a
 * container view is supplied. Flows carry a resolver for the container they fill and answer as
 * that container when other directives refer to them, whereas chains carry none and answer as
 * their first item. Item positions, counted from 0, connect the item list with the flexible set
 * and the minimum sizes.
 */
#pragma once

// Columns and rows: a flow places its items inside a container view (edges, spacing, alignment across,
// stretching items, minimum sizes, which end gives way); a chain relates the items to one another only.

#include "bricks/framework/ViewResolver.h"

#include <map>
#include <optional>
#include <set>

namespace varnelle {

// Names the edge or centre line the items of a column share. In a flow it also decides which items
// are pinned to the container's sides.
enum class HorizontalAlignment { left, right, centerX };
// For a row, baseline lines up the items' text rather than their boxes.
enum class VerticalAlignment { top, bottom, centerY, baseline };
// Which horizontal end gives way.
enum class RigidItemsPinning { lowPriorityOnRightAnchor, lowPriorityOnLeftAnchor, normalPriorityOnBothAnchors };
// Which vertical end gives way.
enum class VerticalPinning { lowPriorityOnTopAnchor, lowPriorityOnBottomAnchor, normalPriorityOnBothAnchors };

enum class AxisEnum { x, y, both };

struct FlexibleLayoutItem {
    LayoutDirectivePtr directive;
    std::optional<double> minWidth;
};

struct FlexibleVerticalLayoutItem {
    LayoutDirectivePtr directive;
    std::optional<double> minHeight;
};

// A column without a container of its own; it can serve as an item of another layout, where its
// first item represents it.
class VerticalFlowChainDirective : public LayoutDirectiveValue<VerticalFlowChainDirective> {
public:
    VerticalFlowChainDirective(LayoutDirectiveList items, std::set<int> flexibleIndices,
                               std::map<int, double> minHeights, double spacing, HorizontalAlignment horizontalAlign,
                               double horizontalLeftInset, double horizontalRightInset);
    // Also sets the hugging priorities of the item views, so calling it has an effect even if the
    // returned constraints are not installed.
    QList<LayoutConstraintPtr> createConstraints(QWidget *containerView) const override;
    LayoutItem subjectItem(QWidget *container) const override;
    QWidget *constraintsTarget(QWidget *container) const override;

    // Must hold at least one item by the time constraints or the subject are asked for; an empty
    // list stops the program.
    LayoutDirectiveList items;
    // Positions of the items that may stretch; a position with no matching item has no effect.
    std::set<int> flexibleIndices;
    // Minimum height by item position. Unlike in the flexible set, a position outside the list
    // stops the program.
    std::map<int, double> minHeights;
    double spacing;
    HorizontalAlignment horizontalAlign;
    double horizontalLeftInset;
    double horizontalRightInset;
};

// A row without a container of its own, under the same rules as the vertical chain.
class HorizontalFlowChainDirective : public LayoutDirectiveValue<HorizontalFlowChainDirective> {
public:
    HorizontalFlowChainDirective(LayoutDirectiveList items, std::set<int> flexibleIndices,
                                 std::map<int, double> minWidths, double spacing, VerticalAlignment verticalAlign,
                                 double verticalTopInset, double verticalBottomInset);
    QList<LayoutConstraintPtr> createConstraints(QWidget *containerView) const override;
    LayoutItem subjectItem(QWidget *container) const override;
    QWidget *constraintsTarget(QWidget *container) const override;

    LayoutDirectiveList items;
    std::set<int> flexibleIndices;
    std::map<int, double> minWidths;
    double spacing;
    VerticalAlignment verticalAlign;
    double verticalTopInset;
    double verticalBottomInset;
};

// A column tied to all four sides of its container.
class VerticalFlowDirective : public LayoutDirectiveValue<VerticalFlowDirective> {
public:
    VerticalFlowDirective(std::shared_ptr<const ViewResolver> containerResolver, LayoutDirectiveList items,
                          std::set<int> flexibleIndices, std::map<int, double> minHeights, double spacing,
                          double inset, HorizontalAlignment horizontalAlign, double horizontalLeftInset,
                          double horizontalRightInset, VerticalPinning rigidItemsPinning,
                          RigidItemsPinning horizontalPinning);
    QList<LayoutConstraintPtr> createConstraints(QWidget *containerView) const override;
    LayoutItem subjectItem(QWidget *container) const override;
    QWidget *constraintsTarget(QWidget *container) const override;

    // Must resolve to a view; any other result stops the program when constraints are made.
    std::shared_ptr<const ViewResolver> containerResolver;
    LayoutDirectiveList items;
    std::set<int> flexibleIndices;
    std::map<int, double> minHeights;
    double spacing;
    // Distance from the container at the top and bottom of the column; the gaps between items come
    // from spacing.
    double inset;
    HorizontalAlignment horizontalAlign;
    double horizontalLeftInset;
    double horizontalRightInset;
    // Takes effect only when flexibleIndices is empty.
    VerticalPinning rigidItemsPinning;
    // Applies with or without flexible items.
    RigidItemsPinning horizontalPinning;
};

// A row tied to all four sides of its container.
class HorizontalFlowDirective : public LayoutDirectiveValue<HorizontalFlowDirective> {
public:
    HorizontalFlowDirective(std::shared_ptr<const ViewResolver> containerResolver, LayoutDirectiveList items,
                            std::set<int> flexibleIndices, std::map<int, double> minWidths, double spacing,
                            double inset, VerticalAlignment verticalAlign, double verticalTopInset,
                            double verticalBottomInset, RigidItemsPinning rigidItemsPinning,
                            VerticalPinning verticalPinning);
    QList<LayoutConstraintPtr> createConstraints(QWidget *containerView) const override;
    LayoutItem subjectItem(QWidget *container) const override;
    QWidget *constraintsTarget(QWidget *container) const override;

    std::shared_ptr<const ViewResolver> containerResolver;
    LayoutDirectiveList items;
    std::set<int> flexibleIndices;
    std::map<int, double> minWidths;
    double spacing;
    // Distance at the left and right ends of the row; the vertical insets apply across it.
    double inset;
    VerticalAlignment verticalAlign;
    double verticalTopInset;
    double verticalBottomInset;
    // Counts only for a row without flexible items.
    RigidItemsPinning rigidItemsPinning;
    // Has no influence when verticalAlign is centerY.
    VerticalPinning verticalPinning;
};

} // namespace varnelle
