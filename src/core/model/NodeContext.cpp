/*
 * Takes the store from the coordinator and makes the standard context once, on first use, never
 * deleting it, so it outlives every node.
 */
#include "core/model/NodeContext.h"

#include "metadata/catalogue/TagManager.h"
#include "metadata/coordinator/DataCoordinator.h"

namespace varnelle {

MetadataStorage &NodeContext::storage() const
{
    return coordinator.storage();
}

const NodeContext &NodeContext::standard()
{
    static const NodeContext *context = new NodeContext{DataCoordinator::shared(), TagManager::shared()};
    return *context;
}

} // namespace varnelle
