/*
 * Lays out views in a row or column by constraints, and lets fragments hide or show themselves in
 * it as settings change. The stack keeps an ordered list of views with a visibility priority each;
 * a change to that list ends in arrange(), which compares the constraints now needed with those in
 * force and swaps only the difference. A fragment is first put in the list and then installed,
 * because installing may at once ask the stack to hide it. From then on a hideable fragment
 * listens to its settings keys and calls back into the stack, which it holds by a guarded pointer.
 */
#include "bricks/walls/FragmentStackView.h"

#include "bricks/walls/BricksFactory.h"
#include "platform/Log.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/layout/AutoLayout.h"
#include "shell/defaults/StandardUserDefaultsStorage.h"

#include <QPainter>

#include <algorithm>

namespace varnelle {

FragmentStackView::FragmentStackView(const QRect &frame, QWidget *parent) : QWidget(parent)
{
    setGeometry(frame);
    setTranslatesAutoresizingMaskIntoConstraints(this, false);
}

FragmentStackView::~FragmentStackView() = default;

void FragmentStackView::setOrientation(Qt::Orientation orientation)
{
    if (m_orientation == orientation)
        return;
    m_orientation = orientation;
    rearrange();
}

void FragmentStackView::setSpacing(double spacing)
{
    m_spacing = spacing;
    rearrange();
}

// Unlike arrange(), which reuses constraints by key, this drops them all first, so new values of
// spacing and hugging reach pairs of views that have not changed.
void FragmentStackView::rearrange()
{
    // Orientation, spacing and hugging are in every constraint of the arrangement: start afresh.
    QList<LayoutConstraintPtr> old;
    for (const auto &entry : m_arrangement)
        old.append(entry.second);
    removeConstraints(this, old);
    // Once the map is empty, arrange() finds nothing to reuse and makes every constraint anew.
    m_arrangement.clear();
    arrange();
}

QList<QWidget *> FragmentStackView::arrangedSubviews() const
{
    QList<QWidget *> views;
    for (const Arranged &arranged : m_arranged)
        if (arranged.view)
            views.append(arranged.view);
    return views;
}

// For a view already in the stack the index is one too high after its old entry goes; the clamp in
// insertArrangedSubview() corrects it. Adding one of three views again asks for 3 and gets 2, the
// end.
void FragmentStackView::addArrangedSubview(QWidget *view)
{
    insertArrangedSubview(view, int(m_arranged.size()));
}

void FragmentStackView::insertArrangedSubview(QWidget *view, int index)
{
    // Taking the view out first means it has one entry at most, so inserting it again moves it.
    // The size is read for the clamp only after this.
    removeArrangedSubview(view);
    if (view->parentWidget() != this)
        view->setParent(this);
    setTranslatesAutoresizingMaskIntoConstraints(view, false);
    index = std::clamp(index, 0, int(m_arranged.size()));
    // The new entry starts at 1000, so a view that was hidden comes back shown when it is inserted
    // again.
    m_arranged.insert(m_arranged.begin() + index, Arranged{view, 1000.0f});
    view->setHidden(false);
    arrange();
}

// Only the entry and its constraints go: the view stays a child of the stack and is not hidden
// here. A view that is not arranged is ignored.
void FragmentStackView::removeArrangedSubview(QWidget *view)
{
    auto it = std::find_if(m_arranged.begin(), m_arranged.end(), [view](const Arranged &a) { return a.view == view; });
    if (it == m_arranged.end())
        return;
    m_arranged.erase(it);
    arrange();
}

float FragmentStackView::visibilityPriority(QWidget *view) const
{
    for (const Arranged &arranged : m_arranged)
        if (arranged.view == view)
            return arranged.visibility;
    // A view the stack does not hold reads the same as a hidden one.
    return 0.0f;
}

void FragmentStackView::setVisibilityPriority(float priority, QWidget *view)
{
    for (Arranged &arranged : m_arranged) {
        if (arranged.view != view)
            continue;
        // Settings may report the same state repeatedly; an equal priority costs no new layout.
        if (arranged.visibility == priority)
            return;
        arranged.visibility = priority;
        // Hiding the widget stops it being drawn, while arrange() closes its gap; both are needed.
        // A change from 1000 to 500 keeps the view shown and the constraints as they are.
        view->setHidden(priority <= 0.0f);
        arrange();
        return;
    }
}

// Builds the full set of wanted constraints, then applies the difference to m_arrangement. Hiding
// B in A, B, C removes B's constraints and the one tying C to B, and adds one tying C to A; those
// on A's start and C's end stay.
void FragmentStackView::arrange()
{
    using A = LayoutAttribute;
    std::vector<QWidget *> visible;
    // Entries whose widget has been deleted, or has moved to another parent, are passed over.
    for (const Arranged &arranged : m_arranged)
        if (arranged.view && arranged.visibility > 0.0f && arranged.view->parentWidget() == this)
            visible.push_back(arranged.view);
    // These names let the rest serve both orientations: in a vertical stack the start is the top,
    // the end the bottom, and the cross start the left.
    const bool vertical = m_orientation == Qt::Vertical;
    const A start = vertical ? A::top : A::left;
    const A end = vertical ? A::bottom : A::right;
    const A crossStart = vertical ? A::left : A::top;
    const A crossEnd = vertical ? A::right : A::bottom;
    const A extent = vertical ? A::height : A::width;
    const LayoutPriority hugging = contentHuggingPriority(this, m_orientation);

    // The kind is part of the key because several constraints join the same two widgets: last and
    // lastHug both tie the last view to the stack.
    enum Kind { first, follows, last, lastHug, crossLeading, crossTrailing, empty };
    std::map<std::tuple<int, const QWidget *, const QWidget *>, LayoutConstraintPtr> wanted;
    const auto want = [&](Kind kind, QWidget *a, QWidget *b, auto make) {
        const auto key = std::make_tuple(int(kind), static_cast<const QWidget *>(a), static_cast<const QWidget *>(b));
        auto existing = m_arrangement.find(key);
        // make() runs only for a key not yet in force, so a reused constraint keeps the constant
        // and priority it was made with. That is why such changes go through rearrange().
        wanted[key] = existing != m_arrangement.end() ? existing->second : make();
    };
    const auto relate = [this](QWidget *item, A attribute, LayoutRelation relation, QWidget *other, A otherAttribute,
                               double constant, LayoutPriority priority = layoutPriorityRequired) {
        LayoutConstraintPtr constraint =
            LayoutConstraint::constraintWithItem(item, attribute, relation, other, otherAttribute, 1.0, constant);
        constraint->setPriority(priority);
        (void)this;
        return constraint;
    };
    // With nothing to show, the stack asks for a length of 0, only as strongly as it hugs its
    // content, so a stronger constraint can still give it a size.
    if (visible.empty()) {
        want(empty, this, nullptr, [&] {
            LayoutConstraintPtr c = LayoutConstraint::constraintWithItem(this, extent, LayoutRelation::equal, nullptr,
                                                                         A::notAnAttribute, 1.0, 0);
            c->setPriority(hugging);
            return c;
        });
    }
    for (std::size_t i = 0; i < visible.size(); ++i) {
        QWidget *view = visible[i];
        if (i == 0)
            want(first, view, this, [&] { return relate(view, start, LayoutRelation::equal, this, start, 0); });
        else
            want(follows, view, visible[i - 1],
                 [&] { return relate(view, start, LayoutRelation::equal, visible[i - 1], end, m_spacing); });
        want(crossLeading, view, this, [&] { return relate(view, crossStart, LayoutRelation::equal, this, crossStart, 0); });
        // The inequality lets a view be narrower than the stack but not reach past its far edge.
        want(crossTrailing, view, this,
             [&] { return relate(view, crossEnd, LayoutRelation::lessThanOrEqual, this, crossEnd, 0); });
    }
    if (!visible.empty()) {
        QWidget *lastView = visible.back();
        // Two constraints share the stack's end. This one keeps the last view inside; the next
        // pulls the end up to it with the strength of the hugging, capped at 999: 750 goes in as
        // 750, 1000 as 999. A stack stretched from outside can thus leave room after the last
        // view.
        want(last, lastView, this, [&] { return relate(lastView, end, LayoutRelation::lessThanOrEqual, this, end, 0); });
        want(lastHug, lastView, this,
             [&] { return relate(lastView, end, LayoutRelation::equal, this, end, 0, std::min(hugging, 999.0f)); });
    }
    QList<LayoutConstraintPtr> removed;
    QList<LayoutConstraintPtr> added;
    for (const auto &[key, constraint] : m_arrangement)
        if (!wanted.count(key))
            removed.append(constraint);
    for (const auto &[key, constraint] : wanted)
        if (!m_arrangement.count(key))
            added.append(constraint);
    // Both lists are filled by now, since they need the old map and the new one side by side. The
    // old constraints are then removed before the new ones go in, so a view is not tied to two
    // predecessors at once.
    m_arrangement = std::move(wanted);
    if (!removed.isEmpty())
        removeConstraints(this, removed);
    if (!added.isEmpty())
        addConstraints(this, added);
}

void FragmentStackView::hugContent()
{
    setContentHuggingPriority(this, layoutPriorityDefaultHigh, Qt::Vertical);
    // The hugging priority is written into constraints when they are made, so those in force must
    // be made again.
    rearrange();
}

void FragmentStackView::addFragment(FragmentWall *fragment)
{
    addArrangedSubview(fragment);
    // install() comes after the insertion: it may call hideFragment(), which has no effect on a
    // view that is not in the list.
    fragment->install(this);
}

void FragmentStackView::insertFragmentAtTop(FragmentWall *fragment)
{
    insertArrangedSubview(fragment, 0);
    fragment->install(this);
}

void FragmentStackView::insertFragmentAsSecondLast(FragmentWall *fragment)
{
    // Two places from the end, not one; a stack of fewer than three takes it first.
    const int count = int(arrangedSubviews().size());
    // With five views the index is 3, which leaves two after the fragment; with two views it is 0.
    insertArrangedSubview(fragment, std::max(count - 2, 0));
    fragment->install(this);
}

void FragmentStackView::hideFragment(QWidget *fragment)
{
    setVisibilityPriority(0.0f, fragment);
}

// Showing sets 1000, whatever priority the fragment had before it was hidden.
void FragmentStackView::showFragment(QWidget *fragment)
{
    setVisibilityPriority(1000.0f, fragment);
}

void FragmentStackView::paintEvent(QPaintEvent *)
{
    // The drawing function takes the place of the colour; the two are not combined.
    if (m_backgroundDrawingFunc) {
        m_backgroundDrawingFunc(rect());
        return;
    }
    if (m_backgroundColor) {
        QPainter painter(this);
        painter.fillRect(rect(), *m_backgroundColor);
    }
}

// ---------------------------------------------------------------------------------------------------------

FragmentWall::FragmentWall(const QRect &frame, QWidget *parent) : Wall(frame, parent) {}

void FragmentWall::install(FragmentStackView *) {}

HideableFragmentWall::HideableFragmentWall(const QRect &frame, QWidget *parent) : FragmentWall(frame, parent) {}

HideableFragmentWall::HideableFragmentWall(const QString &storageKey, bool isHiddenByDefault) : FragmentWall()
{
    configure(storageKey, isHiddenByDefault);
}

HideableFragmentWall::~HideableFragmentWall()
{
    // The observers end before the fragment's parts go.
    m_kvoResponders.clear();
}

// Stops at the first key that reads false.
bool HideableFragmentWall::And(const QStringList &keys)
{
    for (const QString &key : keys)
        if (!StandardUserDefaultsStorage::shared().getBoolean(key))
            return false;
    return true;
}

// Replaces keys, initial value and expression together. Observers and defaults are set up in
// install(), so call this before the fragment goes into a stack.
void HideableFragmentWall::configure(const QString &storageKey, std::optional<bool> initialValue)
{
    m_storageKeys = {storageKey};
    m_initialValues = {initialValue};
    m_shouldHideExpression = &HideableFragmentWall::And;
}

void HideableFragmentWall::install(FragmentStackView *parentStackView)
{
    m_parentStackView = parentStackView;
    // Installing again, as when the fragment is moved, would otherwise leave two observers for
    // each key.
    m_kvoResponders.clear();
    for (int i = 0; i < m_storageKeys.size(); ++i) {
        // A key without an initial value registers nothing.
        if (i < m_initialValues.size() && m_initialValues[i])
            StandardUserDefaultsStorage::shared().registerDefault(*m_initialValues[i], m_storageKeys[i]);
        // The guarded pointer turns a late notification into nothing once the fragment is gone.
        QPointer<HideableFragmentWall> self(this);
        m_kvoResponders.push_back(std::make_unique<KVOResponder>(
            m_storageKeys[i], &UserDefaults::standard(), false, [self](KeyValueObservable *, const QString &) {
                if (self)
                    self->update();
            }));
    }
    // Tested after the loop, when all defaults are registered. There is no branch for showing,
    // because the stack has just inserted the fragment as visible.
    if (m_shouldHideExpression(m_storageKeys))
        parentStackView->hideFragment(this);
}

// Hides QWidget::update() for this class: a call here sets visibility again and does not ask for a
// repaint.
void HideableFragmentWall::update()
{
    if (!m_parentStackView)
        return;
    if (m_shouldHideExpression(m_storageKeys))
        m_parentStackView->hideFragment(this);
    else
        m_parentStackView->showFragment(this);
}

// Initial values pair with keys by position, and a shorter list leaves the remaining keys without
// a default. The expression must be callable, as install() runs it. The fragment has no parent
// yet, so the caller owns it until a stack takes it.
HideableFragmentWall *HideableFragmentWall::embedViewInHideableFragment(QWidget *view, const QStringList &storageKeys,
                                                                        const QList<std::optional<bool>> &initialValues,
                                                                        HideExpression shouldHideWhen)
{
    auto *fragment = new HideableFragmentWall;
    fragment->setShouldHideExpression(std::move(shouldHideWhen));
    fragment->setInitialValues(initialValues);
    fragment->setStorageKeys(storageKeys);
    add(fragment, view, [](LayoutConstraintMaker &maker) { maker.fillContainer(); });
    return fragment;
}

HideableFragmentWall *HideableFragmentWall::embedViewInHideableFragment(QWidget *view, const QString &storageKey,
                                                                        bool isHiddenByDefault, bool withOffset)
{
    auto *fragment = new HideableFragmentWall(storageKey, isHiddenByDefault);
    if (!withOffset) {
        add(fragment, view, [](LayoutConstraintMaker &maker) { maker.fillContainer(); });
        return fragment;
    }
    // With an offset, each of the four sides is placed on its own instead of through
    // fillContainer().
    add(fragment, view, [](LayoutConstraintMaker &maker) {
        maker.container()
            .place(SmartLayoutDirectionsType::top)
            .place(SmartLayoutDirectionsType::bottom)
            .place(SmartLayoutDirectionsType::left)
            .place(SmartLayoutDirectionsType::right);
    });
    return fragment;
}

// The binding's constructor calls this around each member it sets, so the last number logged tells
// how far it came.
void logFragmentWallBindingInit(int step)
{
    systemLog(QStringLiteral("frag wall bind - init %1").arg(step));
}

} // namespace varnelle
