#pragma once

#include <memory>

class QMainWindow;

namespace varnelle {

// The main window, empty for now, with the application's main menu bar (registered as the main menu).
std::unique_ptr<QMainWindow> createMainWindow();

} // namespace varnelle
