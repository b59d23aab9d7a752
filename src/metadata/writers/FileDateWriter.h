#pragma once

#include "platform/Date.h"
#include "platform/files/FileAttributes.h"

#include <QString>

#include <optional>

namespace varnelle {

// The one path through which file-system creation and modification dates are set.
//
// Both dates are checked before either is written (a creation date outside what the Mac attributes can
// hold, a file system without user extended attributes, a locked item), so that a refused change leaves
// the file exactly as it was. False means the file was not changed as asked; the callers report it.
class FileDateWriter {
public:
    static FileDateWriter &shared();

    // Sets the given dates, both or neither (see FileAttributes::setDates). When only one is given, the
    // other is read from the file and written back with it (the modification date to the nanosecond).
    // Nothing given: true, and the file is not even read. On failure `error` (when given) says why,
    // naming the file. `current` is what FileAttributes::read() said of the item earlier in the same run
    // (when the caller planned the change): the item is then not read again before the write, only after
    // it, to check what it kept.
    bool setDates(const QString &path, std::optional<Date> creationDate, std::optional<Date> modificationDate,
                  QString *error = nullptr, const FileAttributeSet *current = nullptr);

    // Whether setDates refuses the item for this planned creation date, known before anything is written:
    // a symbolic link carries no Mac attributes to hold one, and some dates lie outside what they can
    // hold. The writer then writes neither date, so a preview must not promise either.
    static bool refusesCreationDate(const QString &path, const std::optional<Date> &creation);

private:
    FileDateWriter() = default;
};

} // namespace varnelle
