#pragma once

// Subjects that find their item late, when constraints are made: tags and captured views.

#include "bricks/framework/LayoutDirective.h"

#include <optional>

namespace varnelle {

class ViewResolver : public LayoutDirective {
public:
    virtual std::optional<LayoutItem> resolveItem(QWidget *relativeTo) const = 0;
    virtual QString resolverDebugDescription() const = 0;

    // What is resolved; the program stops with "could not resolve item: " and the description otherwise.
    LayoutItem subjectItem(QWidget *container) const override;
    QWidget *constraintsTarget(QWidget *container) const override;
    // A resolver is a pure subject: no constraints of its own.
    QList<LayoutConstraintPtr> createConstraints(QWidget *containerView) const override;
};

} // namespace varnelle
