#pragma once

// Installing constraints on widgets and the per-widget layout properties. Installing a constraint
// activates it; the ConstraintLayout of the outermost widget that has one solves every constraint
// installed in its widget tree (one is created on the highest widget that no other Qt layout places, when
// none exists yet).

#include "platform/layout/LayoutConstraint.h"

#include <QList>
#include <QSizeF>
#include <Qt>

class QWidget;

namespace varnelle {

class LayoutGuide;

void addConstraint(QWidget *view, const LayoutConstraintPtr &constraint);
void addConstraints(QWidget *view, const QList<LayoutConstraintPtr> &constraints);
void removeConstraint(QWidget *view, const LayoutConstraintPtr &constraint);
void removeConstraints(QWidget *view, const QList<LayoutConstraintPtr> &constraints);
// The constraints installed on the view (not those of its subviews), in installation order.
QList<LayoutConstraintPtr> installedConstraints(const QWidget *view);

// The guide becomes a child of the view; the view owns it.
void addLayoutGuide(QWidget *view, LayoutGuide *guide);
void removeLayoutGuide(QWidget *view, LayoutGuide *guide);
QList<LayoutGuide *> layoutGuides(const QWidget *view);

// Content hugging (resisting growth beyond the intrinsic size, default 250) and compression
// resistance (resisting shrinking below it, default 750), per orientation.
LayoutPriority contentHuggingPriority(const QWidget *view, Qt::Orientation orientation);
void setContentHuggingPriority(QWidget *view, LayoutPriority priority, Qt::Orientation orientation);
LayoutPriority contentCompressionResistancePriority(const QWidget *view, Qt::Orientation orientation);
void setContentCompressionResistancePriority(QWidget *view, LayoutPriority priority, Qt::Orientation orientation);

// The natural size of a widget's content: the widget's size hint unless set here. A negative width or
// height means "none" in that direction; a widget without a valid size hint has none.
QSizeF intrinsicContentSize(const QWidget *view);
void setIntrinsicContentSize(QWidget *view, const QSizeF &size);
// Tells the layout that the widget's size hint changed.
void invalidateIntrinsicContentSize(QWidget *view);

// Baselines, as distances from the top (first) and from the bottom (last). Computed from the font for
// text centred in the intrinsic height unless set here.
double firstBaselineOffsetFromTop(const QWidget *view);
double lastBaselineOffsetFromBottom(const QWidget *view);
void setBaselineOffsets(QWidget *view, double firstFromTop, double lastFromBottom);

// Kept for the code that builds views; the layout places every widget that a constraint names.
bool translatesAutoresizingMaskIntoConstraints(const QWidget *view);
void setTranslatesAutoresizingMaskIntoConstraints(QWidget *view, bool translates);

// Asks for a new layout of the tree the view belongs to, soon.
void setNeedsLayout(QWidget *view);
// Solves and places the widgets of the view's tree now, when anything changed.
void layoutSubtreeIfNeeded(QWidget *view);

// The item's anchors; the item is a widget or a LayoutGuide.
LayoutAnchor anchor(QObject *item, LayoutAttribute attribute);

} // namespace varnelle
