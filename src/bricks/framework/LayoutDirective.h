/*
 * Directives are small values that describe constraints without holding them. A LayoutDirective
 * can be the subject or object of another, held through a shared pointer to const, which is how a
 * chain of calls builds up one nested directive. LayoutDirectiveBuilder flattens directives and
 * lists into one LayoutDirectiveList, and apply asks each entry for its constraints and its
 * target. LayoutItem is the meeting point with the layout engine, hiding whether a subject is a
 * widget or a guide.
 */
#pragma once

// The layout language: recipes are lists of layout directives, each naming a subject and turning itself
// into constraints relative to a container view; applying a recipe installs every directive's
// constraints on the view that has to own them.

#include "bricks/framework/LayoutConstraintMaker.h"
#include "platform/layout/LayoutConstraint.h"

#include <QList>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace varnelle {

// A declaration is enough while only pointers are kept. Turning a guide into a QObject needs the
// full type, which is why that constructor is defined in the source file.
class LayoutGuide;

// A widget or a layout guide: what a constraint attaches to.
class LayoutItem {
public:
    // The null item, used as the second item of a constraint that has none, such as a fixed width.
    LayoutItem() = default;
    // Not explicit, so a widget or a guide can be passed directly wherever an item is expected.
    LayoutItem(QWidget *view);
    LayoutItem(LayoutGuide *guide);

    QObject *object() const { return m_object; }
    QWidget *view() const { return m_view; }
    LayoutGuide *guide() const { return m_guide; }
    bool isNull() const { return !m_object; }
    // Identity of the underlying object, not of its geometry. Two null items compare equal.
    bool operator==(const LayoutItem &other) const { return m_object == other.m_object; }

    // An anchor pairs the object with one attribute. On a null item it carries a null object, so
    // check isNull first where the item may be empty.
    LayoutAnchor leadingAnchor() const { return {m_object, LayoutAttribute::leading}; }
    LayoutAnchor trailingAnchor() const { return {m_object, LayoutAttribute::trailing}; }
    LayoutAnchor leftAnchor() const { return {m_object, LayoutAttribute::left}; }
    LayoutAnchor rightAnchor() const { return {m_object, LayoutAttribute::right}; }
    LayoutAnchor topAnchor() const { return {m_object, LayoutAttribute::top}; }
    LayoutAnchor bottomAnchor() const { return {m_object, LayoutAttribute::bottom}; }
    LayoutAnchor widthAnchor() const { return {m_object, LayoutAttribute::width}; }
    LayoutAnchor heightAnchor() const { return {m_object, LayoutAttribute::height}; }
    LayoutAnchor centerXAnchor() const { return {m_object, LayoutAttribute::centerX}; }
    LayoutAnchor centerYAnchor() const { return {m_object, LayoutAttribute::centerY}; }

    // A view's superview, a guide's owning view.
    QWidget *owningView() const;
    // The owning view; the program stops when there is none.
    QWidget *constraintTarget() const;

private:
    // Either all three are null, or m_object and exactly one of the typed pointers refer to the
    // same object. None of them owns it or notices its deletion, so an item must not be used after
    // its view or guide is gone.
    QObject *m_object = nullptr;
    QWidget *m_view = nullptr;
    LayoutGuide *m_guide = nullptr;
};

// The pointers are to const, so a directive shared by several others cannot be changed through any
// of them.
class LayoutDirective;
using LayoutDirectivePtr = std::shared_ptr<const LayoutDirective>;
using LayoutDirectiveList = std::vector<LayoutDirectivePtr>;

// What buildBlock accepts besides ready lists. One value may expand to several directives, hence
// the list as result.
class LayoutDirectiveConvertible {
public:
    virtual ~LayoutDirectiveConvertible();
    virtual LayoutDirectiveList asLayoutDirective() const = 0;
};

// Declared ahead because LayoutDirective returns these types by value while they in turn derive
// from it. Their full definitions must be visible wherever the constructors are called or defined.
class RelationshipLayoutDirective;
class RelationshipWithContainer;
class ConstantValueLayoutDirective;

class LayoutDirective : public LayoutDirectiveConvertible {
public:
    // New constraints relative to the container, not yet installed.
    virtual QList<LayoutConstraintPtr> createConstraints(QWidget *containerView) const = 0;
    // Directives built around a subject pass the question on to it, so a chain of any length
    // resolves to the item its innermost directive names.
    virtual LayoutItem subjectItem(QWidget *container) const = 0;
    // The view the directive's constraints are installed on.
    virtual QWidget *constraintsTarget(QWidget *container) const = 0;
    // Copies the outermost directive only; nested subjects and objects stay shared, which is
    // harmless because they are const.
    virtual LayoutDirectivePtr clone() const = 0;
    // Returns a clone and not a pointer to this object, so the list stays valid after a temporary
    // directive is destroyed.
    LayoutDirectiveList asLayoutDirective() const override { return {clone()}; }

    // The short constructors: the receiver becomes the subject; priority 750.
    RelationshipWithContainer left(double inset) const;
    // Insets towards the container are added as they are, so right and bottom take negative values
    // to stay inside.
    RelationshipWithContainer right(double inset) const;
    RelationshipWithContainer top(double inset) const;
    RelationshipWithContainer bottom(double inset) const;
    RelationshipWithContainer flushLeft() const;
    RelationshipWithContainer flushRight() const;
    RelationshipWithContainer flushTop() const;
    RelationshipWithContainer flushBottom() const;
    ConstantValueLayoutDirective width(double value) const;
    ConstantValueLayoutDirective height(double value) const;
    // same(left:inset:), same(top:inset:), same(centerY:inset:)
    RelationshipLayoutDirective sameLeft(const LayoutDirective &other, double inset = 0) const;
    RelationshipLayoutDirective sameTop(const LayoutDirective &other, double inset = 0) const;
    RelationshipLayoutDirective sameCenterY(const LayoutDirective &other, double inset = 0) const;
    // For below, after, before and above a positive inset is the gap between the two, whichever
    // side the subject is on.
    RelationshipLayoutDirective below(const LayoutDirective &other, double inset) const;
    RelationshipLayoutDirective after(const LayoutDirective &other, double inset) const;
    RelationshipLayoutDirective before(const LayoutDirective &other, double inset) const;
    RelationshipLayoutDirective above(const LayoutDirective &other, double inset) const;
};

// The attribute a direction names; the relative directions have none and stop the program.
LayoutAttribute asNSLayoutConstraintAttribute(SmartLayoutDirectionsType direction);

// Supplies clone() for a concrete directive, which passes itself as Self. Self has to be the most
// derived class: deriving further without naming the new class would make clone() cut the object
// down to Self.
template <class Self>
class LayoutDirectiveValue : public LayoutDirective {
public:
    LayoutDirectivePtr clone() const override { return std::make_shared<Self>(static_cast<const Self &>(*this)); }
};

// Ties an edge of one directive's subject to an edge of another's, at 750 unless told otherwise.
class RelationshipLayoutDirective : public LayoutDirectiveValue<RelationshipLayoutDirective> {
public:
    RelationshipLayoutDirective(LayoutDirectivePtr subject, LayoutDirectivePtr object, double inset,
                                SmartLayoutDirectionsType subjectDirection, SmartLayoutDirectionsType objectDirection,
                                LayoutPriority priority = layoutPriorityDefaultHigh);
    QList<LayoutConstraintPtr> createConstraints(QWidget *containerView) const override;
    LayoutItem subjectItem(QWidget *container) const override;
    QWidget *constraintsTarget(QWidget *container) const override;

    LayoutDirectivePtr subject;
    LayoutDirectivePtr object;
    // Already signed, since it is added to the object's edge: before(other, 8) stores -8.
    double inset;
    // Edges, centres or baselines only. Storing below, above, before or after here would stop the
    // program when the constraints are created.
    SmartLayoutDirectionsType subjectDirection;
    SmartLayoutDirectionsType objectDirection;
    LayoutPriority priority;
};

// The container is not a member, since it is known only once the recipe is applied.
class RelationshipWithContainer : public LayoutDirectiveValue<RelationshipWithContainer> {
public:
    RelationshipWithContainer(LayoutDirectivePtr subject, double inset, SmartLayoutDirectionsType subjectDirection,
                              SmartLayoutDirectionsType containerDirection,
                              LayoutPriority priority = layoutPriorityDefaultHigh);
    QList<LayoutConstraintPtr> createConstraints(QWidget *containerView) const override;
    LayoutItem subjectItem(QWidget *container) const override;
    QWidget *constraintsTarget(QWidget *container) const override;
    // A copy at priority 250.
    RelationshipWithContainer lowPriority() const;

    LayoutDirectivePtr subject;
    double inset;
    SmartLayoutDirectionsType subjectDirection;
    SmartLayoutDirectionsType containerDirection;
    LayoutPriority priority;
};

// Compares one attribute of the subject with a number. The relation is free, so minimum and
// maximum sizes can be stated by constructing it directly, while width() and height() use equal.
class ConstantValueLayoutDirective : public LayoutDirectiveValue<ConstantValueLayoutDirective> {
public:
    ConstantValueLayoutDirective(LayoutDirectivePtr subject, LayoutAttribute attribute, LayoutRelation relatedBy,
                                 double value, LayoutPriority priority = layoutPriorityDefaultHigh);
    QList<LayoutConstraintPtr> createConstraints(QWidget *containerView) const override;
    LayoutItem subjectItem(QWidget *container) const override;
    QWidget *constraintsTarget(QWidget *container) const override;

    LayoutDirectivePtr subject;
    LayoutAttribute attribute;
    LayoutRelation relatedBy;
    double value;
    LayoutPriority priority;
};

// subject.attribute <relatedBy> object.attribute, required.
class RelativeValueLayoutDirective : public LayoutDirectiveValue<RelativeValueLayoutDirective> {
public:
    RelativeValueLayoutDirective(LayoutDirectivePtr subject, LayoutDirectivePtr object, LayoutAttribute attribute,
                                 LayoutRelation relatedBy);
    QList<LayoutConstraintPtr> createConstraints(QWidget *containerView) const override;
    LayoutItem subjectItem(QWidget *container) const override;
    QWidget *constraintsTarget(QWidget *container) const override;

    LayoutDirectivePtr subject;
    LayoutDirectivePtr object;
    // Used on both sides, so width is compared with width and height with height, with no offset.
    LayoutAttribute attribute;
    LayoutRelation relatedBy;
};

// Lets a group of directives act as one, for instance as the subject of another directive. The
// first entry speaks for the group, so the list must not be empty when its subject or target is
// asked for.
class SubjectFirstLayoutDirectiveList : public LayoutDirectiveValue<SubjectFirstLayoutDirectiveList> {
public:
    explicit SubjectFirstLayoutDirectiveList(LayoutDirectiveList array);
    QList<LayoutConstraintPtr> createConstraints(QWidget *containerView) const override;
    LayoutItem subjectItem(QWidget *container) const override;
    QWidget *constraintsTarget(QWidget *container) const override;

    LayoutDirectiveList array;
};

// Collects directives (or lists of them) in argument order.
struct LayoutDirectiveBuilder {
    // The comma fold calls append for each argument from left to right, which keeps the order in
    // which apply will install them. With no arguments the result is an empty list.
    template <class... Values>
    static LayoutDirectiveList buildBlock(const Values &...values)
    {
        LayoutDirectiveList result;
        (append(result, values), ...);
        return result;
    }

private:
    // Chosen for single directives and other convertible values.
    static void append(LayoutDirectiveList &result, const LayoutDirectiveConvertible &value)
    {
        // The returned list is a temporary that lives until the loop ends, so its pointers can be
        // moved out instead of copied.
        for (LayoutDirectivePtr &directive : value.asLayoutDirective())
            result.push_back(std::move(directive));
    }
    // Chosen for lists that are already built, which makes nested recipes flat. The directives are
    // shared with the source list, not cloned.
    static void append(LayoutDirectiveList &result, const LayoutDirectiveList &values)
    {
        result.insert(result.end(), values.begin(), values.end());
    }
};

// Calls the closure once and returns what it returns.
LayoutDirectiveList makeLayoutRecipe(const std::function<LayoutDirectiveList()> &content);

// For each directive in order: its constraints for the container, installed on its constraints target.
void apply(const LayoutDirectiveList &recipe, QWidget *container);

} // namespace varnelle
