#pragma once

#include <QString>

// What the help buttons and menu commands of the main window and of some actions do; their controllers
// forward to these.
namespace varnelle::helpActions {

void showDropletEditModeInfoURL();              // EditingDroplets
QString helpAnchorForInconsistentFileDates();   // the address of InconsistentFileDates, as text
void showHelpForFileSelectionURL();             // FileSelection
void showHelpForDropletCreationURL();           // CreatingDroplets
void showHelpManual();                          // Main
void showHelpForInstallationURL();              // Installation
void showHelpForForceUpdateSettingURL();        // ForceUpdateSetting
void showInconsistentDateHelpURL();             // the manual's first page
void showRemoveInvisiblesHelpURL();             // RemoveInvisibleFiles

} // namespace varnelle::helpActions
