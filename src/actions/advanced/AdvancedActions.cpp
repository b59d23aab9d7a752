#include "actions/advanced/AdvancedActions.h"

#include "core/actions/ActionList.h"

namespace varnelle {

void registerAdvancedActions()
{
    [[maybe_unused]] ActionList &registry = ActionList::sharedActionList();
}

} // namespace varnelle
