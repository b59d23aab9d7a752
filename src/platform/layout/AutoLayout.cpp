/*
 * Keeps layout data for widgets in one table keyed by widget address, and tells the governing
 * ConstraintLayout when that data changes. Setters reach a widget's entry through dataFor, which
 * makes it on first use and ties its removal to the widget's destruction; getters use findData,
 * which makes nothing, and fall back to defaults. Changes are announced in two ways: a global
 * count that marks built solvers as outdated, and invalidation of the governing layout, to which
 * setNeedsLayout adds a posted layout request.
 */
#include "platform/layout/AutoLayout.h"

#include "platform/layout/ConstraintLayout.h"
#include "platform/layout/LayoutGuide.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QWidget>

#include <optional>

namespace varnelle {

class LayoutConstraintInstaller {
public:
    // Called as a constraint enters or leaves a widget's list, so that the flag follows the
    // installation.
    static void setActive(LayoutConstraint &constraint, bool active) { constraint.m_active = active; }
};

namespace detail {

namespace {
std::uint64_t generation = 1;
}

// Every change that alters the set of constraints or what they mean counts; the layouts rebuild their
// solver when the count moved since they built it.
void layoutPropertiesChanged() { ++generation; }
std::uint64_t layoutGeneration() { return generation; }

} // namespace detail

namespace {

struct ViewLayoutData {
    QList<LayoutConstraintPtr> constraints;
    // Guarded pointers: a guide deleted elsewhere turns null here, and layoutGuides skips it.
    QList<QPointer<LayoutGuide>> guides;
    // Both priority arrays are indexed by orientationIndex: 0 is horizontal, 1 is vertical.
    LayoutPriority hugging[2] = {layoutPriorityDefaultLow, layoutPriorityDefaultLow};
    LayoutPriority compression[2] = {layoutPriorityDefaultHigh, layoutPriorityDefaultHigh};
    std::optional<QSizeF> intrinsicSize;
    // First baseline measured from the top, then last baseline measured from the bottom; while
    // unset, both are worked out from the font.
    std::optional<std::pair<double, double>> baselines;
    bool translatesAutoresizingMask = true;
};

// Kept beside the widgets rather than in them: the widgets are plain Qt classes. Main thread only.
QHash<const QWidget *, ViewLayoutData> &table()
{
    static QHash<const QWidget *, ViewLayoutData> data;
    return data;
}

// The reference points into the hash, so a later insertion or removal may invalidate it; use it at
// once and don't store it.
ViewLayoutData &dataFor(QWidget *view)
{
    auto &all = table();
    auto it = all.find(view);
    if (it == all.end()) {
        it = all.insert(view, ViewLayoutData());
        // Connected once per entry, since an entry goes only when its widget does. The pointer
        // serves just as a key here, because the widget is already being destroyed. Without the
        // removal, a new widget allocated at the same address would inherit the old data.
        QObject::connect(view, &QObject::destroyed, [view]() {
            auto found = table().find(view);
            if (found == table().end())
                return;
            // Constraints are shared and may outlive the widget, so they are marked inactive while
            // the entry still holds the list.
            for (const LayoutConstraintPtr &constraint : std::as_const(found->constraints))
                LayoutConstraintInstaller::setActive(*constraint, false);
            table().erase(found);
            detail::layoutPropertiesChanged();
        });
    }
    return *it;
}

// Null when nothing was ever set for the widget; like dataFor's reference, the pointer doesn't
// survive changes to the table.
const ViewLayoutData *findData(const QWidget *view)
{
    auto it = table().constFind(view);
    return it == table().constEnd() ? nullptr : &*it;
}

int orientationIndex(Qt::Orientation orientation) { return orientation == Qt::Horizontal ? 0 : 1; }

} // namespace

void addConstraint(QWidget *view, const LayoutConstraintPtr &constraint)
{
    addConstraints(view, {constraint});
}

void addConstraints(QWidget *view, const QList<LayoutConstraintPtr> &constraints)
{
    if (!view || constraints.isEmpty())
        return;
    ViewLayoutData &data = dataFor(view);
    for (const LayoutConstraintPtr &constraint : constraints) {
        // Checked against the growing list, so a constraint given twice in one call is installed
        // once.
        if (!constraint || data.constraints.contains(constraint))
            continue;
        data.constraints.append(constraint);
        LayoutConstraintInstaller::setActive(*constraint, true);
    }
    // Moved once for the whole batch.
    detail::layoutPropertiesChanged();
    // Must come before setNeedsLayout, which does nothing for a view that no layout governs.
    ConstraintLayout::ensure(view);
    setNeedsLayout(view);
}

void removeConstraint(QWidget *view, const LayoutConstraintPtr &constraint)
{
    removeConstraints(view, {constraint});
}

void removeConstraints(QWidget *view, const QList<LayoutConstraintPtr> &constraints)
{
    auto it = table().find(view);
    if (it == table().end())
        return;
    for (const LayoutConstraintPtr &constraint : constraints) {
        // Nulls are never installed, so a null in the argument removes nothing and isn't
        // dereferenced.
        if (it->constraints.removeAll(constraint) > 0)
            LayoutConstraintInstaller::setActive(*constraint, false);
    }
    detail::layoutPropertiesChanged();
    setNeedsLayout(view);
}

QList<LayoutConstraintPtr> installedConstraints(const QWidget *view)
{
    const ViewLayoutData *data = findData(view);
    return data ? data->constraints : QList<LayoutConstraintPtr>();
}

void addLayoutGuide(QWidget *view, LayoutGuide *guide)
{
    if (!view || !guide)
        return;
    // The view becomes the guide's owner and deletes it along with its other children.
    guide->setParent(view);
    ViewLayoutData &data = dataFor(view);
    if (!data.guides.contains(guide))
        data.guides.append(guide);
    detail::layoutPropertiesChanged();
}

void removeLayoutGuide(QWidget *view, LayoutGuide *guide)
{
    auto it = table().find(view);
    if (it == table().end() || !guide)
        return;
    it->guides.removeAll(guide);
    // Ownership returns to the caller, unless the guide has meanwhile been given another parent.
    if (guide->parent() == view)
        guide->setParent(nullptr);
    detail::layoutPropertiesChanged();
}

QList<LayoutGuide *> layoutGuides(const QWidget *view)
{
    QList<LayoutGuide *> result;
    if (const ViewLayoutData *data = findData(view))
        for (const QPointer<LayoutGuide> &guide : data->guides)
            if (guide)
                result.append(guide.data());
    return result;
}

LayoutPriority contentHuggingPriority(const QWidget *view, Qt::Orientation orientation)
{
    const ViewLayoutData *data = findData(view);
    return data ? data->hugging[orientationIndex(orientation)] : layoutPriorityDefaultLow;
}

void setContentHuggingPriority(QWidget *view, LayoutPriority priority, Qt::Orientation orientation)
{
    dataFor(view).hugging[orientationIndex(orientation)] = priority;
    detail::layoutPropertiesChanged();
}

LayoutPriority contentCompressionResistancePriority(const QWidget *view, Qt::Orientation orientation)
{
    const ViewLayoutData *data = findData(view);
    return data ? data->compression[orientationIndex(orientation)] : layoutPriorityDefaultHigh;
}

void setContentCompressionResistancePriority(QWidget *view, LayoutPriority priority, Qt::Orientation orientation)
{
    dataFor(view).compression[orientationIndex(orientation)] = priority;
    detail::layoutPropertiesChanged();
}

QSizeF intrinsicContentSize(const QWidget *view)
{
    // A size set explicitly wins over both the layout check and the size hint. In each direction
    // -1 means no size of its own: a hint of (-1, 20) gives a height only.
    const ViewLayoutData *data = findData(view);
    if (data && data->intrinsicSize)
        return *data->intrinsicSize;
    // A widget whose children a ConstraintLayout places has no size of its own to offer: its size comes
    // from the constraints around and inside it.
    if (dynamic_cast<ConstraintLayout *>(view->layout()))
        return QSizeF(-1, -1);
    const QSize hint = view->sizeHint();
    return QSizeF(hint.width() >= 0 ? hint.width() : -1, hint.height() >= 0 ? hint.height() : -1);
}

void setIntrinsicContentSize(QWidget *view, const QSizeF &size)
{
    dataFor(view).intrinsicSize = size;
    invalidateIntrinsicContentSize(view);
}

void invalidateIntrinsicContentSize(QWidget *view)
{
    if (ConstraintLayout *layout = ConstraintLayout::governing(view))
        layout->invalidate();
}

double firstBaselineOffsetFromTop(const QWidget *view)
{
    const ViewLayoutData *data = findData(view);
    if (data && data->baselines)
        return data->baselines->first;
    const QFontMetricsF metrics(view->font());
    const double height = intrinsicContentSize(view).height();
    if (height < 0)
        return metrics.ascent();
    // The text line is taken as centred in the height: with height 30, font height 16 and ascent
    // 12, the baseline lies at 7 + 12 = 19 from the top.
    return (height - metrics.height()) / 2.0 + metrics.ascent();
}

double lastBaselineOffsetFromBottom(const QWidget *view)
{
    const ViewLayoutData *data = findData(view);
    if (data && data->baselines)
        return data->baselines->second;
    const QFontMetricsF metrics(view->font());
    const double height = intrinsicContentSize(view).height();
    if (height < 0)
        return metrics.descent();
    // The rest of the same centred line: 30 - 19 = 11 in that example, which is the descent of 4
    // plus the 7 below it.
    return height - firstBaselineOffsetFromTop(view);
}

void setBaselineOffsets(QWidget *view, double firstFromTop, double lastFromBottom)
{
    dataFor(view).baselines = std::make_pair(firstFromTop, lastFromBottom);
    detail::layoutPropertiesChanged();
}

bool translatesAutoresizingMaskIntoConstraints(const QWidget *view)
{
    const ViewLayoutData *data = findData(view);
    return data ? data->translatesAutoresizingMask : true;
}

void setTranslatesAutoresizingMaskIntoConstraints(QWidget *view, bool translates)
{
    dataFor(view).translatesAutoresizingMask = translates;
}

// Returns before any layout is done: the request waits in the event queue, which owns the event.
// Use layoutSubtreeIfNeeded when the geometry is needed at once.
void setNeedsLayout(QWidget *view)
{
    if (ConstraintLayout *layout = ConstraintLayout::governing(view)) {
        layout->invalidate();
        if (QWidget *root = layout->parentWidget())
            QCoreApplication::postEvent(root, new QEvent(QEvent::LayoutRequest));
    }
}

void layoutSubtreeIfNeeded(QWidget *view)
{
    // Lays out the governing layout's whole widget at its present size, which can reach beyond the
    // given view.
    if (ConstraintLayout *layout = ConstraintLayout::governing(view))
        layout->layoutNow(layout->parentWidget()->rect());
}

LayoutAnchor anchor(QObject *item, LayoutAttribute attribute)
{
    return LayoutAnchor{item, attribute};
}

} // namespace varnelle
