#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>

namespace varnelle {

class Descriptor;

// Small questions about paths, answered on the path's own bytes (see FilePath.h), so that a name that is
// not UTF-8 is asked about itself and not about a look-alike. Elsewhere in this layer: resolvedPath
// (volumes/MountTable.h) gives the canonical path, FileAttributes::isDirectory (files/FileAttributes.h)
// whether a path names a folder.

// The path made absolute (against the current folder) with "." and empty components removed and each ".."
// taking away the component before it (at the root it takes nothing: "/.." is "/"), without a trailing "/"
// except for "/" itself. Pure text work: nothing is looked up, so a ".." after a symbolic link is taken
// literally. "" stays "".
QString absoluteCleanPath(const QString &path);

// Whether absoluteCleanPath() would give the path back as it is: it starts with "/" and has no empty, "."
// or ".." component and no trailing "/" (other than "/" itself).
bool isCleanAbsolutePath(QStringView path);

// Whether each of many paths names a folder, following a final symbolic link, answered as
// FileAttributes::isDirectory answers it, for the paths of one batch of work (the items of one drop):
// the folder holding an item is opened once for the batch (as its path names it) and the item looked up
// by its name there, so thousands of items of one folder are not each reached by a walk of the whole
// path. A folder that holds many of the batch's paths is listed once instead, and the kind its listing
// gives answers for each (a link, or a kind the listing does not give, is still looked up). Keep one only
// for a short batch: a folder renamed or replaced after it was opened is not seen, a new batch sees it.
// One thread.
class FolderKinds {
public:
    // `batch`: the paths that will be asked about, so that a folder holding many of them is listed.
    explicit FolderKinds(const QStringList &batch = {});
    ~FolderKinds();
    FolderKinds(const FolderKinds &) = delete;
    FolderKinds &operator=(const FolderKinds &) = delete;

    bool isDirectory(const QString &path);

    // A folder with at least this many of the batch's paths is listed.
    static constexpr int listedFrom = 16;

private:
    struct Folder;
    // The open folder, or null when it could not be opened (its items are then asked by their whole path,
    // which fails as the folder did).
    const Folder *folder(const QByteArray &path, QStringView text);

    // How many of the batch's paths each folder holds.
    QHash<QString, int> m_expected;
    QHash<QByteArray, std::shared_ptr<const Folder>> m_folders;
    QByteArray m_lastPath;
    const Folder *m_last = nullptr;
};

// Whether this process may write the item (following a final symbolic link), as the kernel judges it for
// the effective user: false for a missing item and on a read-only mount.
bool isWritablePath(const QString &path);

// The access kinds of isPathAccessible, combined with "|": POSIX's F_OK, R_OK, W_OK and X_OK, whose values
// they are.
namespace accessKind {
inline constexpr int exists = 0;
inline constexpr int read = 4;
inline constexpr int write = 2;
inline constexpr int execute = 1;
} // namespace accessKind

// The POSIX access test of the path's bytes with the given kinds (accessKind values combined): whether
// the real user of this process may reach the item in every way asked (a folder's "execute" is its
// search), following a final symbolic link; `exists` asks only whether the item can be found. False for a
// missing item, for one behind a folder that cannot be searched, and for "write" on a read-only mount.
bool isPathAccessible(const QString &path, int kinds);

// Whether something exists at the path, following a final symbolic link (a link to nothing is nothing).
bool itemExists(const QString &path);

// Whether nothing is at the path any more: the item itself (a symbolic link as itself) or a folder on the
// way to it is missing. An item that cannot be looked at (no permission on a folder above) is not gone.
bool itemIsGone(const QString &path);

// Whether the path names a regular file, following a final symbolic link: false for a missing item, a
// folder, a pipe, a socket or a device, which a reader could wait on for ever.
bool isRegularFile(const QString &path);

} // namespace varnelle
