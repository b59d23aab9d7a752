/*
 * Forwards each help command to the shared HelpManager, which does the work. Most commands open
 * the page of a fixed topic, while one only hands back an address.
 */
#include "shell/help/HelpActions.h"

#include "shell/help/HelpManager.h"

namespace varnelle::helpActions {

void showDropletEditModeInfoURL()
{
    HelpManager::shared().open(HelpTopic::EditingDroplets);
}

QString helpAnchorForInconsistentFileDates()
{
    // path() builds the text without checking it, so this can return an address that open() would
    // refuse.
    return HelpManager::shared().path(HelpTopic::InconsistentFileDates);
}

void showHelpForFileSelectionURL()
{
    HelpManager::shared().open(HelpTopic::FileSelection);
}

void showHelpForDropletCreationURL()
{
    HelpManager::shared().open(HelpTopic::CreatingDroplets);
}

void showHelpManual()
{
    HelpManager::shared().open(HelpTopic::Main);
}

void showHelpForInstallationURL()
{
    HelpManager::shared().open(HelpTopic::Installation);
}

void showHelpForForceUpdateSettingURL()
{
    HelpManager::shared().open(HelpTopic::ForceUpdateSetting);
}

void showInconsistentDateHelpURL()
{
    HelpManager::shared().showHelpManual();
}

void showRemoveInvisiblesHelpURL()
{
    HelpManager::shared().open(HelpTopic::RemoveInvisibleFiles);
}

} // namespace varnelle::helpActions
