#pragma once

// A Qt layout that places the widgets of its widget's tree from the constraints installed in that tree.
// The widget's own size is the one Qt gives it (an edit variable of the solver); resizing only suggests
// new values to the solver, so a relayout costs little however many constraints there are. Constraints
// that cannot be met together with the required ones are left out and reported to the system log with
// the constraints they conflict with.

#include "platform/layout/LayoutConstraint.h"

#include <QLayout>
#include <QList>

#include <memory>
#include <string>
#include <vector>

namespace varnelle {

namespace layout {
class Solver;
}

class ConstraintLayout : public QLayout {
public:
    explicit ConstraintLayout(QWidget *widget);
    ~ConstraintLayout() override;

    // The layout that solves the constraints of the view's tree: that of the outermost widget holding a
    // ConstraintLayout, from the view upwards; none when there is none.
    static ConstraintLayout *governing(const QWidget *view);
    // As governing(), creating one when there is none, on the highest ancestor of the view (or the view)
    // that no other Qt layout places.
    static ConstraintLayout *ensure(QWidget *view);

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(const QRect &rect) override;
    void invalidate() override;

    // Solves for the given size of the layout's widget and places the widgets now.
    void layoutNow(const QRect &rect);
    // The smallest size the constraints at priority above 1 allow.
    QSize fittingSize() const;

    // What the last layout found: constraints that could not be met (one message each).
    const std::vector<std::string> &unsatisfiedConstraints() const;
    // The installed constraints of the tree that the solver left out (conflicting or missing an item).
    QList<LayoutConstraintPtr> leftOutConstraints();
    // The installed constraints in the solver that place or size the view along the orientation.
    QList<LayoutConstraintPtr> constraintsAffectingLayout(const QWidget *view, Qt::Orientation orientation);
    // Whether the constraints leave the view's frame open along the orientation: its position in its parent
    // or its extent could change without any constraint, required or preferred, being less satisfied. A
    // widget that no constraint names is not placed by the layout and is never ambiguous.
    bool hasAmbiguousLayout(const QWidget *view, Qt::Orientation orientation);
    // The solver's size after the last layout.
    std::size_t solverConstraintCount() const;
    std::size_t solverVariableCount() const;
    std::size_t solverRowCount() const;
    std::size_t solverCellCount() const;

private:
    class Engine;
    std::unique_ptr<Engine> d;
};

} // namespace varnelle
