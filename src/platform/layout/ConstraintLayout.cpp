#include "platform/layout/ConstraintLayout.h"

#include "platform/Log.h"
#include "platform/layout/AutoLayout.h"
#include "platform/layout/LayoutGuide.h"
#include "platform/layout/Solver.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace varnelle {

namespace detail {
std::uint64_t layoutGeneration();
}

using layout::Constraint;
using layout::Expression;
using layout::RelationalOperator;
using layout::Variable;

namespace {

// The layout's own size is a preference stronger than any the layout language makes, so content follows
// the window; required constraints still win over it.
constexpr double windowSizePriority = 999.0;
// While measuring the fitting size, the size gives way to everything else.
constexpr double fittingPriority = 1.0;

int depthBelow(const QWidget *widget, const QWidget *root)
{
    int depth = 0;
    for (const QWidget *w = widget; w && w != root; w = w->parentWidget())
        ++depth;
    return depth;
}

bool isViewportOfScrollArea(const QWidget *widget)
{
    auto *area = qobject_cast<QAbstractScrollArea *>(widget->parentWidget());
    return area && area->viewport() == widget;
}

} // namespace

// Named rather than anonymous: ConstraintLayout::Engine, a class with linkage, holds one.
namespace constraintlayout {

// A widget whose parent has no Qt layout announces a changed size hint with a layout request to that
// parent; the watcher passes it on to the layout that places the widget.
class LayoutRequestWatcher : public QObject {
public:
    explicit LayoutRequestWatcher(QLayout *layout) : m_layout(layout) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest && watched != m_layout->parentWidget())
            m_layout->invalidate();
        return false;
    }

private:
    QLayout *m_layout;
};

} // namespace constraintlayout

using constraintlayout::LayoutRequestWatcher;

class ConstraintLayout::Engine {
public:
    struct Item {
        QPointer<QObject> object;
        const QObject *key = nullptr; // the object's address, to forget it once the object is gone
        QWidget *widget = nullptr;
        LayoutGuide *guide = nullptr;
        // The items whose origin `left` and `top` are measured from (horizontal, then vertical): the nearest
        // ancestor with an item when this one was made (the root has none, so its `left` and `top` are in
        // the layout's coordinates), or along an axis on which a required constraint puts the item at a fixed
        // distance from a sibling, that sibling. Measured from what it is tied to, a position carries only
        // the sizes between the two: the solver's rows stay short in long chains of nested and stacked views
        // (measured from the container, the tenth view of a stack carries the sizes of the nine before it),
        // and taking a view out of a stack touches a few rows rather than every row after it.
        Item *base[2] = {nullptr, nullptr};
        Variable left, top, width, height;
        double absolute[2] = {0, 0}; // left and top in the layout's coordinates, after the last solve
        QSizeF intrinsicSize{-1, -1};
        LayoutPriority priorities[4] = {0, 0, 0, 0}; // hugging and compression, horizontal then vertical
        std::vector<Constraint> intrinsicConstraints;
        int depth = 0;
        QRect placed; // in the layout's coordinates, after rounding
        mutable std::uint64_t mark = 0; // for commonBase()
    };

    // What a constraint meant when it went into the solver; a change of any part replaces it there.
    struct Signature {
        QObject *first = nullptr;
        LayoutAttribute firstAttribute = LayoutAttribute::notAnAttribute;
        LayoutRelation relation = LayoutRelation::equal;
        QObject *second = nullptr;
        LayoutAttribute secondAttribute = LayoutAttribute::notAnAttribute;
        double multiplier = 1.0;
        double constant = 0.0;
        LayoutPriority priority = layoutPriorityRequired;
        double firstBaseline = 0.0;
        double secondBaseline = 0.0;
        bool operator==(const Signature &) const = default;
    };
    struct Installed {
        std::weak_ptr<LayoutConstraint> constraint;
        Signature signature;
        Constraint solverConstraint; // invalid while the constraint is left out
        std::string failure;         // why it is left out
        bool seen = false;
    };

    explicit Engine(ConstraintLayout *owner) : q(owner), watcher(owner) {}

    ConstraintLayout *q;
    LayoutRequestWatcher watcher;
    layout::Solver solver;
    std::uint64_t builtGeneration = 0;
    std::vector<std::unique_ptr<Item>> items;
    QHash<const QObject *, Item *> byObject;
    std::unordered_map<const LayoutConstraint *, Installed> installed;
    std::vector<const LayoutConstraint *> installedOrder;
    Item *root = nullptr;
    bool intrinsicDirty = false;
    bool rightToLeft = false;
    std::vector<std::string> unsatisfied;
    std::vector<std::string> otherFailures; // content sizes and the layout's own size
    QSize lastSize{-1, -1};
    mutable std::optional<QSize> fitting;
    std::uint64_t markGeneration = 0;

    QWidget *rootWidget() const { return q->parentWidget(); }

    bool inTree(const QObject *object) const
    {
        const QWidget *widget = qobject_cast<const QWidget *>(object);
        if (!widget) {
            auto *guide = dynamic_cast<const LayoutGuide *>(object);
            widget = guide ? guide->owningView() : nullptr;
        }
        return widget && (widget == rootWidget() || rootWidget()->isAncestorOf(widget));
    }

    Item *itemFor(QObject *object, QObject *siblingBase[2] = nullptr)
    {
        if (Item *existing = byObject.value(object))
            return existing;
        auto item = std::make_unique<Item>();
        item->object = object;
        item->key = object;
        item->widget = qobject_cast<QWidget *>(object);
        item->guide = item->widget ? nullptr : dynamic_cast<LayoutGuide *>(object);
        const QString base = object->objectName().isEmpty()
            ? QString::fromLatin1(object->metaObject()->className()) : object->objectName();
        const std::string name = base.toStdString();
        item->left = Variable(name + ".left");
        item->top = Variable(name + ".top");
        item->width = Variable(name + ".width");
        item->height = Variable(name + ".height");
        QWidget *anchorWidget = item->widget ? item->widget : (item->guide ? item->guide->owningView() : nullptr);
        item->depth = depthBelow(anchorWidget, rootWidget()) + (item->guide ? 1 : 0);
        if (item->widget != rootWidget()) {
            Item *container = nullptr;
            QWidget *ancestor = item->widget ? item->widget->parentWidget() : anchorWidget;
            while (ancestor && !container) {
                container = byObject.value(ancestor);
                ancestor = ancestor == rootWidget() ? nullptr : ancestor->parentWidget();
            }
            for (int axis : {0, 1}) {
                Item *sibling = siblingBase && siblingBase[axis] ? byObject.value(siblingBase[axis]) : nullptr;
                item->base[axis] = sibling ? sibling : container;
            }
        }
        Item *raw = item.get();
        byObject.insert(object, raw);
        items.push_back(std::move(item));
        if (raw->widget && raw->widget != rootWidget()) {
            addIntrinsicConstraints(*raw);
            if (QWidget *parent = raw->widget->parentWidget(); parent && parent != rootWidget())
                parent->installEventFilter(&watcher);
        }
        return raw;
    }

    static const Variable &coordinate(const Item &item, int axis) { return axis == 0 ? item.left : item.top; }

    // The item's left (axis 0) or top (axis 1) measured from the origin of `from`, an item on its chain of
    // bases, or in the layout's coordinates when `from` is none.
    static Expression origin(const Item &item, int axis, const Item *from = nullptr)
    {
        if (&item == from)
            return Expression(0.0);
        Expression result(coordinate(item, axis));
        for (const Item *base = item.base[axis]; base && base != from; base = base->base[axis])
            result.add(coordinate(*base, axis), 1.0);
        return result;
    }

    // The nearest item on both chains of bases along the axis (the chains meet at the root at the latest).
    const Item *commonBase(const Item &a, const Item &b, int axis)
    {
        ++markGeneration;
        for (const Item *item = &a; item; item = item->base[axis])
            item->mark = markGeneration;
        for (const Item *item = &b; item; item = item->base[axis])
            if (item->mark == markGeneration)
                return item;
        return nullptr;
    }

    static int axisOf(LayoutAttribute attribute)
    {
        switch (attribute) {
        case LayoutAttribute::left:
        case LayoutAttribute::right:
        case LayoutAttribute::leading:
        case LayoutAttribute::trailing:
        case LayoutAttribute::centerX: return 0;
        case LayoutAttribute::top:
        case LayoutAttribute::bottom:
        case LayoutAttribute::centerY:
        case LayoutAttribute::firstBaseline:
        case LayoutAttribute::lastBaseline: return 1;
        case LayoutAttribute::width:
        case LayoutAttribute::height:
        case LayoutAttribute::notAnAttribute: break;
        }
        return -1; // a size, or nothing: no position in it
    }

    // The attribute's expression; a position is measured from `from` (see origin()).
    Expression expressionFor(Item &item, LayoutAttribute attribute, const Item *from = nullptr) const
    {
        const int axis = axisOf(attribute);
        const Expression left = axis == 0 ? origin(item, 0, from) : Expression();
        const Expression top = axis == 1 ? origin(item, 1, from) : Expression();
        switch (attribute) {
        case LayoutAttribute::left: return left;
        case LayoutAttribute::top: return top;
        case LayoutAttribute::right: return left + item.width;
        case LayoutAttribute::bottom: return top + item.height;
        case LayoutAttribute::leading: return rightToLeft ? left + item.width : left;
        case LayoutAttribute::trailing: return rightToLeft ? left : left + item.width;
        case LayoutAttribute::width: return Expression(item.width);
        case LayoutAttribute::height: return Expression(item.height);
        case LayoutAttribute::centerX: return left + Expression(item.width, 0.5);
        case LayoutAttribute::centerY: return top + Expression(item.height, 0.5);
        case LayoutAttribute::firstBaseline:
            return top + (item.widget ? firstBaselineOffsetFromTop(item.widget) : 0.0);
        case LayoutAttribute::lastBaseline:
            return top + item.height
                - (item.widget ? lastBaselineOffsetFromBottom(item.widget) : 0.0);
        case LayoutAttribute::notAnAttribute: break;
        }
        return Expression(0.0);
    }

    void report(const std::string &line)
    {
        otherFailures.push_back(line);
        systemLog(QStringLiteral("Constraint layout: ") + QString::fromStdString(line));
    }

    void add(const Constraint &constraint)
    {
        if (auto failure = solver.addConstraint(constraint))
            report(failure->message() + "\n  The constraint is left out.");
    }

    void addIntrinsicConstraints(Item &item)
    {
        item.intrinsicSize = intrinsicContentSize(item.widget);
        item.priorities[0] = contentHuggingPriority(item.widget, Qt::Horizontal);
        item.priorities[1] = contentCompressionResistancePriority(item.widget, Qt::Horizontal);
        item.priorities[2] = contentHuggingPriority(item.widget, Qt::Vertical);
        item.priorities[3] = contentCompressionResistancePriority(item.widget, Qt::Vertical);
        item.intrinsicConstraints.clear();
        const std::string name = item.left.name().substr(0, item.left.name().size() - 5);
        const auto addPair = [&](const Variable &size, double value, Qt::Orientation orientation,
                                 const char *axis) {
            if (value < 0)
                return;
            const LayoutPriority hugging = contentHuggingPriority(item.widget, orientation);
            const LayoutPriority compression = contentCompressionResistancePriority(item.widget, orientation);
            item.intrinsicConstraints.emplace_back(size, RelationalOperator::lessThanOrEqual, value, hugging,
                                                   name + " hugging " + axis);
            item.intrinsicConstraints.emplace_back(size, RelationalOperator::greaterThanOrEqual, value, compression,
                                                   name + " compression resistance " + axis);
        };
        addPair(item.width, item.intrinsicSize.width(), Qt::Horizontal, "width");
        addPair(item.height, item.intrinsicSize.height(), Qt::Vertical, "height");
        for (const Constraint &constraint : item.intrinsicConstraints)
            add(constraint);
    }

    bool intrinsicChanged(const Item &item) const
    {
        return intrinsicContentSize(item.widget) != item.intrinsicSize
            || contentHuggingPriority(item.widget, Qt::Horizontal) != item.priorities[0]
            || contentCompressionResistancePriority(item.widget, Qt::Horizontal) != item.priorities[1]
            || contentHuggingPriority(item.widget, Qt::Vertical) != item.priorities[2]
            || contentCompressionResistancePriority(item.widget, Qt::Vertical) != item.priorities[3];
    }

    // Content sizes that changed since the last layout swap their own few constraints only.
    void refreshIntrinsicSizes()
    {
        intrinsicDirty = false;
        for (auto &item : items) {
            if (!item->widget || item->widget == rootWidget() || !item->object)
                continue;
            if (!intrinsicChanged(*item))
                continue;
            for (const Constraint &constraint : item->intrinsicConstraints)
                solver.removeConstraint(constraint);
            addIntrinsicConstraints(*item);
            fitting.reset();
        }
    }

    void collect(QWidget *widget, std::vector<LayoutConstraintPtr> &found)
    {
        for (const LayoutConstraintPtr &constraint : installedConstraints(widget))
            found.push_back(constraint);
        for (QObject *child : widget->children())
            if (auto *childWidget = qobject_cast<QWidget *>(child))
                collect(childWidget, found);
    }

    static double baselineOffset(QObject *item, LayoutAttribute attribute)
    {
        auto *widget = qobject_cast<QWidget *>(item);
        if (!widget)
            return 0.0;
        if (attribute == LayoutAttribute::firstBaseline)
            return firstBaselineOffsetFromTop(widget);
        if (attribute == LayoutAttribute::lastBaseline)
            return lastBaselineOffsetFromBottom(widget);
        return 0.0;
    }

    static Signature signatureOf(const LayoutConstraint &constraint)
    {
        Signature signature;
        signature.first = constraint.firstItem();
        signature.firstAttribute = constraint.firstAttribute();
        signature.relation = constraint.relation();
        signature.second = constraint.secondItem();
        signature.secondAttribute = constraint.secondAttribute();
        signature.multiplier = constraint.multiplier();
        signature.constant = constraint.constant();
        signature.priority = constraint.priority();
        signature.firstBaseline = baselineOffset(signature.first, signature.firstAttribute);
        signature.secondBaseline = baselineOffset(signature.second, signature.secondAttribute);
        return signature;
    }

    // Brings one installed constraint into the solver, or leaves it there when nothing about it changed.
    // Constraints that were left out are tried again: what they conflicted with may have gone.
    void syncConstraint(const LayoutConstraintPtr &constraint)
    {
        const LayoutConstraint *key = constraint.get();
        auto [it, inserted] = installed.try_emplace(key);
        Installed &entry = it->second;
        installedOrder.push_back(key);
        const Signature signature = signatureOf(*constraint);
        if (!inserted && signature == entry.signature && entry.failure.empty()
            && entry.constraint.lock() == constraint)
            return;
        if (entry.solverConstraint.isValid())
            solver.removeConstraint(entry.solverConstraint);
        const std::string previousFailure = entry.failure;
        entry.constraint = constraint;
        entry.signature = signature;
        entry.solverConstraint = Constraint();
        entry.failure.clear();
        addLayoutConstraint(*constraint, entry);
        if (!entry.failure.empty() && entry.failure != previousFailure)
            systemLog(QStringLiteral("Constraint layout: ") + QString::fromStdString(entry.failure));
        fitting.reset();
    }

    // Why the constraint cannot go into the solver whatever else is there; none when it can.
    const char *unplaceable(const LayoutConstraint &constraint) const
    {
        QObject *first = constraint.firstItem();
        QObject *second = constraint.secondItem();
        const bool hasSecond = constraint.secondAttribute() != LayoutAttribute::notAnAttribute;
        if (!first || constraint.firstAttribute() == LayoutAttribute::notAnAttribute || (hasSecond && !second))
            return "Constraint without its items: ";
        if (!inTree(first) || (hasSecond && !inTree(second)))
            return "Constraint with an item outside the laid-out tree: ";
        return nullptr;
    }

    // Makes the items the constraints need, containers before what they contain, so that each item is
    // measured from the nearest container that has one.
    void makeItems(const std::vector<LayoutConstraintPtr> &constraints)
    {
        std::vector<std::pair<int, QObject *>> fresh;
        const auto want = [&](QObject *object) {
            if (byObject.contains(object))
                return;
            QWidget *widget = qobject_cast<QWidget *>(object);
            const LayoutGuide *guide = widget ? nullptr : dynamic_cast<const LayoutGuide *>(object);
            const int depth = widget ? depthBelow(widget, rootWidget()) : depthBelow(guide->owningView(), rootWidget()) + 1;
            fresh.emplace_back(depth, object);
        };
        for (const LayoutConstraintPtr &constraint : constraints) {
            if (unplaceable(*constraint))
                continue;
            want(constraint->firstItem());
            if (constraint->secondAttribute() != LayoutAttribute::notAnAttribute)
                want(constraint->secondItem());
        }
        if (fresh.empty())
            return;
        std::stable_sort(fresh.begin(), fresh.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        // Along each axis, the sibling that a required constraint keeps a new view at a fixed distance from;
        // the view is measured from it, so the sibling's item is made first.
        struct Tie {
            QObject *sibling[2] = {nullptr, nullptr};
            bool making = false;
        };
        std::unordered_map<QObject *, Tie> ties;
        for (const LayoutConstraintPtr &constraint : constraints) {
            if (constraint->relation() != LayoutRelation::equal || constraint->priority() < layoutPriorityRequired
                || constraint->multiplier() != 1.0)
                continue;
            const int axis = axisOf(constraint->firstAttribute());
            if (axis < 0 || axis != axisOf(constraint->secondAttribute()))
                continue;
            auto *view = qobject_cast<QWidget *>(constraint->firstItem());
            auto *sibling = qobject_cast<QWidget *>(constraint->secondItem());
            if (!view || !sibling || view == sibling || view == rootWidget() || sibling == rootWidget()
                || view->parentWidget() != sibling->parentWidget() || byObject.contains(view) || unplaceable(*constraint))
                continue;
            QObject *&slot = ties[view].sibling[axis];
            if (!slot)
                slot = sibling;
        }
        const auto make = [&](const auto &self, QObject *object) -> void {
            if (byObject.contains(object))
                return;
            QObject *bases[2] = {nullptr, nullptr};
            auto tie = ties.find(object);
            // A view already being made is tied to in a circle: it is measured from its container.
            if (tie != ties.end() && !tie->second.making) {
                tie->second.making = true;
                for (int axis : {0, 1}) {
                    if (QObject *sibling = tie->second.sibling[axis]) {
                        self(self, sibling);
                        if (byObject.contains(sibling))
                            bases[axis] = sibling;
                    }
                }
            }
            itemFor(object, bases);
        };
        for (const auto &[depth, object] : fresh)
            make(make, object);
    }

    void addLayoutConstraint(const LayoutConstraint &constraint, Installed &entry)
    {
        if (const char *reason = unplaceable(constraint)) {
            entry.failure = reason + constraint.debugDescription().toStdString() + "; it is left out.";
            return;
        }
        QObject *first = constraint.firstItem();
        QObject *second = constraint.secondItem();
        const bool hasSecond = constraint.secondAttribute() != LayoutAttribute::notAnAttribute;
        Item &firstItem = *itemFor(first);
        Item *secondItem = hasSecond ? itemFor(second) : nullptr;
        // Two positions along one axis, one minus the other: measured from where the two chains of bases
        // meet, the part the two share cancels out before it reaches the solver.
        const int axis = axisOf(constraint.firstAttribute());
        const Item *from = secondItem && axis >= 0 && axis == axisOf(constraint.secondAttribute())
                && constraint.multiplier() == 1.0
            ? commonBase(firstItem, *secondItem, axis)
            : nullptr;
        Expression lhs = expressionFor(firstItem, constraint.firstAttribute(), from);
        Expression rhs(constraint.constant());
        if (secondItem)
            rhs.add(expressionFor(*secondItem, constraint.secondAttribute(), from), constraint.multiplier());
        RelationalOperator op = RelationalOperator::equal;
        if (constraint.relation() == LayoutRelation::lessThanOrEqual)
            op = RelationalOperator::lessThanOrEqual;
        else if (constraint.relation() == LayoutRelation::greaterThanOrEqual)
            op = RelationalOperator::greaterThanOrEqual;
        Constraint solverConstraint(lhs, op, rhs, std::clamp(double(constraint.priority()), 1.0, 1000.0),
                                    [weak = entry.constraint] {
                                        const LayoutConstraintPtr described = weak.lock();
                                        return described ? described->debugDescription().toStdString() : std::string();
                                    });
        if (auto failure = solver.addConstraint(solverConstraint)) {
            entry.failure = failure->message() + "\n  The constraint is left out.";
            return;
        }
        entry.solverConstraint = solverConstraint;
    }

    // Whether a living item is measured from one whose object is gone (it was moved out of the container
    // before the container went): its position means nothing any more.
    bool baseGone() const
    {
        return std::any_of(items.begin(), items.end(), [](const std::unique_ptr<Item> &item) {
            return item->object
                && std::any_of(std::begin(item->base), std::end(item->base), [](const Item *base) {
                       return base && !base->object;
                   });
        });
    }

    // Items whose object is gone leave the solver with their content-size constraints; their address may
    // be taken by a new object.
    void forgetDeadItems()
    {
        auto dead = std::remove_if(items.begin(), items.end(), [this](const std::unique_ptr<Item> &item) {
            if (item->object)
                return false;
            for (const Constraint &constraint : item->intrinsicConstraints)
                solver.removeConstraint(constraint);
            byObject.remove(item->key);
            return true;
        });
        if (dead != items.end()) {
            items.erase(dead, items.end());
            fitting.reset();
        }
    }

    // Brings the solver up to date with the installed constraints: only what was added, removed or changed
    // since the last pass reaches the solver, so showing or hiding part of a large tree stays cheap.
    void sync()
    {
        builtGeneration = detail::layoutGeneration();
        if (baseGone()) {
            build();
            return;
        }
        forgetDeadItems();
        for (auto &item : items) {
            if (!item->widget || item->widget == rootWidget())
                continue;
            item->depth = depthBelow(item->widget, rootWidget());
            if (intrinsicChanged(*item)) {
                for (const Constraint &constraint : item->intrinsicConstraints)
                    solver.removeConstraint(constraint);
                addIntrinsicConstraints(*item);
                fitting.reset();
            }
        }
        for (auto &item : items)
            if (item->guide && item->guide->owningView())
                item->depth = depthBelow(item->guide->owningView(), rootWidget()) + 1;
        std::vector<LayoutConstraintPtr> current;
        collect(rootWidget(), current);
        for (auto &[key, entry] : installed)
            entry.seen = false;
        std::vector<LayoutConstraintPtr> unique;
        unique.reserve(current.size());
        std::unordered_map<const LayoutConstraint *, bool> visited;
        for (const LayoutConstraintPtr &constraint : current) {
            if (!visited.emplace(constraint.get(), true).second)
                continue; // installed twice in the tree: counted once
            unique.push_back(constraint);
            if (auto it = installed.find(constraint.get()); it != installed.end())
                it->second.seen = true;
        }
        // What went away leaves the solver first, so that what replaces it does not meet it there.
        bool removedAny = false;
        for (auto it = installed.begin(); it != installed.end();) {
            if (it->second.seen) {
                ++it;
                continue;
            }
            if (it->second.solverConstraint.isValid()) {
                solver.removeConstraint(it->second.solverConstraint);
                removedAny = true;
            }
            it = installed.erase(it);
            fitting.reset();
        }
        makeItems(unique);
        installedOrder.clear();
        for (const LayoutConstraintPtr &constraint : unique)
            syncConstraint(constraint);
        if (removedAny)
            retryLeftOut();
        intrinsicDirty = false;
        unsatisfied.clear();
        for (const LayoutConstraint *key : installedOrder)
            if (const Installed &entry = installed.at(key); !entry.failure.empty())
                unsatisfied.push_back(entry.failure);
        unsatisfied.insert(unsatisfied.end(), otherFailures.begin(), otherFailures.end());
    }

    void retryLeftOut()
    {
        for (const LayoutConstraint *key : installedOrder) {
            Installed &entry = installed.at(key);
            LayoutConstraintPtr constraint = entry.constraint.lock();
            if (entry.failure.empty() || !constraint)
                continue;
            entry.failure.clear();
            addLayoutConstraint(*constraint, entry);
        }
    }

    void build()
    {
        solver.reset();
        items.clear();
        byObject.clear();
        installed.clear();
        installedOrder.clear();
        unsatisfied.clear();
        otherFailures.clear();
        fitting.reset();
        intrinsicDirty = false;
        lastSize = QSize(-1, -1);
        rightToLeft = rootWidget()->layoutDirection() == Qt::RightToLeft;

        root = itemFor(rootWidget());
        add(Constraint(root->left, RelationalOperator::equal, 0.0, layout::Priority::required, "layout origin x"));
        add(Constraint(root->top, RelationalOperator::equal, 0.0, layout::Priority::required, "layout origin y"));
        solver.addEditVariable(root->width, windowSizePriority);
        solver.addEditVariable(root->height, windowSizePriority);
        sync();
    }

    void ensureCurrent()
    {
        if (!root || rightToLeft != (rootWidget()->layoutDirection() == Qt::RightToLeft))
            build();
        else if (builtGeneration != detail::layoutGeneration())
            sync();
        else if (intrinsicDirty)
            refreshIntrinsicSizes();
    }

    void solveFor(const QSize &size)
    {
        if (size != lastSize) {
            solver.suggestValue(root->width, size.width());
            solver.suggestValue(root->height, size.height());
            lastSize = size;
        }
        solver.updateVariables();
    }

    // Every item comes after the items it is measured from.
    void computeAbsolutePositions()
    {
        for (auto &item : items)
            for (int axis : {0, 1})
                item->absolute[axis] =
                    coordinate(*item, axis).value() + (item->base[axis] ? item->base[axis]->absolute[axis] : 0.0);
    }

    static QRect rounded(const Item &item)
    {
        const double left = item.absolute[0];
        const double top = item.absolute[1];
        const int x0 = int(std::lround(left));
        const int y0 = int(std::lround(top));
        const int x1 = int(std::lround(left + item.width.value()));
        const int y1 = int(std::lround(top + item.height.value()));
        return QRect(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
    }

    QPoint originOf(QWidget *widget, const QPoint &offset) const
    {
        if (widget == rootWidget())
            return -offset;
        if (Item *item = byObject.value(widget))
            return item->placed.topLeft();
        return widget->mapTo(rootWidget(), QPoint(0, 0)) - offset;
    }

    void place(const QPoint &offset)
    {
        computeAbsolutePositions();
        std::vector<Item *> order;
        order.reserve(items.size());
        for (auto &item : items)
            if (item->object && item.get() != root)
                order.push_back(item.get());
        std::stable_sort(order.begin(), order.end(), [](const Item *a, const Item *b) { return a->depth < b->depth; });
        for (Item *item : order) {
            item->placed = rounded(*item);
            if (item->guide) {
                QWidget *owner = item->guide->owningView();
                const QPointF origin = owner ? QPointF(originOf(owner, offset)) : QPointF();
                item->guide->setFrame(QRectF(item->absolute[0] - origin.x(), item->absolute[1] - origin.y(),
                                             item->width.value(), item->height.value()));
                continue;
            }
            QWidget *widget = item->widget;
            QWidget *parent = widget->parentWidget();
            // Scroll areas place their viewport and scroll their document themselves: the document keeps
            // the position its scroll area gives it and takes only its size from the constraints.
            if (isViewportOfScrollArea(widget))
                continue;
            if (parent && isViewportOfScrollArea(parent)) {
                widget->resize(item->placed.size());
                continue;
            }
            const QPoint origin = parent ? originOf(parent, offset) : QPoint();
            widget->setGeometry(item->placed.translated(-origin));
        }
    }

    void run(const QRect &rect)
    {
        ensureCurrent();
        solveFor(rect.size());
        place(rect.topLeft());
    }

    static bool onAxis(LayoutAttribute attribute, Qt::Orientation orientation)
    {
        switch (attribute) {
        case LayoutAttribute::left:
        case LayoutAttribute::right:
        case LayoutAttribute::leading:
        case LayoutAttribute::trailing:
        case LayoutAttribute::width:
        case LayoutAttribute::centerX: return orientation == Qt::Horizontal;
        case LayoutAttribute::top:
        case LayoutAttribute::bottom:
        case LayoutAttribute::height:
        case LayoutAttribute::centerY:
        case LayoutAttribute::firstBaseline:
        case LayoutAttribute::lastBaseline: return orientation == Qt::Vertical;
        case LayoutAttribute::notAnAttribute: break;
        }
        return false;
    }

    QList<LayoutConstraintPtr> constraintsAffecting(const QWidget *view, Qt::Orientation orientation)
    {
        QList<LayoutConstraintPtr> result;
        for (const LayoutConstraint *key : installedOrder) {
            const Installed &entry = installed.at(key);
            LayoutConstraintPtr constraint = entry.constraint.lock();
            if (!constraint || !entry.solverConstraint.isValid())
                continue;
            if ((constraint->firstItem() == view && onAxis(constraint->firstAttribute(), orientation))
                || (constraint->secondItem() == view && onAxis(constraint->secondAttribute(), orientation)))
                result.append(constraint);
        }
        return result;
    }

    // A frame is ambiguous along an axis when the solver could move the view's position (relative to its
    // parent) or its extent without making any constraint, required or not, less satisfied.
    bool ambiguous(const QWidget *view, Qt::Orientation orientation)
    {
        Item *item = byObject.value(view);
        if (!item || item == root)
            return false;
        Item *parent = view->parentWidget() ? byObject.value(view->parentWidget()) : nullptr;
        const bool horizontal = orientation == Qt::Horizontal;
        const int axis = horizontal ? 0 : 1;
        Expression position = origin(*item, axis);
        if (parent && parent != root) {
            const Item *from = commonBase(*item, *parent, axis);
            position = (origin(*item, axis, from) - origin(*parent, axis, from)).reduced();
        }
        return !solver.isDetermined(position) || !solver.isDetermined(Expression(horizontal ? item->width : item->height));
    }

    QSize measureFitting()
    {
        ensureCurrent();
        if (fitting)
            return *fitting;
        solver.removeEditVariable(root->width);
        solver.removeEditVariable(root->height);
        solver.addEditVariable(root->width, fittingPriority);
        solver.addEditVariable(root->height, fittingPriority);
        solver.suggestValue(root->width, 0);
        solver.suggestValue(root->height, 0);
        solver.updateVariables();
        fitting = QSize(int(std::ceil(root->width.value() - 1e-6)), int(std::ceil(root->height.value() - 1e-6)));
        solver.removeEditVariable(root->width);
        solver.removeEditVariable(root->height);
        solver.addEditVariable(root->width, windowSizePriority);
        solver.addEditVariable(root->height, windowSizePriority);
        lastSize = QSize(-1, -1);
        return *fitting;
    }
};

ConstraintLayout::ConstraintLayout(QWidget *widget) : QLayout(widget), d(std::make_unique<Engine>(this))
{
    setContentsMargins(0, 0, 0, 0);
    setSizeConstraint(QLayout::SetNoConstraint);
}

ConstraintLayout::~ConstraintLayout() = default;

ConstraintLayout *ConstraintLayout::governing(const QWidget *view)
{
    ConstraintLayout *found = nullptr;
    for (const QWidget *w = view; w; w = w->parentWidget())
        if (auto *layout = dynamic_cast<ConstraintLayout *>(w->layout()))
            found = layout;
    return found;
}

ConstraintLayout *ConstraintLayout::ensure(QWidget *view)
{
    if (ConstraintLayout *existing = governing(view))
        return existing;
    // The highest widget that Qt's own layouts leave alone: above it, another layout places the widgets.
    QWidget *top = view;
    while (top->parentWidget() && !top->parentWidget()->layout())
        top = top->parentWidget();
    if (top->layout()) {
        systemLog(QStringLiteral("Constraint layout: %1 already has another layout; the constraints installed "
                                 "on it are not applied")
                      .arg(QString::fromLatin1(top->metaObject()->className())));
        return nullptr;
    }
    return new ConstraintLayout(top);
}

void ConstraintLayout::addItem(QLayoutItem *item)
{
    // Widgets are placed from their constraints, not as items of this layout.
    delete item;
}

int ConstraintLayout::count() const { return 0; }
QLayoutItem *ConstraintLayout::itemAt(int) const { return nullptr; }
QLayoutItem *ConstraintLayout::takeAt(int) { return nullptr; }

QSize ConstraintLayout::sizeHint() const { return fittingSize(); }
QSize ConstraintLayout::minimumSize() const { return fittingSize(); }

Qt::Orientations ConstraintLayout::expandingDirections() const
{
    return Qt::Horizontal | Qt::Vertical;
}

void ConstraintLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    // A nested tree is placed by the outermost constraint layout, which sees all of its constraints.
    if (governing(parentWidget()) != this)
        return;
    layoutNow(rect);
}

void ConstraintLayout::invalidate()
{
    d->intrinsicDirty = true;
    d->fitting.reset();
    QLayout::invalidate();
}

void ConstraintLayout::layoutNow(const QRect &rect)
{
    d->run(rect);
}

QSize ConstraintLayout::fittingSize() const
{
    if (!parentWidget() || governing(parentWidget()) != this)
        return QSize(0, 0);
    return d->measureFitting();
}

const std::vector<std::string> &ConstraintLayout::unsatisfiedConstraints() const { return d->unsatisfied; }
QList<LayoutConstraintPtr> ConstraintLayout::leftOutConstraints()
{
    d->ensureCurrent();
    QList<LayoutConstraintPtr> result;
    for (const LayoutConstraint *key : d->installedOrder) {
        const Engine::Installed &entry = d->installed.at(key);
        if (!entry.failure.empty())
            if (LayoutConstraintPtr constraint = entry.constraint.lock())
                result.append(constraint);
    }
    return result;
}

QList<LayoutConstraintPtr> ConstraintLayout::constraintsAffectingLayout(const QWidget *view,
                                                                        Qt::Orientation orientation)
{
    d->ensureCurrent();
    return d->constraintsAffecting(view, orientation);
}

bool ConstraintLayout::hasAmbiguousLayout(const QWidget *view, Qt::Orientation orientation)
{
    d->ensureCurrent();
    return d->ambiguous(view, orientation);
}

std::size_t ConstraintLayout::solverConstraintCount() const { return d->solver.constraintCount(); }
std::size_t ConstraintLayout::solverVariableCount() const { return d->solver.variableCount(); }
std::size_t ConstraintLayout::solverRowCount() const { return d->solver.rowCount(); }
std::size_t ConstraintLayout::solverCellCount() const { return d->solver.cellCount(); }

} // namespace varnelle
