/*
 * Keeps a regular file open so that its content can be put back under a name later. A file is
 * accepted only if its device and inode are the expected ones; a copy is then written into the
 * folder of the place and, on request, renamed over the item there. Copies share one temporary
 * name per process, so each holds a process-wide lock for its whole life and removes its file at
 * the end unless that file has taken the item's place.
 */
#include "platform/files/KeptFile.h"

#include "platform/Errors.h"
#include "platform/FilePath.h"
#include "platform/process/RewriteHandshake.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace varnelle {

namespace {

// Copies everything `from` holds into `to`, both at their start; false with errno set.
bool copyContent(int from, int to)
{
    loff_t offset = 0;
    for (;;) {
        // The explicit offset leaves the position of `from` alone, while `to` advances by its own
        // position.
        const ssize_t copied = ::copy_file_range(from, &offset, to, nullptr, 1 << 30, 0);
        if (copied == 0)
            return true;
        if (copied > 0)
            continue;
        if (errno == EINTR)
            continue;
        // Falling back is allowed only before the first byte is copied; a later error is a real
        // failure.
        if (offset == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
            break; // copied by hand below
        return false;
    }
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::pread(from, buffer.data(), size_t(buffer.size()), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0;
        // A write may take fewer bytes than asked, so the rest is sent until the block is done.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer.constData() + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                return false;
            done += put;
        }
        offset += got;
    }
}

// The copies of one process share one temporary name; one copy is made at a time.
std::mutex &copyMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

KeptFile::~KeptFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool KeptFile::keep(const ItemPlace &place, std::uint64_t device, std::uint64_t inode, QString *problem)
{
    const int fd = ::openat(place.folderFd(), place.name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *problem = errnoText(errno);
        return false;
    }
    struct stat status {};
    // The check is made on the open descriptor, so a rename after it cannot change which file is
    // kept.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || std::uint64_t(status.st_dev) != device
        || std::uint64_t(status.st_ino) != inode) {
        ::close(fd);
        *problem = QStringLiteral("it was replaced while it was read");
        return false;
    }
    // The earlier file is closed only now, so a failed call leaves it kept.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
    return true;
}

KeptFile::CopyBeside::CopyBeside(const KeptFile &kept, const ItemPlace &place) : m_place(place)
{
    // Held until the destructor, also when making the copy fails. A thread must end one copy
    // before making another.
    copyMutex().lock();
    if (kept.m_fd < 0)
        m_problem = QStringLiteral("nothing was kept of it");
    else if (!make(kept.m_fd) && m_named)
        ::unlinkat(m_place.folderFd(), m_name.constData(), 0);
    // Whatever was named has been removed above, so the destructor must not unlink it again.
    if (!m_problem.isEmpty())
        m_named = false;
}

KeptFile::CopyBeside::~CopyBeside()
{
    if (m_named)
        ::unlinkat(m_place.folderFd(), m_name.constData(), 0);
    copyMutex().unlock();
}

bool KeptFile::CopyBeside::make(int from)
{
    const int folder = m_place.folderFd();
    m_name = ".varnelle-" + QByteArray::number(qint64(::getpid())) + ".tmp";
    const QByteArray folderPath = m_place.folder ? m_place.folder->selfPath() : QByteArray(".");
    // A program ended while the copy is named leaves it to be removed at the next start of the writers.
    RewriteHandshake::noteFolderOf(folderPath + '/' + m_name);
    // An unnamed file vanishes with its descriptor, so a half-written copy is not left behind.
    // Where that is refused, the file is created under its name at once.
    int copy = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (copy < 0) {
        copy = ::openat(folder, m_name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        m_named = copy >= 0;
    }
    if (copy < 0) {
        m_problem = QStringLiteral("no copy could be made beside it: %1").arg(errnoText(errno));
        return false;
    }
    // The content is synced before the copy can replace anything, so the name does not come to
    // stand for data not yet written out.
    if (!copyContent(from, copy) || ::fsync(copy) != 0) {
        m_problem = QStringLiteral("its copy could not be written: %1").arg(errnoText(errno));
        ::close(copy);
        return false;
    }
    if (!m_named) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(copy);
        // Gives the unnamed file its name through its descriptor link, which has to be followed.
        // An existing file of that name makes this fail.
        if (::linkat(AT_FDCWD, self.constData(), folder, m_name.constData(), AT_SYMLINK_FOLLOW) != 0) {
            m_problem = QStringLiteral("its copy could not be named: %1").arg(errnoText(errno));
            ::close(copy);
            return false;
        }
        m_named = true;
    }
    ::close(copy);
    m_path = pathFromNative(folderPath + '/' + m_name);
    return true;
}

bool KeptFile::CopyBeside::takePlace()
{
    if (!m_named)
        return false;
    const int folder = m_place.folderFd();
    struct stat now {};
    // Only a regular file is replaced; a link, a folder or a missing item stops it.
    if (::fstatat(folder, m_place.name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(now.st_mode)) {
        m_problem = QStringLiteral("it was removed or replaced meanwhile");
        return false;
    }
    // Both names are in one folder, so the rename swaps the item in a single step, with no moment
    // when the name is missing.
    if (::renameat(folder, m_name.constData(), folder, m_place.name.constData()) != 0) {
        m_problem = QStringLiteral("its copy could not take its place: %1").arg(errnoText(errno));
        return false;
    }
    // The temporary name no longer exists: the destructor has nothing to remove, and a second call
    // returns false.
    m_named = false;
    return true;
}

} // namespace varnelle
