/*
 * Reads a whole regular file into memory up to a size limit and reports a failure as an outcome
 * with a reason. openRegularFile checks the path and hands over an open descriptor, which
 * readSmallRegularFile reads to the end and closes. The bytes are stored only after a complete
 * read, so a caller gets no partial content.
 */
#include "platform/plain/SmallFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnelle::plain {

std::string errnoString(int error)
{
    return std::strerror(error);
}

// Returns a descriptor the caller must close, or -1. An empty path, or one that runs through
// something that is no folder, counts as missing. `error` is not set for notRegularFile, so the
// caller words that reason itself.
int openRegularFile(const std::string &path, SmallFile::Outcome *outcome, int *error)
{
    struct stat status {};
    // Checked before opening, because opening some devices already does something.
    if (path.empty() || ::stat(path.c_str(), &status) != 0) {
        *error = path.empty() ? ENOENT : errno;
        *outcome = *error == ENOENT || *error == ENOTDIR ? SmallFile::Outcome::missing : SmallFile::Outcome::unreadable;
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        *outcome = SmallFile::Outcome::notRegularFile;
        return -1;
    }
    // The name may have been given to a pipe since the check: the open must not wait for a writer, and
    // what was opened is checked again.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        *error = errno;
        *outcome = SmallFile::Outcome::unreadable;
        return -1;
    }
    // fstat looks at what was opened, whatever the name points to by now.
    struct stat opened {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        *outcome = SmallFile::Outcome::notRegularFile;
        return -1;
    }
    // Non-blocking mode was wanted for the open alone; it is cleared so that later reads behave
    // normally.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        *error = errno;
        ::close(fd);
        *outcome = SmallFile::Outcome::unreadable;
        return -1;
    }
    *outcome = SmallFile::Outcome::read;
    return fd;
}

SmallFile readSmallRegularFile(const std::string &path, std::int64_t maximumBytes)
{
    SmallFile result;
    int error = 0;
    const int fd = openRegularFile(path, &result.outcome, &error);
    if (fd < 0) {
        result.reason = result.outcome == SmallFile::Outcome::notRegularFile ? "it is not a regular file"
                                                                             : errnoString(error);
        return result;
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Kept before the close, which may overwrite errno.
            error = errno;
            ::close(fd);
            result.outcome = SmallFile::Outcome::unreadable;
            result.reason = errnoString(error);
            return result;
        }
        if (n == 0)
            break;
        // Counts the bytes really read, so a file that grows meanwhile is caught too, and checks
        // before appending. With a limit of 100000, reads of 65536 and 34464 bytes pass; one byte
        // more is too large.
        if (std::int64_t(bytes.size()) + n > maximumBytes) {
            ::close(fd);
            result.outcome = SmallFile::Outcome::tooLarge;
            result.reason = "it is larger than " + std::to_string(maximumBytes) + " bytes";
            return result;
        }
        bytes.append(buffer, std::size_t(n));
    }
    ::close(fd);
    result.bytes = std::move(bytes);
    return result;
}

} // namespace varnelle::plain
