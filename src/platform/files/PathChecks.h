#pragma once

#include <QString>

namespace varnelle {

// Small questions about paths, answered on the path's own bytes (see FilePath.h), so that a name that is
// not UTF-8 is asked about itself and not about a look-alike. Elsewhere in this layer: resolvedPath
// (volumes/MountTable.h) gives the canonical path, FileAttributes::isDirectory (files/FileAttributes.h)
// whether a path names a folder.

// The path made absolute (against the current folder) with "." and empty components removed and each ".."
// taking away the component before it (at the root it takes nothing: "/.." is "/"), without a trailing "/"
// except for "/" itself. Pure text work: nothing is looked up, so a ".." after a symbolic link is taken
// literally. "" stays "".
QString absoluteCleanPath(const QString &path);

// Whether this process may write the item (following a final symbolic link), as the kernel judges it for
// the effective user: false for a missing item and on a read-only mount.
bool isWritablePath(const QString &path);

// Whether something exists at the path, following a final symbolic link (a link to nothing is nothing).
bool itemExists(const QString &path);

// Whether nothing is at the path any more: the item itself (a symbolic link as itself) or a folder on the
// way to it is missing. An item that cannot be looked at (no permission on a folder above) is not gone.
bool itemIsGone(const QString &path);

// Whether the path names a regular file, following a final symbolic link: false for a missing item, a
// folder, a pipe, a socket or a device, which a reader could wait on for ever.
bool isRegularFile(const QString &path);

} // namespace varnelle
