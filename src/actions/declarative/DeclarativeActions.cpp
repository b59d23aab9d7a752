#include "actions/declarative/DeclarativeActions.h"

#include "core/actions/ActionList.h"

namespace varnelle {

void registerDeclarativeActions()
{
    [[maybe_unused]] ActionList &registry = ActionList::sharedActionList();
}

} // namespace varnelle
