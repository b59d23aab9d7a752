#pragma once

// A chainable builder of constraints for one subject view: sizes, and relations to other views through
// a relation maker. The maker collects; the helpers at the end install.

#include "platform/layout/LayoutConstraint.h"

#include <QList>
#include <QWidget>

#include <functional>

class QScrollArea;

namespace varnelle {

enum class SmartLayoutDirectionsType {
    below = 0,
    above = 1,
    before = 2,
    after = 3,
    top = 4,
    bottom = 5,
    left = 6,
    right = 7,
    centerX = 8,
    centerY = 9,
    baseline = 10,
    firstBaseline = 11,
    lastBaseline = 12,
};

// The case's name as written ("left", "centerY", ...).
QString smartLayoutDirectionName(SmartLayoutDirectionsType direction);

// Same-named attribute for edges and centres, first baseline for `baseline` and `firstBaseline`, last
// baseline for `lastBaseline`; the relative directions have no single attribute (notAnAttribute).
LayoutAttribute translateSmartLayoutDirectionsToNSLayoutAttribute(SmartLayoutDirectionsType direction);

class LayoutConstraintMakerWithRelation;

// A reference type, handed to the closures of makeConstraints and its kin; not copyable.
class LayoutConstraintMaker {
public:
    explicit LayoutConstraintMaker(QWidget *subject);
    LayoutConstraintMaker(const LayoutConstraintMaker &) = delete;
    LayoutConstraintMaker &operator=(const LayoutConstraintMaker &) = delete;
    virtual ~LayoutConstraintMaker();

    QWidget *subject() const { return m_subject; }
    const QList<LayoutConstraintPtr> &constraints() const { return m_constraints; }
    void setConstraints(const QList<LayoutConstraintPtr> &constraints) { m_constraints = constraints; }
    void appendConstraint(const LayoutConstraintPtr &constraint) { m_constraints.append(constraint); }

    // Top, bottom, left and right to the superview, constant 0.
    virtual LayoutConstraintMaker &fillContainer();
    // A relation maker towards `view` (`and` is a reserved word in C++).
    virtual LayoutConstraintMakerWithRelation and_(QWidget *view);
    // A relation maker towards the subject's superview, which must exist.
    virtual LayoutConstraintMakerWithRelation container();
    virtual LayoutConstraintMaker &width(double value);
    virtual LayoutConstraintMaker &minWidth(double value);
    virtual LayoutConstraintMaker &maxWidth(double value);
    virtual LayoutConstraintMaker &height(double value);
    virtual LayoutConstraintMaker &minHeight(double value);
    virtual LayoutConstraintMaker &maxHeight(double value);
    // The priority of the latest constraint: 250 / 750; nothing before the first constraint.
    virtual LayoutConstraintMaker &lowPriority();
    virtual LayoutConstraintMaker &highPriority();
    // A relation towards the brick the current factory added before the subject; stops the program when
    // there is none.
    virtual LayoutConstraintMakerWithRelation previous();

private:
    LayoutConstraintMaker &size(LayoutAttribute attribute, LayoutRelation relation, double value);
    void setLastPriority(LayoutPriority priority);

    QWidget *m_subject;
    QList<LayoutConstraintPtr> m_constraints;
};

// Relations between the maker's subject and one other view; the constraints go to the maker's list.
class LayoutConstraintMakerWithRelation {
public:
    LayoutConstraintMakerWithRelation(LayoutConstraintMaker *container, QWidget *relation);
    virtual ~LayoutConstraintMakerWithRelation();

    QWidget *relation() const { return m_relation; }
    LayoutConstraintMaker &container() const { return *m_container; }

    // subject.width (height) == relation.width (height) × multiplier.
    virtual LayoutConstraintMakerWithRelation &width(double multiplier);
    virtual LayoutConstraintMakerWithRelation &height(double multiplier);
    // subject.<direction's edge> == relation.<opposite or same edge> + constant (unchanged, never negated).
    virtual LayoutConstraintMakerWithRelation &pin(SmartLayoutDirectionsType direction, double constant);
    virtual LayoutConstraintMakerWithRelation &pin(LayoutAttribute subjectAttribute, LayoutAttribute relationAttribute,
                                                   double constant);
    // subject.<edge> == relation.<edge> + the current factory's inset for the subject's edge: below, above,
    // before and after meet the opposite edge, the other directions the same one.
    virtual LayoutConstraintMakerWithRelation &place(SmartLayoutDirectionsType direction);
    virtual LayoutConstraintMakerWithRelation &place(LayoutAttribute subjectAttribute, LayoutAttribute relationAttribute);
    virtual LayoutConstraintMakerWithRelation &lowPriority();
    virtual LayoutConstraintMakerWithRelation &fittingSizeCompressionPriority();
    virtual LayoutConstraintMakerWithRelation &highPriority();

private:
    void setLastPriority(LayoutPriority priority);

    QWidget *m_relation;
    LayoutConstraintMaker *m_container;
};

using ConstraintMakerBody = std::function<void(LayoutConstraintMaker &)>;

// A maker for the view; the constraints the closure states, not installed.
QList<LayoutConstraintPtr> makeConstraints(QWidget *view, const ConstraintMakerBody &body);
// A maker for the view; the constraints the closure states, installed on the view.
void applyConstraints(QWidget *view, const ConstraintMakerBody &body);
// Adds `view` as a subview of `container`, states its constraints and installs them on the container.
void add(QWidget *container, QWidget *view, const ConstraintMakerBody &withConstraints);
// Installs the constraints on the view.
void applyTo(const QList<LayoutConstraintPtr> &constraints, QWidget *view);

// The clip view of scroll views built in code. Qt widgets already count from the top; the class marks
// the view that scroll directives make their content view.
class FlippedClipView : public QWidget {
public:
    explicit FlippedClipView(QWidget *parent = nullptr);
    ~FlippedClipView() override;
    bool isFlipped() const { return true; }
};

// Makes the clip view the scroll view's viewport, filling it: both transparent and frameless, scrolling
// vertically as needed and never horizontally.
void installClipView(QScrollArea *scrollView, FlippedClipView *clipView);
// Makes the view the scroll view's document: as wide as its clip view (installed before), top on its top,
// and as tall as its own constraints make it, so that a taller document scrolls.
void installDocumentView(QScrollArea *scrollView, QWidget *document);

} // namespace varnelle
