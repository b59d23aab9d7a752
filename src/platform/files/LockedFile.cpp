#include "platform/files/LockedFile.h"

#include "platform/FilePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace varnelle {

namespace {

std::atomic<quint64> g_temporaryCounter{0};

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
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

} // namespace

QString lockPathFor(const QString &filePath)
{
    return pathFromNative(plain::lockPathFor(nativePath(filePath).toStdString()));
}

int replaceFileAtomically(const QString &filePath, const QByteArray &bytes, mode_t mode)
{
    const QString temporary = filePath + QStringLiteral(".tmp-%1-%2").arg(::getpid()).arg(g_temporaryCounter++);
    const QByteArray temporaryName = nativePath(temporary);
    const int fd = ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return errno;
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temporaryName.constData(), nativePath(filePath).constData()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporaryName.constData());
        return error != 0 ? error : EIO;
    }
    // The rename itself reaches the disk with the folder.
    const QString folder = QFileInfo(filePath).absolutePath();
    const int folderFd = ::open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return 0;
}

void removeStaleTemporaryFiles(const QString &filePath)
{
    const QFileInfo info(filePath);
    const QDir folder(info.absolutePath());
    const QStringList names =
        folder.entryList({info.fileName() + QStringLiteral(".tmp-*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names)
        QFile::remove(folder.filePath(name));
}

} // namespace varnelle
