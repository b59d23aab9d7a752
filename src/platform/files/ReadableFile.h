#pragma once

#include <QString>

class QFile;

namespace varnelle {

// Opens `file` (not yet open) for reading on the regular file at `path`, following a final symbolic link,
// whatever the bytes of its name. False, with nothing opened, for a missing or unreadable item and for
// anything that is not a regular file: reading a pipe or a device could wait for data that never comes.
bool openRegularFileForReading(QFile &file, const QString &path);

} // namespace varnelle
