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

namespace {
template <class A> void add(ActionList &registry)
{
    const QString name = A().actionName();
    // A factory already there (a test's stand-in) is kept.
    if (!registry.isActionAvailable(name))
        registry.registerActionFactory(name, [] { return std::make_shared<A>(); });
}
} // namespace

void registerClassicActions()
{
    ActionList &registry = ActionList::sharedActionList();
    add<ChangeCreationDateAction>(registry);
    add<ChangeModificationDateAction>(registry);
    add<ChangeCreationDateAndModificationDateAction>(registry);
    add<RemoveCreationDateAction>(registry);
    add<RemoveCreationDateAndModificationDateAction>(registry);

    // The attribute actions.
    add<SetCreatorAndTypeCode>(registry);
    add<SetCreatorCode>(registry);
    add<SetTypeCode>(registry);
    add<RemoveCreatorAndTypeCodeAction>(registry);
    add<ChangeLabelAction>(registry);
    add<ChangeLockAction>(registry);
    add<ChangeFileExtensionVisibilityAction>(registry);
    add<ForceFinderUpdateAction>(registry);
    add<RemoveTagAction>(registry);
    add<RemoveGPSDataAction>(registry);

    // Embedded dates, copies and adjusters.
    add<ChangeContentDateAction>(registry);
    add<CopyModificationDateToCreationDateAction>(registry);
    add<CopyCreationDateToModificationDateAction>(registry);
    add<CopyContentDateToCreationDateAction>(registry);
    add<CopyCreationDateToContentDateAction>(registry);
    add<AdjustCreationDateAction>(registry);
    add<AdjustModificationDateAction>(registry);
    add<AdjustCreationDateAndModificationDateAction>(registry);
    add<AdjustContentDateAction>(registry);
    add<AdjustCreationDateAndContentDateAction>(registry);
}

} // namespace varnelle
