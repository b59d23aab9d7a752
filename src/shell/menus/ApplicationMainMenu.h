#pragma once

class QMenuBar;

namespace varnelle {

// The application's main menu: the menu bar of its main window, registered when that window is made.
QMenuBar *applicationMainMenu();
void setApplicationMainMenu(QMenuBar *menuBar);

} // namespace varnelle
