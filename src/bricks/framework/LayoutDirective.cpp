/*
 * Turns directives into constraints and installs them on the owning views. The short constructors
 * clone the receiver into the subject of a new directive, so chained calls nest and the last call
 * is the outermost directive. createConstraints then walks inward, collecting the subject's
 * constraints before adding its own, while subjectItem follows the same chain to find the view or
 * guide being constrained. RelativeValueLayoutDirective is the exception and yields its own
 * constraint alone. apply drives the process for each directive: constraints first, then their
 * target, then installation. The directives here store nothing about the container, which is
 * passed in on every call.
 */
#include "bricks/framework/LayoutDirective.h"

#include "bricks/framework/LayoutRecipe.h"
#include "platform/layout/AutoLayout.h"
#include "platform/layout/LayoutGuide.h"

#include <QWidget>

namespace varnelle {

// The widget is stored twice, once as the QObject that constraints and anchors refer to and once
// with its own type, so that owningView can tell a view from a guide. A null widget gives a null
// item.
LayoutItem::LayoutItem(QWidget *view) : m_object(view), m_view(view) {}
LayoutItem::LayoutItem(LayoutGuide *guide) : m_object(guide), m_guide(guide) {}

// The two kinds differ by one level: a view answers with its parent, a guide with the view it
// belongs to. A top-level widget and a null item both give null.
QWidget *LayoutItem::owningView() const
{
    if (m_view)
        return m_view->parentWidget();
    if (m_guide)
        return m_guide->owningView();
    return nullptr;
}

QWidget *LayoutItem::constraintTarget() const
{
    QWidget *owner = owningView();
    // A constraint with no view to hold it could not be installed, so the program stops here
    // instead of passing null on to the installation in apply. Give the subject a parent before
    // its directive is applied.
    if (!owner)
        qFatal("LayoutItem has no owning view for constraint installation");
    return owner;
}

LayoutDirectiveConvertible::~LayoutDirectiveConvertible() = default;

LayoutAttribute asNSLayoutConstraintAttribute(SmartLayoutDirectionsType direction)
{
    // The translation reports relative directions as notAnAttribute, which a constraint also uses
    // to say that it has no second item. Stopping here keeps the two apart: centerY passes
    // through, while below ends the program. Directives therefore store edges, as below() does
    // with top and bottom.
    const LayoutAttribute attribute = translateSmartLayoutDirectionsToNSLayoutAttribute(direction);
    if (attribute == LayoutAttribute::notAnAttribute)
        qFatal("not supported");
    return attribute;
}

namespace {

using D = SmartLayoutDirectionsType;

// Null when the directive is not itself a tag. A tag wrapped in another directive, as in
// tag.left(8), does not count, so constraints built on such a chain get no identifier.
const LayoutRecipeNamespace::Tag *asTag(const LayoutDirectivePtr &directive)
{
    return dynamic_cast<const LayoutRecipeNamespace::Tag *>(directive.get());
}

LayoutConstraintPtr makeConstraint(const LayoutItem &item, LayoutAttribute attribute, LayoutRelation relation,
                                   const LayoutItem &toItem, LayoutAttribute toAttribute, double constant)
{
    return LayoutConstraint::constraintWithItem(item.object(), attribute, relation, toItem.object(), toAttribute,
                                                1.0, constant);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Constructors

RelationshipWithContainer LayoutDirective::left(double inset) const
{
    // The receiver is cloned because the new directive can outlive it, as when it is a temporary
    // in a chain.
    return RelationshipWithContainer(clone(), inset, D::left, D::left);
}
// The inset is added to the container's right edge as given, not negated. In a container 300 wide,
// right(-12) puts the subject's right edge at 288, while right(12) puts it at 312, outside the
// container.
RelationshipWithContainer LayoutDirective::right(double inset) const
{
    return RelationshipWithContainer(clone(), inset, D::right, D::right);
}
RelationshipWithContainer LayoutDirective::top(double inset) const
{
    return RelationshipWithContainer(clone(), inset, D::top, D::top);
}
// Signed like right(): a negative inset keeps the subject's bottom edge above the container's.
RelationshipWithContainer LayoutDirective::bottom(double inset) const
{
    return RelationshipWithContainer(clone(), inset, D::bottom, D::bottom);
}
RelationshipWithContainer LayoutDirective::flushLeft() const { return left(0); }
RelationshipWithContainer LayoutDirective::flushRight() const { return right(0); }
RelationshipWithContainer LayoutDirective::flushTop() const { return top(0); }
RelationshipWithContainer LayoutDirective::flushBottom() const { return bottom(0); }

// The chain so far becomes the subject, so tag.left(8).width(40) is a width directive around a
// left directive and yields both constraints.
ConstantValueLayoutDirective LayoutDirective::width(double value) const
{
    return ConstantValueLayoutDirective(clone(), LayoutAttribute::width, LayoutRelation::equal, value);
}
ConstantValueLayoutDirective LayoutDirective::height(double value) const
{
    return ConstantValueLayoutDirective(clone(), LayoutAttribute::height, LayoutRelation::equal, value);
}

RelationshipLayoutDirective LayoutDirective::sameLeft(const LayoutDirective &other, double inset) const
{
    return RelationshipLayoutDirective(clone(), other.clone(), inset, D::left, D::left);
}
RelationshipLayoutDirective LayoutDirective::sameTop(const LayoutDirective &other, double inset) const
{
    return RelationshipLayoutDirective(clone(), other.clone(), inset, D::top, D::top);
}
// A positive inset moves the subject's centre down from the other's, since y grows downwards.
RelationshipLayoutDirective LayoutDirective::sameCenterY(const LayoutDirective &other, double inset) const
{
    return RelationshipLayoutDirective(clone(), other.clone(), inset, D::centerY, D::centerY);
}
// The subject's top meets the other's bottom, and the inset is the gap: with the other's bottom at
// 100 and an inset of 8, the subject starts at 108.
RelationshipLayoutDirective LayoutDirective::below(const LayoutDirective &other, double inset) const
{
    return RelationshipLayoutDirective(clone(), other.clone(), inset, D::top, D::bottom);
}
RelationshipLayoutDirective LayoutDirective::after(const LayoutDirective &other, double inset) const
{
    return RelationshipLayoutDirective(clone(), other.clone(), inset, D::left, D::right);
}
// The inset is negated so that callers pass a positive gap here too. With the other's left edge at
// 100 and an inset of 8, the stored inset is -8 and the subject's right edge lands at 92.
RelationshipLayoutDirective LayoutDirective::before(const LayoutDirective &other, double inset) const
{
    return RelationshipLayoutDirective(clone(), other.clone(), -inset, D::right, D::left);
}
// Negated for the same reason as in before(): the subject's bottom has to end up higher than the
// other's top, which means a smaller y.
RelationshipLayoutDirective LayoutDirective::above(const LayoutDirective &other, double inset) const
{
    return RelationshipLayoutDirective(clone(), other.clone(), -inset, D::bottom, D::top);
}

// ---------------------------------------------------------------------------------------------------------
// RelationshipLayoutDirective

RelationshipLayoutDirective::RelationshipLayoutDirective(LayoutDirectivePtr subject, LayoutDirectivePtr object,
                                                         double inset, SmartLayoutDirectionsType subjectDirection,
                                                         SmartLayoutDirectionsType objectDirection,
                                                         LayoutPriority priority)
    : subject(std::move(subject)), object(std::move(object)), inset(inset), subjectDirection(subjectDirection),
      objectDirection(objectDirection), priority(priority)
{
}

// Gathers the constraints of both sides and then adds the one that ties them. A directive used as
// the object brings its own constraints along, so if it also stands in the recipe by itself they
// are created once more.
QList<LayoutConstraintPtr> RelationshipLayoutDirective::createConstraints(QWidget *containerView) const
{
    QList<LayoutConstraintPtr> result = subject->createConstraints(containerView);
    result.append(object->createConstraints(containerView));
    // The inset goes in unchanged because before() and above() have already given it its sign;
    // negating it here would reverse their gaps.
    LayoutConstraintPtr constraint = makeConstraint(
        subject->subjectItem(containerView), asNSLayoutConstraintAttribute(subjectDirection), LayoutRelation::equal,
        object->subjectItem(containerView), asNSLayoutConstraintAttribute(objectDirection), inset);
    constraint->setPriority(priority);
    const auto *subjectTag = asTag(subject);
    const auto *objectTag = asTag(object);
    // Both ends must be tags, since the text is built from their descriptions. It names edges and
    // not the constructor used: for tags described as a and b, a below b gives "a.top(b)".
    if (subjectTag && objectTag)
        constraint->setIdentifier(subjectTag->tag.description() + QLatin1Char('.')
                                  + smartLayoutDirectionName(subjectDirection) + QLatin1Char('(')
                                  + objectTag->tag.description() + QLatin1Char(')'));
    result.append(constraint);
    return result;
}

LayoutItem RelationshipLayoutDirective::subjectItem(QWidget *container) const
{
    return subject->subjectItem(container);
}

// Both items need an owning view even when the container is the answer, because constraintTarget
// stops the program without one. A guide owned by the container and a direct child of the
// container give the same target, the container itself.
QWidget *RelationshipLayoutDirective::constraintsTarget(QWidget *container) const
{
    // Siblings share their parent; anything else goes to the container, which holds both.
    QWidget *subjectTarget = subject->subjectItem(container).constraintTarget();
    QWidget *objectTarget = object->subjectItem(container).constraintTarget();
    return subjectTarget == objectTarget ? subjectTarget : container;
}

// ---------------------------------------------------------------------------------------------------------
// RelationshipWithContainer

RelationshipWithContainer::RelationshipWithContainer(LayoutDirectivePtr subject, double inset,
                                                     SmartLayoutDirectionsType subjectDirection,
                                                     SmartLayoutDirectionsType containerDirection,
                                                     LayoutPriority priority)
    : subject(std::move(subject)), inset(inset), subjectDirection(subjectDirection),
      containerDirection(containerDirection), priority(priority)
{
}

// The container is the second item of the constraint, so the same directive gives different
// constraints for different containers. The subject's constraints come first in the list.
QList<LayoutConstraintPtr> RelationshipWithContainer::createConstraints(QWidget *containerView) const
{
    QList<LayoutConstraintPtr> result = subject->createConstraints(containerView);
    LayoutConstraintPtr constraint = makeConstraint(
        subject->subjectItem(containerView), asNSLayoutConstraintAttribute(subjectDirection), LayoutRelation::equal,
        LayoutItem(containerView), asNSLayoutConstraintAttribute(containerDirection), inset);
    constraint->setPriority(priority);
    // The empty parentheses stand for the container, which has no tag to name: a tag described as
    // a, pinned left, gives "a.left()".
    if (const auto *subjectTag = asTag(subject))
        constraint->setIdentifier(subjectTag->tag.description() + QLatin1Char('.')
                                  + smartLayoutDirectionName(subjectDirection) + QStringLiteral("()"));
    result.append(constraint);
    return result;
}

LayoutItem RelationshipWithContainer::subjectItem(QWidget *container) const
{
    return subject->subjectItem(container);
}

// For a direct child of the container this is the container itself, which is also the second item
// of the constraint.
QWidget *RelationshipWithContainer::constraintsTarget(QWidget *container) const
{
    return subject->subjectItem(container).constraintTarget();
}

// Works on a copy, so the receiver keeps its priority. Only the outermost constraint is lowered:
// in tag.top(0).left(8).lowPriority() the left constraint drops to 250 and the top one stays at
// 750.
RelationshipWithContainer RelationshipWithContainer::lowPriority() const
{
    RelationshipWithContainer copy = *this;
    copy.priority = layoutPriorityDefaultLow;
    return copy;
}

// ---------------------------------------------------------------------------------------------------------
// ConstantValueLayoutDirective

ConstantValueLayoutDirective::ConstantValueLayoutDirective(LayoutDirectivePtr subject, LayoutAttribute attribute,
                                                           LayoutRelation relatedBy, double value,
                                                           LayoutPriority priority)
    : subject(std::move(subject)), attribute(attribute), relatedBy(relatedBy), value(value), priority(priority)
{
}

// Traced for tag.left(8).width(40): the subject is the left directive, so its constraint is
// created first, and the width constraint with constant 40 follows.
QList<LayoutConstraintPtr> ConstantValueLayoutDirective::createConstraints(QWidget *containerView) const
{
    QList<LayoutConstraintPtr> result = subject->createConstraints(containerView);
    // The default LayoutItem has no object, so the size depends on no other view.
    LayoutConstraintPtr constraint = makeConstraint(subject->subjectItem(containerView), attribute, relatedBy,
                                                    LayoutItem(), LayoutAttribute::notAnAttribute, value);
    constraint->setPriority(priority);
    result.append(constraint);
    return result;
}

LayoutItem ConstantValueLayoutDirective::subjectItem(QWidget *container) const
{
    return subject->subjectItem(container);
}

// Even a size, which involves no other view, is installed on the subject's owner and not on the
// subject.
QWidget *ConstantValueLayoutDirective::constraintsTarget(QWidget *container) const
{
    return subject->subjectItem(container).constraintTarget();
}

// ---------------------------------------------------------------------------------------------------------
// RelativeValueLayoutDirective

RelativeValueLayoutDirective::RelativeValueLayoutDirective(LayoutDirectivePtr subject, LayoutDirectivePtr object,
                                                           LayoutAttribute attribute, LayoutRelation relatedBy)
    : subject(std::move(subject)), object(std::move(object)), attribute(attribute), relatedBy(relatedBy)
{
}

// Constraints that the subject or the object carry are not included, unlike in the other
// relations. If they are needed, those directives must stand in the recipe themselves. No priority
// is set either, so the constraint keeps the one it was created with.
QList<LayoutConstraintPtr> RelativeValueLayoutDirective::createConstraints(QWidget *containerView) const
{
    // The relation asked for is the one made: an "at least" or "at most" directive is never turned into
    // an equality.
    return {makeConstraint(subject->subjectItem(containerView), attribute, relatedBy,
                           object->subjectItem(containerView), attribute, 0)};
}

LayoutItem RelativeValueLayoutDirective::subjectItem(QWidget *container) const
{
    return subject->subjectItem(container);
}

// The subject alone decides the target; the object's owner is not consulted.
QWidget *RelativeValueLayoutDirective::constraintsTarget(QWidget *container) const
{
    return subject->subjectItem(container).constraintTarget();
}

// ---------------------------------------------------------------------------------------------------------
// SubjectFirstLayoutDirectiveList

SubjectFirstLayoutDirectiveList::SubjectFirstLayoutDirectiveList(LayoutDirectiveList array)
    : array(std::move(array))
{
}

// An empty list gives no constraints here, but it has no subject and so no target, which makes
// apply stop the program on it.
QList<LayoutConstraintPtr> SubjectFirstLayoutDirectiveList::createConstraints(QWidget *containerView) const
{
    QList<LayoutConstraintPtr> result;
    for (const LayoutDirectivePtr &directive : array)
        result.append(directive->createConstraints(containerView));
    return result;
}

LayoutItem SubjectFirstLayoutDirectiveList::subjectItem(QWidget *container) const
{
    // front() on an empty vector is undefined behaviour, so the check has to come first.
    if (array.empty())
        qFatal("SubjectFirstLayoutDirectiveList has no directives to take a subject from");
    return array.front()->subjectItem(container);
}

// The first directive's subject decides for the whole list. Constraints of the later directives
// are installed on that same view, so the order of the list matters beyond the order of creation.
QWidget *SubjectFirstLayoutDirectiveList::constraintsTarget(QWidget *container) const
{
    return subjectItem(container).constraintTarget();
}

// ---------------------------------------------------------------------------------------------------------

LayoutDirectiveList makeLayoutRecipe(const std::function<LayoutDirectiveList()> &content)
{
    return content();
}

// Constraints are made anew on each call and nothing here removes earlier ones, so applying a
// recipe twice adds a second set. An empty recipe does nothing.
void apply(const LayoutDirectiveList &recipe, QWidget *container)
{
    for (const LayoutDirectivePtr &directive : recipe) {
        const QList<LayoutConstraintPtr> constraints = directive->createConstraints(container);
        // One target serves the whole batch: constraints collected from nested subjects go where
        // the outermost directive sends its own, not to targets of their own.
        QWidget *target = directive->constraintsTarget(container);
        addConstraints(target, constraints);
    }
}

} // namespace varnelle
