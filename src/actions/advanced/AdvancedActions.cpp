/*
 * Adds the factory of the advanced date and time action to the shared list of actions.
 */
#include "actions/advanced/AdvancedActions.h"

#include "actions/advanced/AdvancedDateTimeAction.h"
#include "core/actions/ActionList.h"

namespace varnelle {

void registerAdvancedActions()
{
    ActionList &registry = ActionList::sharedActionList();
    addActionFactory<AdvancedDateTimeAction>(registry);
}

} // namespace varnelle
