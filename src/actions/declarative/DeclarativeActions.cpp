#include "actions/declarative/DeclarativeActions.h"

#include "actions/declarative/FileDatesFromFolderAction.h"
#include "actions/declarative/RemoveAllMetadataAction.h"
#include "actions/declarative/RemoveContentDateAction.h"
#include "actions/declarative/RemoveWhereFromAction.h"
#include "actions/declarative/StandardizeTimeZoneAction.h"
#include "core/actions/ActionList.h"

namespace varnelle {

void registerDeclarativeActions()
{
    [[maybe_unused]] ActionList &registry = ActionList::sharedActionList();

    // Where-froms, shooting dates, folder dates, metadata and time zones.
    addActionFactory<RemoveWhereFromAction>(registry);
    addActionFactory<RemoveContentDateAction>(registry);
    addActionFactory<FileDatesFromFolderAction>(registry);
    addActionFactory<RemoveAllMetadataAction>(registry);
    addActionFactory<StandardizeTimeZoneAction>(registry);
}

} // namespace varnelle
