#pragma once

#include "platform/Errors.h"
#include "platform/FilePath.h"
#include "platform/plain/SettingsDomain.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace varnelle {

// Files that several processes rewrite share one discipline: take the exclusive lock on a side file
// ("<file>.lock"), read the file again, apply only this process's changes, and replace the file
// atomically. The settings store and the news stores both follow it through these pieces.

// An exclusive advisory lock (flock) on a side lock file, created when missing, held for the life of
// the object. Blocks until the lock is free.
class FileLock : public plain::FileLock {
public:
    explicit FileLock(const QString &lockPath) : plain::FileLock(nativePath(lockPath).toStdString()) {}
};

// The side file that FileLock takes for `filePath`.
QString lockPathFor(const QString &filePath);

// Replaces the file with `bytes`: a temporary file in the same folder (created exclusively with `mode`,
// flushed to disk) renamed over it, then the folder flushed, so a crash leaves the old or the new file.
// Meant to run under the file's lock. 0 on success, else the errno of the step that failed (the
// temporary file is removed again).
int replaceFileAtomically(const QString &filePath, const QByteArray &bytes, mode_t mode = 0600);

// A file that must not exist yet (created exclusively, never through a link) holding `bytes`, flushed to
// disk, with `mode` less the umask. 0 on success, EEXIST when something is at `path` already, else the
// errno of the step that failed (the file made is removed again).
int writeNewFile(const QString &path, const QByteArray &bytes, mode_t mode);

// Gives the item exactly `mode`, whatever the umask took away when it was made (a droplet's launcher and
// folder must stay readable and executable). 0 on success, else the errno.
int setItemMode(const QString &path, mode_t mode);

// Renames an item, a folder too, within its file system. With `replace` a file or an empty folder at `to`
// gives way; with `keep` anything there stays and the answer is EEXIST. 0 on success, else the errno.
enum class ExistingTarget { replace, keep };
int renameItem(const QString &from, const QString &to, ExistingTarget existing);

// Removes temporary files that replaceFileAtomically() left for `filePath` when its writer died.
// Only safe under the file's lock, since temporary files are made only there.
void removeStaleTemporaryFiles(const QString &filePath);

} // namespace varnelle
