#pragma once

#include <QString>

namespace varnelle {

// Shows an item in the user's file manager: the freedesktop FileManager1 service over the session
// bus selects it in its folder; without that service the folder is opened instead. Main thread.
void revealInFileManager(const QString &path);

} // namespace varnelle
