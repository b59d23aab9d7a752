/*
 * Collects layout constraints through a chainable maker and installs them on views. A maker is
 * bound to one subject view; its size calls append constraints directly, while and_() and
 * container() return a helper that relates the subject to a second view and appends to the same
 * maker. Priority calls change the constraint added last, so they must follow the one they are
 * meant for. makeConstraints runs a closure on a temporary maker and returns the list, which the
 * other functions install. The last two functions use this to fit a clip view and a document into
 * a scroll area, in that order.
 */
#include "bricks/framework/LayoutConstraintMaker.h"

#include "platform/layout/AutoLayout.h"

#include <QScrollArea>

namespace varnelle {

QString smartLayoutDirectionName(SmartLayoutDirectionsType direction)
{
    switch (direction) {
    case SmartLayoutDirectionsType::below: return QStringLiteral("below");
    case SmartLayoutDirectionsType::above: return QStringLiteral("above");
    case SmartLayoutDirectionsType::before: return QStringLiteral("before");
    case SmartLayoutDirectionsType::after: return QStringLiteral("after");
    case SmartLayoutDirectionsType::top: return QStringLiteral("top");
    case SmartLayoutDirectionsType::bottom: return QStringLiteral("bottom");
    case SmartLayoutDirectionsType::left: return QStringLiteral("left");
    case SmartLayoutDirectionsType::right: return QStringLiteral("right");
    case SmartLayoutDirectionsType::centerX: return QStringLiteral("centerX");
    case SmartLayoutDirectionsType::centerY: return QStringLiteral("centerY");
    case SmartLayoutDirectionsType::baseline: return QStringLiteral("baseline");
    case SmartLayoutDirectionsType::firstBaseline: return QStringLiteral("firstBaseline");
    case SmartLayoutDirectionsType::lastBaseline: return QStringLiteral("lastBaseline");
    }
    // Reached only for a value outside the enumeration; gives a null string.
    return QString();
}

// Maps a direction to the single attribute it names. The four relative directions need a different
// attribute on each side, so they have no single answer and give notAnAttribute; pin() handles
// them before calling this.
LayoutAttribute translateSmartLayoutDirectionsToNSLayoutAttribute(SmartLayoutDirectionsType direction)
{
    switch (direction) {
    case SmartLayoutDirectionsType::top: return LayoutAttribute::top;
    case SmartLayoutDirectionsType::bottom: return LayoutAttribute::bottom;
    case SmartLayoutDirectionsType::left: return LayoutAttribute::left;
    case SmartLayoutDirectionsType::right: return LayoutAttribute::right;
    case SmartLayoutDirectionsType::centerX: return LayoutAttribute::centerX;
    case SmartLayoutDirectionsType::centerY: return LayoutAttribute::centerY;
    // A plain baseline counts as the first baseline.
    case SmartLayoutDirectionsType::baseline:
    case SmartLayoutDirectionsType::firstBaseline: return LayoutAttribute::firstBaseline;
    case SmartLayoutDirectionsType::lastBaseline: return LayoutAttribute::lastBaseline;
    case SmartLayoutDirectionsType::below:
    case SmartLayoutDirectionsType::above:
    case SmartLayoutDirectionsType::before:
    case SmartLayoutDirectionsType::after: break;
    }
    return LayoutAttribute::notAnAttribute;
}

LayoutConstraintMaker::LayoutConstraintMaker(QWidget *subject) : m_subject(subject) {}
LayoutConstraintMaker::~LayoutConstraintMaker() = default;

// Pins all four edges to the superview with no inset. A priority call chained after it reaches
// only the right edge, which is added last.
LayoutConstraintMaker &LayoutConstraintMaker::fillContainer()
{
    container().pin(SmartLayoutDirectionsType::top, 0);
    container().pin(SmartLayoutDirectionsType::bottom, 0);
    container().pin(SmartLayoutDirectionsType::left, 0);
    container().pin(SmartLayoutDirectionsType::right, 0);
    return *this;
}

// The helper keeps a pointer to this maker, so it must not outlive it.
LayoutConstraintMakerWithRelation LayoutConstraintMaker::and_(QWidget *view)
{
    return LayoutConstraintMakerWithRelation(this, view);
}

LayoutConstraintMakerWithRelation LayoutConstraintMaker::container()
{
    // The superview is looked up at each call, so the subject needs its parent before the closure
    // runs.
    QWidget *superview = m_subject->parentWidget();
    if (!superview)
        qFatal("LayoutConstraintMaker: the subject view has no superview to relate to");
    return LayoutConstraintMakerWithRelation(this, superview);
}

LayoutConstraintMaker &LayoutConstraintMaker::size(LayoutAttribute attribute, LayoutRelation relation, double value)
{
    // A size stands alone: there is no second view, and the value goes in as the constant.
    // minWidth(120) therefore means width >= 1.0 * nothing + 120.
    m_constraints.append(LayoutConstraint::constraintWithItem(m_subject, attribute, relation, nullptr,
                                                              LayoutAttribute::notAnAttribute, 1.0, value));
    return *this;
}

LayoutConstraintMaker &LayoutConstraintMaker::width(double value)
{
    return size(LayoutAttribute::width, LayoutRelation::equal, value);
}
LayoutConstraintMaker &LayoutConstraintMaker::minWidth(double value)
{
    return size(LayoutAttribute::width, LayoutRelation::greaterThanOrEqual, value);
}
LayoutConstraintMaker &LayoutConstraintMaker::maxWidth(double value)
{
    return size(LayoutAttribute::width, LayoutRelation::lessThanOrEqual, value);
}
LayoutConstraintMaker &LayoutConstraintMaker::height(double value)
{
    return size(LayoutAttribute::height, LayoutRelation::equal, value);
}
LayoutConstraintMaker &LayoutConstraintMaker::minHeight(double value)
{
    return size(LayoutAttribute::height, LayoutRelation::greaterThanOrEqual, value);
}
LayoutConstraintMaker &LayoutConstraintMaker::maxHeight(double value)
{
    return size(LayoutAttribute::height, LayoutRelation::lessThanOrEqual, value);
}

// Does nothing when no constraint has been added yet.
void LayoutConstraintMaker::setLastPriority(LayoutPriority priority)
{
    if (!m_constraints.isEmpty())
        m_constraints.last()->setPriority(priority);
}

LayoutConstraintMaker &LayoutConstraintMaker::lowPriority()
{
    setLastPriority(layoutPriorityDefaultLow);
    return *this;
}

LayoutConstraintMaker &LayoutConstraintMaker::highPriority()
{
    setLastPriority(layoutPriorityDefaultHigh);
    return *this;
}

LayoutConstraintMakerWithRelation::LayoutConstraintMakerWithRelation(LayoutConstraintMaker *container,
                                                                     QWidget *relation)
    : m_relation(relation), m_container(container)
{
}

LayoutConstraintMakerWithRelation::~LayoutConstraintMakerWithRelation() = default;

// Makes the subject's width a multiple of the other view's: with 0.5 and a view 300 wide, the
// subject is 150 wide.
LayoutConstraintMakerWithRelation &LayoutConstraintMakerWithRelation::width(double multiplier)
{
    m_container->appendConstraint(LayoutConstraint::constraintWithItem(
        m_container->subject(), LayoutAttribute::width, LayoutRelation::equal, m_relation, LayoutAttribute::width,
        multiplier, 0));
    return *this;
}

// Works as width() does, on heights.
LayoutConstraintMakerWithRelation &LayoutConstraintMakerWithRelation::height(double multiplier)
{
    m_container->appendConstraint(LayoutConstraint::constraintWithItem(
        m_container->subject(), LayoutAttribute::height, LayoutRelation::equal, m_relation,
        LayoutAttribute::height, multiplier, 0));
    return *this;
}

// Positions the subject against the other view. The constant is added to the other view's edge, so
// a positive one moves the subject down or right and a negative one up or left.
LayoutConstraintMakerWithRelation &LayoutConstraintMakerWithRelation::pin(SmartLayoutDirectionsType direction,
                                                                          double constant)
{
    using D = SmartLayoutDirectionsType;
    switch (direction) {
    // Facing edges are joined here. With below, a constant of 8 and a view whose bottom is at 40,
    // the subject's top is at 48; with above, a gap of 8 needs a constant of -8.
    case D::below: return pin(LayoutAttribute::top, LayoutAttribute::bottom, constant);
    case D::above: return pin(LayoutAttribute::bottom, LayoutAttribute::top, constant);
    case D::before: return pin(LayoutAttribute::right, LayoutAttribute::left, constant);
    case D::after: return pin(LayoutAttribute::left, LayoutAttribute::right, constant);
    default: break;
    }
    // The remaining directions use the same attribute on both views, such as top to top.
    const LayoutAttribute attribute = translateSmartLayoutDirectionsToNSLayoutAttribute(direction);
    return pin(attribute, attribute, constant);
}

LayoutConstraintMakerWithRelation &LayoutConstraintMakerWithRelation::pin(LayoutAttribute subjectAttribute,
                                                                          LayoutAttribute relationAttribute,
                                                                          double constant)
{
    m_container->appendConstraint(LayoutConstraint::constraintWithItem(
        m_container->subject(), subjectAttribute, LayoutRelation::equal, m_relation, relationAttribute, 1.0,
        constant));
    return *this;
}

void LayoutConstraintMakerWithRelation::setLastPriority(LayoutPriority priority)
{
    // The list holds pointers to the constraints, so changing the last one here changes the one
    // the maker will hand out. It may also be one added through the maker itself before this
    // helper was created.
    QList<LayoutConstraintPtr> constraints = m_container->constraints();
    if (!constraints.isEmpty())
        constraints.last()->setPriority(priority);
}

LayoutConstraintMakerWithRelation &LayoutConstraintMakerWithRelation::lowPriority()
{
    setLastPriority(layoutPriorityDefaultLow);
    return *this;
}

// Weakens the last constraint to the fitting-size level, using the library's own constant for it.
LayoutConstraintMakerWithRelation &LayoutConstraintMakerWithRelation::fittingSizeCompressionPriority()
{
    setLastPriority(layoutPriorityFittingSizeCompression);
    return *this;
}

LayoutConstraintMakerWithRelation &LayoutConstraintMakerWithRelation::highPriority()
{
    setLastPriority(layoutPriorityDefaultHigh);
    return *this;
}

// Runs the closure against a fresh maker and returns what it collected; nothing is installed yet,
// so the caller chooses the view that holds the constraints.
QList<LayoutConstraintPtr> makeConstraints(QWidget *view, const ConstraintMakerBody &body)
{
    LayoutConstraintMaker maker(view);
    body(maker);
    return maker.constraints();
}

// Installs the constraints on their own subject, which suits sizes and relations to views inside
// it.
void applyConstraints(QWidget *view, const ConstraintMakerBody &body)
{
    addConstraints(view, makeConstraints(view, body));
}

void add(QWidget *container, QWidget *view, const ConstraintMakerBody &withConstraints)
{
    // The parent must be set first: a closure that calls container() or fillContainer() looks it
    // up and stops the program if there is none.
    view->setParent(container);
    addConstraints(container, makeConstraints(view, withConstraints));
}

// For constraints that are already made; the view is the one they are installed on, not
// necessarily their subject.
void applyTo(const QList<LayoutConstraintPtr> &constraints, QWidget *view)
{
    addConstraints(view, constraints);
}

FlippedClipView::FlippedClipView(QWidget *parent) : QWidget(parent) {}
FlippedClipView::~FlippedClipView() = default;

// Replaces the scroll area's viewport with the given clip view and ties it to all four edges. Call
// it before installDocumentView, which puts the document into whatever viewport is current.
void installClipView(QScrollArea *scrollView, FlippedClipView *clipView)
{
    // Both views are to be placed by constraints, so their present frames must not be turned into
    // constraints as well.
    setTranslatesAutoresizingMaskIntoConstraints(scrollView, false);
    // Without a frame the viewport can reach the scroll view's edges, as the zero insets below
    // require.
    scrollView->setFrameShape(QFrame::NoFrame);
    // What lies behind shows through the scroll view, its clip view and its document because none of them
    // fills its background; a transparent palette would reach every control inside, and the style draws
    // boxes and frames in those colours.
    scrollView->setAutoFillBackground(false);
    scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Scrolling is vertical only; the document's width is tied to the clip view instead.
    scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTranslatesAutoresizingMaskIntoConstraints(clipView, false);
    clipView->setAutoFillBackground(false);
    // The scroll area takes ownership of the clip view and makes it its child, which the
    // constraints below rely on to relate the two.
    scrollView->setViewport(clipView);
    applyConstraints(scrollView, [clipView](LayoutConstraintMaker &maker) {
        maker.and_(clipView)
            .pin(SmartLayoutDirectionsType::left, 0)
            .pin(SmartLayoutDirectionsType::right, 0)
            .pin(SmartLayoutDirectionsType::top, 0)
            .pin(SmartLayoutDirectionsType::bottom, 0);
    });
}

void installDocumentView(QScrollArea *scrollView, QWidget *document)
{
    // Read before the document goes in; this is the clip view if installClipView has run.
    QWidget *clipView = scrollView->viewport();
    // The scroll area takes ownership of the document, places it inside the viewport and deletes
    // any document it held before.
    scrollView->setWidget(document);
    document->setAutoFillBackground(false); // the scroll area turns it on
    // The document can grow downwards and scroll: no bottom constraint.
    applyConstraints(clipView, [document](LayoutConstraintMaker &maker) {
        maker.and_(document)
            .pin(SmartLayoutDirectionsType::left, 0)
            .pin(SmartLayoutDirectionsType::right, 0)
            .pin(SmartLayoutDirectionsType::top, 0);
    });
    // Asks for a new layout pass, since the document and its constraints have just changed.
    setNeedsLayout(scrollView);
}

} // namespace varnelle
