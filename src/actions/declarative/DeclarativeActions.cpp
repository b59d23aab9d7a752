#include "actions/declarative/DeclarativeActions.h"

#include "actions/declarative/ChangeTagAction.h"
#include "actions/declarative/FolderDatesFromFilesAction.h"
#include "actions/declarative/RemoveInvisiblesAction.h"
#include "core/actions/ActionList.h"

namespace varnelle {

void registerDeclarativeActions()
{
    [[maybe_unused]] ActionList &registry = ActionList::sharedActionList();

    // Folder dates from their files, invisible files, tags.
    addActionFactory<FolderDatesFromFilesAction>(registry);
    addActionFactory<RemoveInvisiblesAction>(registry);
    addActionFactory<ChangeTagAction>(registry);
}

} // namespace varnelle
