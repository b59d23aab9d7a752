/*
 * Gives Qt callers the plain layer's regular-file reading: paths go in as native bytes, and
 * descriptors, content and reasons come back as Qt types.
 */
#include "platform/files/ReadableFile.h"

#include "platform/Errors.h"
#include "platform/FilePath.h"
#include "platform/plain/SmallFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnelle {

namespace {
SmallFileRead::Outcome outcomeOf(plain::SmallFile::Outcome outcome)
{
    // Converts by number, so both enums must list the same outcomes in the same order.
    return SmallFileRead::Outcome(int(outcome));
}
} // namespace

bool openRegularFileForReading(QFile &file, const QString &path)
{
    plain::SmallFile::Outcome outcome{};
    int error = 0;
    const int fd = plain::openRegularFile(nativePath(path).toStdString(), &outcome, &error);
    if (fd < 0)
        return false;
    // With AutoCloseHandle the QFile owns the descriptor once open succeeds; after a failure it is
    // still ours to close.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

SmallFileRead readSmallRegularFile(const QString &path, qint64 maximumBytes)
{
    plain::SmallFile read = plain::readSmallRegularFile(nativePath(path).toStdString(), maximumBytes);
    SmallFileRead result;
    result.outcome = outcomeOf(read.outcome);
    result.bytes = QByteArray::fromStdString(read.bytes);
    result.reason = QString::fromLocal8Bit(read.reason);
    return result;
}

} // namespace varnelle
