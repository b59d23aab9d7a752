#pragma once

#include <QByteArray>
#include <QString>

class QFile;

namespace varnelle {

// Opens `file` (not yet open) for reading on the regular file at `path`, following a final symbolic link,
// whatever the bytes of its name. False, with nothing opened, for a missing or unreadable item and for
// anything that is not a regular file: reading a pipe or a device could wait for data that never comes.
bool openRegularFileForReading(QFile &file, const QString &path);

// A small file read whole, for files whose size the program knows the order of (settings): only a regular
// file is read, and never more than `maximumBytes` — counted while reading through the open descriptor,
// not taken from a size that may change between the check and the read.
struct SmallFileRead {
    enum class Outcome { read, missing, notRegularFile, unreadable, tooLarge };
    Outcome outcome = Outcome::missing;
    QByteArray bytes; // Outcome::read only
    QString reason;   // otherwise: why, in a few words
};
SmallFileRead readSmallRegularFile(const QString &path, qint64 maximumBytes);

} // namespace varnelle
