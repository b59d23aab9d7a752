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

} // namespace

class ConstraintLayout::Engine {
public:
    struct Item {
        QPointer<QObject> object;
        QWidget *widget = nullptr;
        LayoutGuide *guide = nullptr;
        Variable left, top, width, height;
        QSizeF intrinsicSize{-1, -1};
        std::vector<Constraint> intrinsicConstraints;
        int depth = 0;
        QRect placed; // in the layout's coordinates, after rounding
    };

    explicit Engine(ConstraintLayout *owner) : q(owner), watcher(owner) {}

    ConstraintLayout *q;
    LayoutRequestWatcher watcher;
    layout::Solver solver;
    std::uint64_t builtGeneration = 0;
    std::vector<std::unique_ptr<Item>> items;
    QHash<const QObject *, Item *> byObject;
    Item *root = nullptr;
    bool intrinsicDirty = false;
    bool rightToLeft = false;
    std::vector<std::string> unsatisfied;
    QSize lastSize{-1, -1};
    mutable std::optional<QSize> fitting;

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

    Item *itemFor(QObject *object)
    {
        if (Item *existing = byObject.value(object))
            return existing;
        auto item = std::make_unique<Item>();
        item->object = object;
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

    Expression expressionFor(Item &item, LayoutAttribute attribute) const
    {
        switch (attribute) {
        case LayoutAttribute::left: return Expression(item.left);
        case LayoutAttribute::top: return Expression(item.top);
        case LayoutAttribute::right: return Expression(item.left) + item.width;
        case LayoutAttribute::bottom: return Expression(item.top) + item.height;
        case LayoutAttribute::leading:
            return rightToLeft ? Expression(item.left) + item.width : Expression(item.left);
        case LayoutAttribute::trailing:
            return rightToLeft ? Expression(item.left) : Expression(item.left) + item.width;
        case LayoutAttribute::width: return Expression(item.width);
        case LayoutAttribute::height: return Expression(item.height);
        case LayoutAttribute::centerX: return Expression(item.left) + Expression(item.width, 0.5);
        case LayoutAttribute::centerY: return Expression(item.top) + Expression(item.height, 0.5);
        case LayoutAttribute::firstBaseline:
            return Expression(item.top) + (item.widget ? firstBaselineOffsetFromTop(item.widget) : 0.0);
        case LayoutAttribute::lastBaseline:
            return Expression(item.top) + item.height
                - (item.widget ? lastBaselineOffsetFromBottom(item.widget) : 0.0);
        case LayoutAttribute::notAnAttribute: break;
        }
        return Expression(0.0);
    }

    void report(const std::string &line)
    {
        unsatisfied.push_back(line);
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

    // Content sizes that changed since the last layout swap their own few constraints only.
    void refreshIntrinsicSizes()
    {
        intrinsicDirty = false;
        for (auto &item : items) {
            if (!item->widget || item->widget == rootWidget() || !item->object)
                continue;
            if (intrinsicContentSize(item->widget) == item->intrinsicSize)
                continue;
            for (const Constraint &constraint : item->intrinsicConstraints)
                solver.removeConstraint(constraint);
            addIntrinsicConstraints(*item);
            fitting.reset();
        }
    }

    void collect(QWidget *widget)
    {
        for (const LayoutConstraintPtr &constraint : installedConstraints(widget))
            addLayoutConstraint(*constraint);
        for (QObject *child : widget->children())
            if (auto *childWidget = qobject_cast<QWidget *>(child))
                collect(childWidget);
    }

    void addLayoutConstraint(const LayoutConstraint &constraint)
    {
        const std::string description = constraint.debugDescription().toStdString();
        QObject *first = constraint.firstItem();
        QObject *second = constraint.secondItem();
        const bool hasSecond = constraint.secondAttribute() != LayoutAttribute::notAnAttribute;
        if (!first || constraint.firstAttribute() == LayoutAttribute::notAnAttribute || (hasSecond && !second)) {
            report("Constraint without its items: " + description + "; it is left out.");
            return;
        }
        if (!inTree(first) || (hasSecond && !inTree(second))) {
            report("Constraint with an item outside the laid-out tree: " + description + "; it is left out.");
            return;
        }
        Expression lhs = expressionFor(*itemFor(first), constraint.firstAttribute());
        Expression rhs(constraint.constant());
        if (hasSecond)
            rhs.add(expressionFor(*itemFor(second), constraint.secondAttribute()), constraint.multiplier());
        RelationalOperator op = RelationalOperator::equal;
        if (constraint.relation() == LayoutRelation::lessThanOrEqual)
            op = RelationalOperator::lessThanOrEqual;
        else if (constraint.relation() == LayoutRelation::greaterThanOrEqual)
            op = RelationalOperator::greaterThanOrEqual;
        add(Constraint(lhs, op, rhs, std::clamp(double(constraint.priority()), 1.0, 1000.0), description));
    }

    void build()
    {
        solver.reset();
        items.clear();
        byObject.clear();
        unsatisfied.clear();
        fitting.reset();
        intrinsicDirty = false;
        lastSize = QSize(-1, -1);
        builtGeneration = detail::layoutGeneration();
        rightToLeft = rootWidget()->layoutDirection() == Qt::RightToLeft;

        root = itemFor(rootWidget());
        add(Constraint(root->left, RelationalOperator::equal, 0.0, layout::Priority::required, "layout origin x"));
        add(Constraint(root->top, RelationalOperator::equal, 0.0, layout::Priority::required, "layout origin y"));
        solver.addEditVariable(root->width, windowSizePriority);
        solver.addEditVariable(root->height, windowSizePriority);
        collect(rootWidget());
    }

    void ensureCurrent()
    {
        if (builtGeneration != detail::layoutGeneration() || !root)
            build();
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

    static QRect rounded(const Item &item)
    {
        const int x0 = int(std::lround(item.left.value()));
        const int y0 = int(std::lround(item.top.value()));
        const int x1 = int(std::lround(item.left.value() + item.width.value()));
        const int y1 = int(std::lround(item.top.value() + item.height.value()));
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
                item->guide->setFrame(QRectF(item->left.value() - origin.x(), item->top.value() - origin.y(),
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
std::size_t ConstraintLayout::solverConstraintCount() const { return d->solver.constraintCount(); }
std::size_t ConstraintLayout::solverVariableCount() const { return d->solver.variableCount(); }
std::size_t ConstraintLayout::solverRowCount() const { return d->solver.rowCount(); }

} // namespace varnelle
