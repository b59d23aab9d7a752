/*
 * Reads and rewrites a file shared between processes, and remembers a stat signature of the last
 * read so that hasChanged() can answer without opening the file. update() runs lock, read, merge,
 * replace and read-back in that order. The mutex guards only the remembered signature within this
 * process; the file lock orders the writers.
 */
#include "news/SharedStoreFile.h"

#include "platform/FilePath.h"
#include "platform/Log.h"
#include "platform/files/LockedFile.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace varnelle {

SharedStoreFile::SharedStoreFile(const QString &path, const QString &logName) : m_path(path), m_logName(logName)
{
}

SharedStoreFile::Signature SharedStoreFile::signature() const
{
    struct stat info {};
    if (::stat(nativePath(m_path).constData(), &info) != 0)
        return {};
    // Device and inode reveal a file swapped in by rename even if size and times match. Times are
    // joined into nanoseconds: 2 s and 5 ns give 2000000005.
    return Signature{true,
                     quint64(info.st_dev),
                     quint64(info.st_ino),
                     qint64(info.st_size),
                     qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                     qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
}

SharedStoreFile::Contents SharedStoreFile::read() const
{
    Contents contents;
    {
        std::lock_guard lock(m_mutex);
        // Taken before the bytes are read: a change in between leaves an older signature, so
        // hasChanged() asks for another read instead of missing it.
        m_lastRead = signature();
        if (!m_lastRead->exists) {
            return contents;
        }
    }
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        // The file may have vanished since the signature was taken; that counts as missing, not
        // unreadable.
        contents.state = file.exists() ? State::unreadable : State::missing;
        return contents;
    }
    contents.state = State::present;
    contents.bytes = file.readAll();
    return contents;
}

bool SharedStoreFile::hasChanged() const
{
    std::lock_guard lock(m_mutex);
    // True before the first read, and also when the file appears or disappears.
    return !m_lastRead || signature() != *m_lastRead;
}

std::optional<QByteArray> SharedStoreFile::update(const std::function<QByteArray(const Contents &current)> &merge)
{
    auto failed = [this](const QString &reason) -> std::optional<QByteArray> {
        systemLog(QStringLiteral("%1: failed to save %2: %3").arg(m_logName, m_path, reason));
        return std::nullopt;
    };
    FileLock lock(lockPathFor(m_path));
    if (!lock.isLocked())
        return failed(errnoText(lock.error()));
    const Contents current = read();
    if (current.state == State::unreadable)
        return failed(QStringLiteral("the file exists but cannot be read, and replacing it would lose what it holds"));
    const QByteArray bytes = merge(current);
    removeStaleTemporaryFiles(m_path);
    if (const int error = replaceFileAtomically(m_path, bytes, 0644); error != 0)
        return failed(errnoText(error));
    // Still under the lock, which lasts until return. This read also renews the signature, so the
    // object's own write isn't reported as a change.
    const Contents written = read();
    if (written.state != State::present)
        return failed(QStringLiteral("the file cannot be read back"));
    return written.bytes;
}

void logSharedStoreLoadFailure(const QString &logName, const QString &path, const QString &reason)
{
    systemLog(QStringLiteral("%1: failed to load %2: %3").arg(logName, path, reason));
}

} // namespace varnelle
