/*
 * Turns columns and rows of items into layout constraints. Every createConstraints first sets how
 * strongly the items resist stretching, then links neighbours with the spacing, adds minimum sizes
 * and lines the items up across the axis. The flows also resolve a container view and pin the
 * items to its edges, choosing which end may give way; the chains leave the container's edges
 * alone. The helpers at the top do the shared work and append to one result list, which is
 * returned rather than installed here. The only thing changed directly is the content hugging
 * priority of the item views.
 */
#include "bricks/framework/FlowLayouts.h"

#include "platform/layout/AutoLayout.h"

#include <QWidget>

namespace varnelle {

namespace {

using D = SmartLayoutDirectionsType;
using Constraints = QList<LayoutConstraintPtr>;

// Two levels are enough here: when constraints conflict, those at low yield to those at high.
constexpr LayoutPriority high = layoutPriorityDefaultHigh;
constexpr LayoutPriority low = layoutPriorityDefaultLow;

// Finds the view a flow lays its items out in. A resolver that finds nothing, or finds an item
// that is not a view, stops the program with its own description in the message.
QWidget *resolveContainer(const ViewResolver &resolver, QWidget *container, const char *message)
{
    const std::optional<LayoutItem> item = resolver.resolveItem(container);
    if (!item || !item->view())
        qFatal("%s%s", message, qUtf8Printable(resolver.resolverDebugDescription()));
    return item->view();
}

// Decides who takes up spare room along one axis. Items whose index is in `flexible` get low
// hugging and stretch first; the rest get high hugging and stay near their natural size. With
// three items and flexible {1}, the middle one grows. An item whose subject is not a view is
// passed over, and an empty list does nothing.
void setHugging(const LayoutDirectiveList &items, const std::set<int> &flexible, QWidget *container,
                Qt::Orientation orientation)
{
    for (int k = 0; k < int(items.size()); ++k)
        if (QWidget *view = items[k]->subjectItem(container).view())
            setContentHuggingPriority(view, flexible.count(k) ? low : high, orientation);
}

// Guards the code that reads the first or last item, which would be out of range on an empty list.
void requireItems(const LayoutDirectiveList &items, const char *what)
{
    if (items.empty())
        qFatal("%s has no items", what);
}

// Ties an edge of the item to the same edge of the container. The inset is a signed offset, so
// callers pass it positive for top and left and negated for bottom and right, to move inwards in
// both cases.
RelationshipWithContainer pin(const LayoutDirectivePtr &item, D direction, double inset, LayoutPriority priority)
{
    return RelationshipWithContainer(item, inset, direction, direction, priority);
}

// Ties two items together at high priority; the subject is the item that gets placed, the object
// the one it is placed against.
RelationshipLayoutDirective relate(const LayoutDirectivePtr &subject, const LayoutDirectivePtr &object, double inset,
                                   D subjectDirection, D objectDirection)
{
    return RelationshipLayoutDirective(subject, object, inset, subjectDirection, objectDirection, high);
}

// Each item after the first sits `spacing` past the one before it.
void chain(Constraints &result, const LayoutDirectiveList &items, double spacing, D leading, D trailing,
           QWidget *container)
{
    // Starting at 1 gives each item a predecessor, so n items yield n - 1 links and a single item
    // yields none. For a column with spacing 8, item 1's top is item 0's bottom plus 8, and item
    // 2's top is item 1's bottom plus 8.
    for (std::size_t k = 1; k < items.size(); ++k)
        result.append(relate(items[k], items[k - 1], spacing, leading, trailing).createConstraints(container));
}

// Each item after the first lines up with the first along `edge`.
void alignWithFirst(Constraints &result, const LayoutDirectiveList &items, D edge, QWidget *container)
{
    // All links go to item 0 rather than to the neighbour, so the first item sets the line for the
    // others.
    for (std::size_t k = 1; k < items.size(); ++k)
        result.append(relate(items[k], items[0], 0, edge, edge).createConstraints(container));
}

// The reference points into the caller's list and is valid only as long as that list is.
const LayoutDirectivePtr &firstItem(const LayoutDirectiveList &items, const char *what)
{
    requireItems(items, what);
    return items.front();
}

// Adds a "no smaller than" size for the items named by position. The map may leave items out; {1:
// 200} limits the second item only.
void minimumSizes(Constraints &result, const LayoutDirectiveList &items, const std::map<int, double> &minimums,
                  LayoutAttribute attribute, QWidget *container, const char *what)
{
    for (const auto &[position, size] : minimums) {
        // With three items, positions 0 to 2 are accepted; -1 or 3 stops the program instead of
        // reading outside the list.
        if (position < 0 || position >= int(items.size()))
            qFatal("%s: minimum size for item %d, which does not exist", what, position);
        result.append(ConstantValueLayoutDirective(items[position], attribute, LayoutRelation::greaterThanOrEqual,
                                                   size, high)
                          .createConstraints(container));
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------------------

VerticalFlowChainDirective::VerticalFlowChainDirective(LayoutDirectiveList items, std::set<int> flexibleIndices,
                                                       std::map<int, double> minHeights, double spacing,
                                                       HorizontalAlignment horizontalAlign,
                                                       double horizontalLeftInset, double horizontalRightInset)
    : items(std::move(items)), flexibleIndices(std::move(flexibleIndices)), minHeights(std::move(minHeights)),
      spacing(spacing), horizontalAlign(horizontalAlign), horizontalLeftInset(horizontalLeftInset),
      horizontalRightInset(horizontalRightInset)
{
}

// Relates the items to one another only, so something else has to place at least one of them in
// the container. The view passed in is used to resolve the items.
QList<LayoutConstraintPtr> VerticalFlowChainDirective::createConstraints(QWidget *containerView) const
{
    requireItems(items, "verticalFlowChain");
    setHugging(items, flexibleIndices, containerView, Qt::Vertical);
    Constraints result;
    chain(result, items, spacing, D::top, D::bottom, containerView);
    minimumSizes(result, items, minHeights, LayoutAttribute::height, containerView, "verticalFlowChain");
    // The edge the items share; centerX is the fallback of the two tests.
    const D align = horizontalAlign == HorizontalAlignment::left    ? D::left
                    : horizontalAlign == HorizontalAlignment::right ? D::right
                                                                    : D::centerX;
    alignWithFirst(result, items, align, containerView);
    return result;
}

// The first item stands for the whole chain, so a directive that places the chain places its first
// item and the others follow through their links.
LayoutItem VerticalFlowChainDirective::subjectItem(QWidget *container) const
{
    return firstItem(items, "verticalFlowChain")->subjectItem(container);
}

// Follows the same item as subjectItem, so the two answers belong together.
QWidget *VerticalFlowChainDirective::constraintsTarget(QWidget *container) const
{
    return firstItem(items, "verticalFlowChain")->constraintsTarget(container);
}

HorizontalFlowChainDirective::HorizontalFlowChainDirective(LayoutDirectiveList items, std::set<int> flexibleIndices,
                                                           std::map<int, double> minWidths, double spacing,
                                                           VerticalAlignment verticalAlign, double verticalTopInset,
                                                           double verticalBottomInset)
    : items(std::move(items)), flexibleIndices(std::move(flexibleIndices)), minWidths(std::move(minWidths)),
      spacing(spacing), verticalAlign(verticalAlign), verticalTopInset(verticalTopInset),
      verticalBottomInset(verticalBottomInset)
{
}

// The row counterpart of the vertical chain: links run from left to right, minimums apply to
// widths and alignment is vertical.
QList<LayoutConstraintPtr> HorizontalFlowChainDirective::createConstraints(QWidget *containerView) const
{
    requireItems(items, "horizontalFlowChain");
    setHugging(items, flexibleIndices, containerView, Qt::Horizontal);
    Constraints result;
    chain(result, items, spacing, D::left, D::right, containerView);
    minimumSizes(result, items, minWidths, LayoutAttribute::width, containerView, "horizontalFlowChain");
    // Baseline is what remains after the three tests.
    const D align = verticalAlign == VerticalAlignment::top      ? D::top
                    : verticalAlign == VerticalAlignment::bottom ? D::bottom
                    : verticalAlign == VerticalAlignment::centerY ? D::centerY
                                                                  : D::baseline;
    alignWithFirst(result, items, align, containerView);
    return result;
}

// As in the vertical chain, the first item represents the row.
LayoutItem HorizontalFlowChainDirective::subjectItem(QWidget *container) const
{
    return firstItem(items, "horizontalFlowChain")->subjectItem(container);
}

QWidget *HorizontalFlowChainDirective::constraintsTarget(QWidget *container) const
{
    return firstItem(items, "horizontalFlowChain")->constraintsTarget(container);
}

// ---------------------------------------------------------------------------------------------------------

VerticalFlowDirective::VerticalFlowDirective(std::shared_ptr<const ViewResolver> containerResolver,
                                             LayoutDirectiveList items, std::set<int> flexibleIndices,
                                             std::map<int, double> minHeights, double spacing, double inset,
                                             HorizontalAlignment horizontalAlign, double horizontalLeftInset,
                                             double horizontalRightInset, VerticalPinning rigidItemsPinning,
                                             RigidItemsPinning horizontalPinning)
    : containerResolver(std::move(containerResolver)), items(std::move(items)),
      flexibleIndices(std::move(flexibleIndices)), minHeights(std::move(minHeights)), spacing(spacing), inset(inset),
      horizontalAlign(horizontalAlign), horizontalLeftInset(horizontalLeftInset),
      horizontalRightInset(horizontalRightInset), rigidItemsPinning(rigidItemsPinning),
      horizontalPinning(horizontalPinning)
{
}

// Fills a container from top to bottom. Three items 20 high with spacing 8 and inset 10 ask for 10
// + 20 + 8 + 20 + 8 + 20 + 10 = 96. In a taller container either a flexible item stretches or,
// with no flexible items, the end chosen by rigidItemsPinning lets go.
QList<LayoutConstraintPtr> VerticalFlowDirective::createConstraints(QWidget *containerView) const
{
    // From here on the resolved view is the container for every constraint, not the view passed
    // in.
    QWidget *v = resolveContainer(*containerResolver, containerView, "verticalFlow requires a view container: ");
    setHugging(items, flexibleIndices, v, Qt::Vertical);
    // Must come before items[0] and items[n - 1] are read below.
    requireItems(items, "verticalFlow");
    const int n = int(items.size());
    // Rigid means no item is marked as stretching. Only then may an end of the column be weakened;
    // with a flexible item both ends stay at high priority so that the item fills the gap.
    const bool rigid = flexibleIndices.empty();
    Constraints result;

    // With lowPriorityOnTopAnchor a rigid column keeps its bottom inset and lets the top one go.
    const LayoutPriority leading = rigid && rigidItemsPinning == VerticalPinning::lowPriorityOnTopAnchor ? low : high;
    result.append(pin(items[0], D::top, inset, leading).createConstraints(v));
    chain(result, items, spacing, D::top, D::bottom, v);
    const LayoutPriority trailing =
        rigid && rigidItemsPinning == VerticalPinning::lowPriorityOnBottomAnchor ? low : high;
    // With one item, n - 1 is 0 and the same item is pinned at both ends.
    result.append(pin(items[n - 1], D::bottom, -inset, trailing).createConstraints(v));
    minimumSizes(result, items, minHeights, LayoutAttribute::height, v, "verticalFlow");

    // Unlike the ends of the column, the side priorities follow horizontalPinning whether or not
    // there are flexible items.
    const LayoutPriority left = horizontalPinning == RigidItemsPinning::lowPriorityOnLeftAnchor ? low : high;
    const LayoutPriority right = horizontalPinning == RigidItemsPinning::lowPriorityOnRightAnchor ? low : high;
    // Each case holds both sides of the container at least once; they differ in which items are
    // pinned and which edge is shared.
    switch (horizontalAlign) {
    case HorizontalAlignment::left:
        for (int k = 0; k < n; ++k)
            result.append(pin(items[k], D::left, horizontalLeftInset, left).createConstraints(v));
        // Only the last item is tied to the right side; the other items' right edges are not
        // constrained by this switch.
        result.append(pin(items[n - 1], D::right, -horizontalRightInset, right).createConstraints(v));
        break;
    case HorizontalAlignment::right:
        for (int k = 0; k < n; ++k)
            result.append(pin(items[k], D::right, -horizontalRightInset, right).createConstraints(v));
        // The mirror image uses the first item for the opposite side.
        result.append(pin(items[0], D::left, horizontalLeftInset, left).createConstraints(v));
        break;
    case HorizontalAlignment::centerX:
        // The first item takes the left side and the last the right, then the rest are centred on
        // the first. In a container 100 wide with both insets 10 and a single item, that item
        // spans 10 to 90.
        result.append(pin(items[0], D::left, horizontalLeftInset, left).createConstraints(v));
        result.append(pin(items[n - 1], D::right, -horizontalRightInset, right).createConstraints(v));
        alignWithFirst(result, items, D::centerX, v);
        break;
    }
    return result;
}

// Directives that refer to the flow get the container it fills, not one of its items, unlike the
// chains.
LayoutItem VerticalFlowDirective::subjectItem(QWidget *container) const
{
    return containerResolver->subjectItem(container);
}

QWidget *VerticalFlowDirective::constraintsTarget(QWidget *container) const
{
    return containerResolver->constraintsTarget(container);
}

HorizontalFlowDirective::HorizontalFlowDirective(std::shared_ptr<const ViewResolver> containerResolver,
                                                 LayoutDirectiveList items, std::set<int> flexibleIndices,
                                                 std::map<int, double> minWidths, double spacing, double inset,
                                                 VerticalAlignment verticalAlign, double verticalTopInset,
                                                 double verticalBottomInset, RigidItemsPinning rigidItemsPinning,
                                                 VerticalPinning verticalPinning)
    : containerResolver(std::move(containerResolver)), items(std::move(items)),
      flexibleIndices(std::move(flexibleIndices)), minWidths(std::move(minWidths)), spacing(spacing), inset(inset),
      verticalAlign(verticalAlign), verticalTopInset(verticalTopInset), verticalBottomInset(verticalBottomInset),
      rigidItemsPinning(rigidItemsPinning), verticalPinning(verticalPinning)
{
}

// Fills a container from left to right; the steps and their order match the vertical flow, with
// widths in place of heights.
QList<LayoutConstraintPtr> HorizontalFlowDirective::createConstraints(QWidget *containerView) const
{
    QWidget *v = resolveContainer(*containerResolver, containerView, "horizontalFlow requires a view container: ");
    setHugging(items, flexibleIndices, v, Qt::Horizontal);
    requireItems(items, "horizontalFlow");
    const int n = int(items.size());
    // As in the column, a flexible item keeps both ends at high priority.
    const bool rigid = flexibleIndices.empty();
    Constraints result;

    // Here the horizontal setting governs the ends of the row, and verticalPinning governs the
    // sides across it.
    const LayoutPriority leading =
        rigid && rigidItemsPinning == RigidItemsPinning::lowPriorityOnLeftAnchor ? low : high;
    result.append(pin(items[0], D::left, inset, leading).createConstraints(v));
    chain(result, items, spacing, D::left, D::right, v);
    const LayoutPriority trailing =
        rigid && rigidItemsPinning == RigidItemsPinning::lowPriorityOnRightAnchor ? low : high;
    // The right inset is negated so that a positive value moves the edge inwards.
    result.append(pin(items[n - 1], D::right, -inset, trailing).createConstraints(v));
    minimumSizes(result, items, minWidths, LayoutAttribute::width, v, "horizontalFlow");

    // These two are used by the top, bottom and baseline cases; centerY sets its own priorities.
    const LayoutPriority top = verticalPinning == VerticalPinning::lowPriorityOnTopAnchor ? low : high;
    const LayoutPriority bottom = verticalPinning == VerticalPinning::lowPriorityOnBottomAnchor ? low : high;
    switch (verticalAlign) {
    case VerticalAlignment::top:
        for (int k = 0; k < n; ++k)
            result.append(pin(items[k], D::top, verticalTopInset, top).createConstraints(v));
        // All tops are fixed, but only the last item is tied to the container's bottom.
        result.append(pin(items[n - 1], D::bottom, -verticalBottomInset, bottom).createConstraints(v));
        break;
    case VerticalAlignment::bottom:
        for (int k = 0; k < n; ++k)
            result.append(pin(items[k], D::bottom, -verticalBottomInset, bottom).createConstraints(v));
        result.append(pin(items[0], D::top, verticalTopInset, top).createConstraints(v));
        break;
    case VerticalAlignment::centerY:
        // The first item spans the container's height between the insets at high priority,
        // whatever verticalPinning says.
        result.append(pin(items[0], D::top, verticalTopInset, high).createConstraints(v));
        result.append(pin(items[0], D::bottom, -verticalBottomInset, high).createConstraints(v));
        // The others are asked to span the same height only at low priority, so an item with a
        // stronger wish for its own height can keep it and still be centred by the links below.
        for (int k = 1; k < n; ++k) {
            result.append(pin(items[k], D::top, verticalTopInset, low).createConstraints(v));
            result.append(pin(items[k], D::bottom, -verticalBottomInset, low).createConstraints(v));
        }
        alignWithFirst(result, items, D::centerY, v);
        break;
    case VerticalAlignment::baseline:
        // The container's top is tied to the first item and its bottom to the last, while the
        // shared baseline decides how the rest sit between them.
        result.append(pin(items[0], D::top, verticalTopInset, top).createConstraints(v));
        result.append(pin(items[n - 1], D::bottom, -verticalBottomInset, bottom).createConstraints(v));
        alignWithFirst(result, items, D::baseline, v);
        break;
    }
    return result;
}

// As in the vertical flow, the container represents the row.
LayoutItem HorizontalFlowDirective::subjectItem(QWidget *container) const
{
    return containerResolver->subjectItem(container);
}

QWidget *HorizontalFlowDirective::constraintsTarget(QWidget *container) const
{
    return containerResolver->constraintsTarget(container);
}

} // namespace varnelle
