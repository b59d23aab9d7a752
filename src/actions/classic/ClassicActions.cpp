/*
 * Puts the classic actions on the application-wide action list, one factory per action class named
 * here. Nothing is created or run by this function itself; it only hands each class to
 * addActionFactory as a template argument. It keeps no state of its own, since the list belongs to
 * ActionList.
 */
#include "actions/classic/ClassicActions.h"

#include "actions/classic/AdjustDateActions.h"
#include "actions/classic/ChangeContentDateAction.h"
#include "actions/classic/ChangeCreationDateAction.h"
#include "actions/classic/CopyDateActions.h"
#include "actions/classic/CreatorTypeCodeActions.h"
#include "actions/classic/FinderAttributeActions.h"
#include "actions/classic/TagActions.h"
#include "actions/classic/RemoveCreationDateAction.h"
#include "core/actions/ActionList.h"

namespace varnelle {

// A new action class needs a line here to reach the list by this route, and its header has to be
// included above, because the template argument must be a declared type.
void registerClassicActions()
{
    // Bound by reference so that the factories land in the shared list and not in a local copy.
    ActionList &registry = ActionList::sharedActionList();
    addActionFactory<ChangeCreationDateAction>(registry);
    addActionFactory<ChangeModificationDateAction>(registry);
    addActionFactory<ChangeCreationDateAndModificationDateAction>(registry);
    addActionFactory<RemoveCreationDateAction>(registry);
    addActionFactory<RemoveCreationDateAndModificationDateAction>(registry);

    // The attribute actions.
    addActionFactory<SetCreatorAndTypeCode>(registry);
    addActionFactory<SetCreatorCode>(registry);
    addActionFactory<SetTypeCode>(registry);
    addActionFactory<RemoveCreatorAndTypeCodeAction>(registry);
    addActionFactory<ChangeLabelAction>(registry);
    addActionFactory<ChangeLockAction>(registry);
    addActionFactory<ChangeFileExtensionVisibilityAction>(registry);
    addActionFactory<ForceFinderUpdateAction>(registry);
    addActionFactory<RemoveTagAction>(registry);
    addActionFactory<RemoveGPSDataAction>(registry);

    // Embedded dates, copies and adjusters.
    addActionFactory<ChangeContentDateAction>(registry);
    addActionFactory<CopyModificationDateToCreationDateAction>(registry);
    // Derived from the action on the line before, yet registered separately because it has its own
    // name and copies in the opposite direction.
    addActionFactory<CopyCreationDateToModificationDateAction>(registry);
    addActionFactory<CopyContentDateToCreationDateAction>(registry);
    addActionFactory<CopyCreationDateToContentDateAction>(registry);
    addActionFactory<AdjustCreationDateAction>(registry);
    addActionFactory<AdjustModificationDateAction>(registry);
    addActionFactory<AdjustCreationDateAndModificationDateAction>(registry);
    addActionFactory<AdjustContentDateAction>(registry);
    addActionFactory<AdjustCreationDateAndContentDateAction>(registry);
}

} // namespace varnelle
