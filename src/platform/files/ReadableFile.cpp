#include "platform/files/ReadableFile.h"

#include "platform/Errors.h"
#include "platform/FilePath.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnelle {

namespace {
// The descriptor of the regular file at `path`, opened for reading; -1 with *outcome saying why not.
int openRegularFile(const QString &path, SmallFileRead::Outcome *outcome, int *error)
{
    const QByteArray name = nativePath(path);
    struct stat status {};
    // Checked before opening, because opening some devices already does something.
    if (name.isEmpty() || ::stat(name.constData(), &status) != 0) {
        *error = name.isEmpty() ? ENOENT : errno;
        *outcome = *error == ENOENT || *error == ENOTDIR ? SmallFileRead::Outcome::missing
                                                         : SmallFileRead::Outcome::unreadable;
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        *outcome = SmallFileRead::Outcome::notRegularFile;
        return -1;
    }
    // The name may have been given to a pipe since the check: the open must not wait for a writer, and
    // what was opened is checked again.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        *error = errno;
        *outcome = SmallFileRead::Outcome::unreadable;
        return -1;
    }
    struct stat opened {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        *outcome = SmallFileRead::Outcome::notRegularFile;
        return -1;
    }
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        *error = errno;
        ::close(fd);
        *outcome = SmallFileRead::Outcome::unreadable;
        return -1;
    }
    *outcome = SmallFileRead::Outcome::read;
    return fd;
}
} // namespace

bool openRegularFileForReading(QFile &file, const QString &path)
{
    SmallFileRead::Outcome outcome{};
    int error = 0;
    const int fd = openRegularFile(path, &outcome, &error);
    if (fd < 0)
        return false;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

SmallFileRead readSmallRegularFile(const QString &path, qint64 maximumBytes)
{
    SmallFileRead result;
    int error = 0;
    const int fd = openRegularFile(path, &result.outcome, &error);
    if (fd < 0) {
        result.reason = result.outcome == SmallFileRead::Outcome::notRegularFile ? QStringLiteral("it is not a regular file")
                                                                                 : errnoText(error);
        return result;
    }
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            ::close(fd);
            result.outcome = SmallFileRead::Outcome::unreadable;
            result.reason = errnoText(error);
            return result;
        }
        if (n == 0)
            break;
        if (bytes.size() + n > maximumBytes) {
            ::close(fd);
            result.outcome = SmallFileRead::Outcome::tooLarge;
            result.reason = QStringLiteral("it is larger than %1 bytes").arg(maximumBytes);
            return result;
        }
        bytes.append(buffer, qsizetype(n));
    }
    ::close(fd);
    result.bytes = std::move(bytes);
    return result;
}

} // namespace varnelle
