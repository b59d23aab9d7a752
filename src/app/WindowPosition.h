#pragma once

class QWidget;

namespace varnelle {

// The main window's top-left corner in the settings ("main window position x" and "y", single
// precision, as earlier versions stored them). Saved without a window: 0, 0. Restored only when saved,
// and moved onto a screen that is there now.
void saveMainWindowPosition(const QWidget *window);
void restoreMainWindowPosition(QWidget *window);

} // namespace varnelle
