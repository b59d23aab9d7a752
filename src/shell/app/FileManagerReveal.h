#pragma once

#include <QString>

namespace varnelle {

// Shows an item in the user's file manager: the freedesktop FileManager1 service over the session
// bus selects it in its folder; without that service the folder is opened instead, and when nothing opens
// it an alert names the folder. False then. Main thread.
bool revealInFileManager(const QString &path);

} // namespace varnelle
