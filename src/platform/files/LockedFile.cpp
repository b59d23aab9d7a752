/*
 * Puts bytes on disk as whole files and renames, re-modes or clears items, with 0 or an errno as
 * the usual answer. Both writers go through one helper that creates, writes and flushes a file:
 * one uses it on the final name, the other on a temporary name that it then renames over the
 * target. The clean-up finds leftovers by the same ".tmp-" suffix, so the two must change
 * together. No lock is taken here; callers hold it around replacing and clean-up.
 */
#include "platform/files/LockedFile.h"

#include "platform/FilePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnelle {

namespace {

std::atomic<quint64> g_temporaryCounter{0};

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // A write may take only part: of 10 bytes with 4 taken, the next call starts at byte 4 and
        // asks for 6.
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += written;
    }
    return true;
}

// A new file made exclusively with `bytes`, flushed; 0 or the errno of the failed step (the file removed).
int createFlushed(const QByteArray &name, const QByteArray &bytes, mode_t mode)
{
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return errno;
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    // Some file systems report a failed write only at close, so its result counts, but an earlier
    // error is kept.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok)
        return 0;
    ::unlink(name.constData());
    return error != 0 ? error : EIO;
}

} // namespace

QString lockPathFor(const QString &filePath)
{
    return pathFromNative(plain::lockPathFor(nativePath(filePath).toStdString()));
}

int replaceFileAtomically(const QString &filePath, const QByteArray &bytes, mode_t mode)
{
    // Process id and counter keep names apart between processes and threads: process 812's first
    // call for "conf" makes "conf.tmp-812-0".
    const QString temporary = filePath + QStringLiteral(".tmp-%1-%2").arg(::getpid()).arg(g_temporaryCounter++);
    const QByteArray temporaryName = nativePath(temporary);
    if (const int error = createFlushed(temporaryName, bytes, mode))
        return error;
    if (::rename(temporaryName.constData(), nativePath(filePath).constData()) != 0) {
        const int error = errno;
        ::unlink(temporaryName.constData());
        return error;
    }
    // The rename itself reaches the disk with the folder.
    const QString folder = QFileInfo(filePath).absolutePath();
    const int folderFd = ::open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file already stands under its name, so a folder that cannot be opened or flushed
    // does not change the result.
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return 0;
}

int writeNewFile(const QString &path, const QByteArray &bytes, mode_t mode)
{
    return createFlushed(nativePath(path), bytes, mode);
}

int setItemMode(const QString &path, mode_t mode)
{
    return ::chmod(nativePath(path).constData(), mode) == 0 ? 0 : errno;
}

int renameItem(const QString &from, const QString &to, ExistingTarget existing)
{
    const QByteArray source = nativePath(from);
    const QByteArray target = nativePath(to);
    // RENAME_NOREPLACE lets the kernel check and rename in one step, leaving no gap for another
    // process to create the target.
    const int done = existing == ExistingTarget::replace
                         ? ::rename(source.constData(), target.constData())
                         : ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
    return done == 0 ? 0 : errno;
}

void removeStaleTemporaryFiles(const QString &filePath)
{
    const QFileInfo info(filePath);
    const QDir folder(info.absolutePath());
    // Hidden is needed because a file whose name starts with a dot has temporary files that do
    // too.
    const QStringList names =
        folder.entryList({info.fileName() + QStringLiteral(".tmp-*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names)
        QFile::remove(folder.filePath(name));
}

} // namespace varnelle
