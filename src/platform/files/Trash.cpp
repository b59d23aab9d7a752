#include "platform/files/Trash.h"

#include "platform/FilePath.h"
#include "platform/files/PathChecks.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnelle {

namespace {

QByteArray trashParentOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QByteArray trashJoin(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// The device of the path, or of its nearest ancestor that exists (the home trash may not exist yet).
dev_t trashDeviceOfNearestExisting(QByteArray path)
{
    for (;;) {
        struct stat info {};
        if (::stat(path.constData(), &info) == 0)
            return info.st_dev;
        if (path == "/")
            return 0;
        path = trashParentOf(path);
    }
}

// The top of the mount the folder lies on: the last ancestor on the same device.
QByteArray trashMountTopOf(QByteArray folder, dev_t device)
{
    while (folder != "/") {
        const QByteArray parent = trashParentOf(folder);
        struct stat info {};
        if (::lstat(parent.constData(), &info) != 0 || info.st_dev != device)
            break;
        folder = parent;
    }
    return folder;
}

// A folder of the trash that only this user may use: made with mode 0700 when missing; an existing one
// must be a real folder (not a link to one) owned by this user.
bool ensurePrivateTrashFolder(const QByteArray &path, int *errorNumber)
{
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        *errorNumber = errno;
        return false;
    }
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) {
        *errorNumber = errno;
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        *errorNumber = EACCES;
        return false;
    }
    return true;
}

bool makeTrashFolders(QByteArray path, int *errorNumber)
{
    // mkdir -p with mode 0700 for what is made here.
    QList<QByteArray> missing;
    struct stat info {};
    while (path != "/" && ::stat(path.constData(), &info) != 0) {
        missing.prepend(path);
        path = trashParentOf(path);
    }
    for (const QByteArray &folder : missing)
        if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) {
            *errorNumber = errno;
            return false;
        }
    return true;
}

QByteArray homeTrashPath()
{
    QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    if (dataHome.isEmpty() || !dataHome.startsWith('/'))
        dataHome = nativePath(QDir::homePath()) + "/.local/share";
    return trashJoin(dataHome, "Trash");
}

struct TrashFolder {
    QByteArray root;   // holds "files" and "info"
    QByteArray topdir; // empty for the home trash: its records hold absolute paths
};

// The trash for an item on `device` whose folder is `folder`; false with errno when there is none.
bool trashFolderFor(const QByteArray &folder, dev_t device, TrashFolder *trash, int *errorNumber)
{
    const QByteArray home = homeTrashPath();
    if (trashDeviceOfNearestExisting(home) == device) {
        if (!makeTrashFolders(home, errorNumber))
            return false;
        trash->root = home;
    } else {
        const QByteArray topdir = trashMountTopOf(folder, device);
        const QByteArray uid = QByteArray::number(qulonglong(::getuid()));
        const QByteArray shared = trashJoin(topdir, ".Trash");
        struct stat info {};
        // An administrator's shared trash counts only as a real, sticky folder; anything else there
        // (a link planted by another user) is passed over for the per-user one.
        if (::lstat(shared.constData(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX)
            && ensurePrivateTrashFolder(trashJoin(shared, uid), errorNumber)) {
            trash->root = trashJoin(shared, uid);
        } else {
            trash->root = trashJoin(topdir, ".Trash-" + uid);
            if (!ensurePrivateTrashFolder(trash->root, errorNumber))
                return false;
        }
        trash->topdir = topdir;
    }
    for (const char *sub : {"files", "info"}) {
        const QByteArray path = trashJoin(trash->root, sub);
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
            *errorNumber = errno;
            return false;
        }
    }
    return true;
}

QByteArray trashInfoText(const QByteArray &recordedPath)
{
    return "[Trash Info]\nPath=" + recordedPath.toPercentEncoding("/")
           + "\nDeletionDate=" + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1()
           + '\n';
}

bool writeAllToTrashInfo(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

TrashResult moveToTrash(const QString &path)
{
    TrashResult result;
    const QByteArray native = nativePath(absoluteCleanPath(path));
    struct stat item {};
    if (native.isEmpty() || native == "/" || ::lstat(native.constData(), &item) != 0) {
        result.outcome = errno == ENOENT || errno == ENOTDIR ? TrashResult::Outcome::missing : TrashResult::Outcome::failed;
        result.errorNumber = errno;
        return result;
    }
    const QByteArray folder = trashParentOf(native);
    const QByteArray name = native.mid(native.lastIndexOf('/') + 1);

    TrashFolder trash;
    if (!trashFolderFor(folder, item.st_dev, &trash, &result.errorNumber)) {
        result.outcome = TrashResult::Outcome::noTrash;
        return result;
    }
    QByteArray recorded = native;
    if (!trash.topdir.isEmpty())
        recorded = trash.topdir == "/" ? native.mid(1) : native.mid(trash.topdir.size() + 1);
    const QByteArray info = trashInfoText(recorded);

    // A name in the trash is reserved by creating its record exclusively; an item already under that
    // name in "files" (a record lost elsewhere) makes the next candidate be tried. The record leaves
    // room for its ".trashinfo" within the file system's name limit.
    const QByteArray base = name.size() > 200 ? name.left(200) : name;
    for (int attempt = 1; attempt < 10000; ++attempt) {
        const QByteArray trashName = attempt == 1 ? base : base + '.' + QByteArray::number(attempt);
        const QByteArray infoPath = trashJoin(trashJoin(trash.root, "info"), trashName + ".trashinfo");
        const QByteArray filesPath = trashJoin(trashJoin(trash.root, "files"), trashName);
        const int fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            result.outcome = TrashResult::Outcome::noTrash;
            result.errorNumber = errno;
            return result;
        }
        const bool written = writeAllToTrashInfo(fd, info) && ::fsync(fd) == 0;
        const int writeError = errno;
        ::close(fd);
        if (!written) {
            ::unlink(infoPath.constData());
            result.errorNumber = writeError;
            result.outcome = TrashResult::Outcome::noTrash;
            return result;
        }
        if (::renameat2(AT_FDCWD, native.constData(), AT_FDCWD, filesPath.constData(), RENAME_NOREPLACE) == 0) {
            result.outcome = TrashResult::Outcome::moved;
            result.trashedPath = pathFromNative(filesPath);
            result.infoPath = pathFromNative(infoPath);
            return result;
        }
        const int renameError = errno;
        ::unlink(infoPath.constData());
        if (renameError == EEXIST)
            continue;
        result.errorNumber = renameError;
        struct stat still {};
        result.outcome = ::lstat(native.constData(), &still) != 0 && errno == ENOENT ? TrashResult::Outcome::missing
                                                                                     : TrashResult::Outcome::failed;
        return result;
    }
    result.errorNumber = EEXIST;
    return result;
}

} // namespace varnelle
