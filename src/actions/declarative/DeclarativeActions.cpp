#include "actions/declarative/DeclarativeActions.h"

#include "actions/declarative/StandardizeTimeZoneAction.h"
#include "core/actions/ActionList.h"

namespace varnelle {

void registerDeclarativeActions()
{
    [[maybe_unused]] ActionList &registry = ActionList::sharedActionList();

    // Where-froms, shooting dates, folder dates, metadata and time zones.
    addActionFactory<StandardizeTimeZoneAction>(registry);
}

} // namespace varnelle
