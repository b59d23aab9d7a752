#include "metadata/writers/WholeChange.h"

#include "metadata/writers/EmbeddedRewrite.h"
#include "platform/Errors.h"
#include "platform/FilePath.h"
#include "platform/Log.h"
#include "platform/process/RewriteHandshake.h"

#include <QDir>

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
        const ssize_t copied = ::copy_file_range(from, &offset, to, nullptr, 1 << 30, 0);
        if (copied == 0)
            return true;
        if (copied > 0)
            continue;
        if (errno == EINTR)
            continue;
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

WholeChange::WholeChange(const QString &givenPath)
    : m_path(QDir::isAbsolutePath(givenPath) ? givenPath : QDir::current().absoluteFilePath(givenPath)),
      m_place(placeOf(m_path, true))
{
    if (!m_place.folder) {
        m_problem = unreachableReason(m_place.error, m_place.folderReplaced);
        return;
    }
    m_attributes = FileAttributes::read(m_path, &m_problem);
    if (!m_attributes)
        return;
    if (m_attributes->fileType != FileKind::regular) {
        m_problem = QStringLiteral("it is not a regular file");
        return;
    }
    m_snapshot = AttributeSnapshot::take(m_path, &m_problem);
    if (!m_snapshot)
        return;
    const int fd = ::openat(m_place.folderFd(), m_place.name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        m_problem = errnoText(errno);
        return;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || std::uint64_t(status.st_dev) != m_attributes->device
        || std::uint64_t(status.st_ino) != m_attributes->inode) {
        ::close(fd);
        m_problem = QStringLiteral("it was replaced while it was read");
        return;
    }
    m_fd = fd;
}

WholeChange::~WholeChange()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool WholeChange::undo()
{
    if (!m_written)
        return true;
    if (m_fd < 0 || !putBack()) {
        systemLog(QStringLiteral("%1 was left partly changed: it could not be put back as it was: %2")
                      .arg(m_path, m_problem));
        return false;
    }
    m_written = false;
    return true;
}

bool WholeChange::putBack()
{
    std::lock_guard lock(copyMutex());
    const int folder = m_place.folderFd();
    const QByteArray name = ".varnelle-" + QByteArray::number(qint64(::getpid())) + ".tmp";
    const QByteArray copyFolder = m_place.folder->selfPath();

    // The copy is nameless until complete and on disk where the file system allows it; a program ended
    // while it is named leaves it to be removed at the next start of the writers.
    RewriteHandshake::noteFolderOf(copyFolder + '/' + name);
    bool named = false;
    int copy = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (copy < 0) {
        copy = ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        named = copy >= 0;
    }
    if (copy < 0) {
        m_problem = QStringLiteral("no copy could be made beside it: %1").arg(errnoText(errno));
        return false;
    }
    auto fail = [&](const QString &problem) {
        m_problem = problem;
        ::close(copy);
        if (named)
            ::unlinkat(folder, name.constData(), 0);
        return false;
    };
    if (!copyContent(m_fd, copy) || ::fsync(copy) != 0)
        return fail(QStringLiteral("its copy could not be written: %1").arg(errnoText(errno)));
    if (!named) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(copy);
        if (::linkat(AT_FDCWD, self.constData(), folder, name.constData(), AT_SYMLINK_FOLLOW) != 0)
            return fail(QStringLiteral("its copy could not be named: %1").arg(errnoText(errno)));
        named = true;
    }
    ::close(copy);
    copy = -1;
    const QString copyPath = pathFromNative(copyFolder + '/' + name);
    const QStringList lost = EmbeddedRewrite::giveBack(*m_snapshot, *m_attributes, copyPath, m_path);
    if (!lost.isEmpty()) {
        ::unlinkat(folder, name.constData(), 0);
        m_problem = QStringLiteral("its copy could not be given back: %1").arg(lost.join(QStringLiteral("; ")));
        return false;
    }
    // Only a regular file under the name is replaced: an item removed meanwhile is not made again.
    struct stat now {};
    if (::fstatat(folder, m_place.name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(now.st_mode)) {
        ::unlinkat(folder, name.constData(), 0);
        m_problem = QStringLiteral("it was removed or replaced meanwhile");
        return false;
    }
    if (::renameat(folder, name.constData(), folder, m_place.name.constData()) != 0) {
        const int error = errno;
        ::unlinkat(folder, name.constData(), 0);
        m_problem = QStringLiteral("its copy could not take its place: %1").arg(errnoText(error));
        return false;
    }
    HeldItem::release(m_path);
    // The rename keeps what the copy was given; whatever differs from the snapshot is put back.
    const std::optional<AttributeSnapshot> after = AttributeSnapshot::take(m_path);
    if (!after || *after != *m_snapshot) {
        const QStringList left = m_snapshot->restore(m_path);
        if (!left.isEmpty()) {
            m_problem = QStringLiteral("its attributes could not be put back: %1").arg(left.join(QStringLiteral("; ")));
            return false;
        }
    }
    return true;
}

} // namespace varnelle
