#pragma once

#include "platform/files/FileAttributes.h"

#include <QString>

#include <functional>

namespace varnelle {

// One item met by walkDirectory. Paths and names keep every byte of the name (see FilePath.h).
struct DirectoryEntry {
    QString path;           // the folder's path, "/", the name
    QString name;           // the last component, as the folder lists it
    QString relativeFolder; // the folder holding the item, relative to the walk's root; "" directly inside it
    FileKind kind = FileKind::unknown; // the item itself: a symbolic link is a link, whatever it points to
};

// What the visitor wants after seeing an item. `enter` matters for folders only.
enum class WalkStep { enter, skipContents, stop };

// Walks everything below the folder `root` (reached through its place, ItemPlace.h: a final symbolic link
// in `root` is followed only where the place allows it, none below it): each item is visited, then, for
// a real folder the visitor enters, everything inside it, so a folder's contents come right after the
// folder. Siblings come in the file system's order; "." and ".." are not visited. A symbolic link is
// visited as itself and never entered, and each folder is opened from its parent's descriptor without
// following a link, so the walk cannot leave `root` through a link (even one put in place of a folder
// while it walks) nor loop. It holds one descriptor per level of the folder it is in.
//
// A folder that cannot be listed (gone, no permission, a path too long) is reported through `folderError`
// with its path and the errno value, and the walk goes on with the next item. Returns false when the
// visitor stopped the walk, true otherwise.
bool walkDirectory(const QString &root, const std::function<WalkStep(const DirectoryEntry &)> &visit,
                   const std::function<void(const QString &folder, int errorNumber)> &folderError = {});

} // namespace varnelle
