/*
 * Fills the shared action list with one factory for each of the eight actions included here. The
 * list is explicit: an action class that is not added in the function below gets no factory from
 * it, so a new action needs both its include and its own addActionFactory line.
 */
#include "actions/declarative/DeclarativeActions.h"

#include "actions/declarative/ChangeTagAction.h"
#include "actions/declarative/FileDatesFromFolderAction.h"
#include "actions/declarative/FolderDatesFromFilesAction.h"
#include "actions/declarative/RemoveAllMetadataAction.h"
#include "actions/declarative/RemoveContentDateAction.h"
#include "actions/declarative/RemoveInvisiblesAction.h"
#include "actions/declarative/RemoveWhereFromAction.h"
#include "actions/declarative/StandardizeTimeZoneAction.h"
#include "core/actions/ActionList.h"

namespace varnelle {

void registerDeclarativeActions()
{
    // Held by reference, so the factories go into the shared list itself and not into a copy.
    ActionList &registry = ActionList::sharedActionList();

    // Where-froms, shooting dates, folder dates, metadata and time zones.
    addActionFactory<RemoveWhereFromAction>(registry);
    addActionFactory<RemoveContentDateAction>(registry);
    addActionFactory<FileDatesFromFolderAction>(registry);
    addActionFactory<RemoveAllMetadataAction>(registry);
    addActionFactory<StandardizeTimeZoneAction>(registry);

    // Folder dates from their files, invisible files, tags.
    addActionFactory<FolderDatesFromFilesAction>(registry);
    addActionFactory<RemoveInvisiblesAction>(registry);
    addActionFactory<ChangeTagAction>(registry);
}

} // namespace varnelle
