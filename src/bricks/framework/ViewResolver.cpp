/*
 * Builds a resolver's subject and constraint target on resolveItem, which subclasses supply.
 * Nothing is cached, so each call resolves again, and a missing or null item ends the program.
 */
#include "bricks/framework/ViewResolver.h"

namespace varnelle {

LayoutItem ViewResolver::subjectItem(QWidget *container) const
{
    const std::optional<LayoutItem> item = resolveItem(container);
    if (!item || item->isNull())
        qFatal("could not resolve item: %s", qUtf8Printable(resolverDebugDescription()));
    return *item;
}

QWidget *ViewResolver::constraintsTarget(QWidget *container) const
{
    return subjectItem(container).constraintTarget();
}

QList<LayoutConstraintPtr> ViewResolver::createConstraints(QWidget *) const
{
    return {};
}

} // namespace varnelle
