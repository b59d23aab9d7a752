#pragma once

#include <QString>

namespace varnelle {

// What happened to one item sent to the trash.
struct TrashResult {
    enum class Outcome {
        moved,          // the item is in the trash, with its .trashinfo record
        missing,        // nothing (not even a dangling symbolic link) was at the path
        noTrash,        // the item's volume has no trash this user may use
        failed,         // the move was refused (permission, a locked item, an error of the file system)
    };
    Outcome outcome = Outcome::failed;
    int errorNumber = 0;      // errno of the refusal (failed, noTrash)
    QString trashedPath;      // moved: where the item now is ("<trash>/files/<name>")
    QString infoPath;         // moved: its "<trash>/info/<name>.trashinfo"

    bool isMoved() const { return outcome == Outcome::moved; }
};

// Moves items into the freedesktop trash (the freedesktop.org trash layout, version 1.0), as file managers do, so that
// they can be restored from there. Works on the bytes of every name (see FilePath.h): a name that is not
// UTF-8 is moved and recorded as itself.
//
// An item on the same file system as the home trash ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash)
// goes there; an item on another file system goes to the trash at the top of its mount:
// "$topdir/.Trash/$uid" when "$topdir/.Trash" is a real folder with the sticky bit, else
// "$topdir/.Trash-$uid" (made when missing). The item is renamed, never copied, and a symbolic link is
// moved as itself, never its target. The record names the original path percent-encoded (absolute for
// the home trash, relative to the top of the mount for a volume's trash) and the local deletion time.
// The item is moved from its folder's descriptor (its place, ItemPlace.h) first, under a name "files"
// does not hold yet; its record follows, written in full before it gets its name, so that a record is
// never without its item whenever the program is ended (a kill between the two steps leaves the item in
// the trash without a record).
//
// Stateless and thread-safe; two callers trashing equal names at once get different names in the trash.
TrashResult moveToTrash(const QString &path);

} // namespace varnelle
