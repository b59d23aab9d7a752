#include "platform/files/Trash.h"

#include "platform/FilePath.h"
#include "platform/files/ItemPlace.h"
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
    SharedDescriptor files; // "files" and "info", opened without following a link
    SharedDescriptor info;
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
    // The home trash is the user's own, wherever a link of theirs may lead; a volume's is never a link.
    const int root = ::open(trash->root.constData(),
                            O_PATH | O_DIRECTORY | O_CLOEXEC | (trash->topdir.isEmpty() ? 0 : O_NOFOLLOW));
    if (root < 0) {
        *errorNumber = errno;
        return false;
    }
    const Descriptor rootFolder(root);
    for (const char *sub : {"files", "info"}) {
        if (::mkdirat(root, sub, 0700) != 0 && errno != EEXIST) {
            *errorNumber = errno;
            return false;
        }
        const int fd = ::openat(root, sub, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            *errorNumber = errno;
            return false;
        }
        (sub[0] == 'f' ? trash->files : trash->info) = std::make_shared<const Descriptor>(fd);
    }
    return true;
}

QByteArray trashInfoText(const QByteArray &recordedPath)
{
    return "[Trash Info]\nPath=" + recordedPath.toPercentEncoding("/")
           + "\nDeletionDate=" + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1()
           + '\n';
}

// The record, written in full and on disk before it gets its name (O_TMPFILE), so that a name in "info"
// always holds a whole record; -1 where the file system makes no nameless files.
int nameless(int folder, const QByteArray &bytes);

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

int nameless(int folder, const QByteArray &bytes)
{
    const int fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (!writeAllToTrashInfo(fd, bytes) || ::fsync(fd) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Gives the record its name in "info": the nameless one is linked, else a new file is written there.
// False with errno (EEXIST: the name is taken).
bool nameRecord(int infoFolder, int prepared, const QByteArray &name, const QByteArray &bytes)
{
    if (prepared >= 0) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(prepared);
        return ::linkat(AT_FDCWD, self.constData(), infoFolder, name.constData(), AT_SYMLINK_FOLLOW) == 0;
    }
    const int fd = ::openat(infoFolder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = writeAllToTrashInfo(fd, bytes) && ::fsync(fd) == 0;
    const int writeError = errno;
    ::close(fd);
    if (!written) {
        ::unlinkat(infoFolder, name.constData(), 0);
        errno = writeError;
    }
    return written;
}

} // namespace

TrashResult moveToTrash(const QString &path)
{
    TrashResult result;
    const QByteArray native = nativePath(absoluteCleanPath(path));
    // The item is moved from its folder's descriptor (a run's folder, reached without following links),
    // by its name there: a folder on the way replaced by a link since is never followed.
    const ItemPlace place = native == "/" ? ItemPlace{} : placeOfNative(native);
    // Whatever is held open for the run under this name is in the trash after this.
    HeldItem::releaseNative(native);
    struct stat item {};
    if (!place.reached() || ::fstatat(place.folderFd(), place.name.constData(), &item, AT_SYMLINK_NOFOLLOW) != 0) {
        const int error = !place.reached() ? (place.folderReplaced ? ELOOP : place.error) : errno;
        result.outcome = error == ENOENT || error == ENOTDIR ? TrashResult::Outcome::missing : TrashResult::Outcome::failed;
        result.errorNumber = native.isEmpty() || native == "/" ? ENOENT : error;
        return result;
    }
    const QByteArray folder = trashParentOf(native);
    const QByteArray &name = place.name; // what renameat2 takes with the folder's descriptor
    const QByteArray itemName = native.mid(native.lastIndexOf('/') + 1);

    TrashFolder trash;
    if (!trashFolderFor(folder, item.st_dev, &trash, &result.errorNumber)) {
        result.outcome = TrashResult::Outcome::noTrash;
        return result;
    }
    QByteArray recorded = native;
    if (!trash.topdir.isEmpty())
        recorded = trash.topdir == "/" ? native.mid(1) : native.mid(trash.topdir.size() + 1);
    const QByteArray info = trashInfoText(recorded);
    const int prepared = nameless(trash.info->fd(), info);
    const Descriptor preparedRecord(prepared);

    // The item goes first, under a name "files" does not hold yet, and its record follows: a record is
    // never without its item, whenever the program is ended. A record name that is taken (a stale record
    // of another program) sends the item on to the next name. The name leaves room for ".trashinfo"
    // within the file system's name limit.
    const QByteArray base = itemName.size() > 200 ? itemName.left(200) : itemName;
    QByteArray placed; // the item's name in "files" once it is there
    for (int attempt = 1; attempt < 10000; ++attempt) {
        const QByteArray trashName = attempt == 1 ? base : base + '.' + QByteArray::number(attempt);
        const bool moved =
            placed.isEmpty()
                ? ::renameat2(place.folderFd(), name.constData(), trash.files->fd(), trashName.constData(),
                              RENAME_NOREPLACE) == 0
                : ::renameat2(trash.files->fd(), placed.constData(), trash.files->fd(), trashName.constData(),
                              RENAME_NOREPLACE) == 0;
        if (!moved) {
            const int renameError = errno;
            if (renameError == EEXIST)
                continue;
            if (!placed.isEmpty()) {
                // Left where it is in the trash, without a record: said so, never lost.
                result.errorNumber = renameError;
                result.outcome = TrashResult::Outcome::failed;
                result.trashedPath = pathFromNative(trashJoin(trashJoin(trash.root, "files"), placed));
                return result;
            }
            result.errorNumber = renameError;
            struct stat still {};
            result.outcome = ::fstatat(place.folderFd(), name.constData(), &still, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT
                                 ? TrashResult::Outcome::missing
                                 : TrashResult::Outcome::failed;
            return result;
        }
        placed = trashName;
        if (nameRecord(trash.info->fd(), prepared, trashName + ".trashinfo", info)) {
            result.outcome = TrashResult::Outcome::moved;
            result.trashedPath = pathFromNative(trashJoin(trashJoin(trash.root, "files"), trashName));
            result.infoPath = pathFromNative(trashJoin(trashJoin(trash.root, "info"), trashName + ".trashinfo"));
            return result;
        }
        if (errno == EEXIST)
            continue;
        // No record can be written: the item goes back where it was.
        result.errorNumber = errno;
        result.outcome = TrashResult::Outcome::noTrash;
        if (::renameat2(trash.files->fd(), placed.constData(), place.folderFd(), name.constData(), RENAME_NOREPLACE) != 0)
            result.trashedPath = pathFromNative(trashJoin(trashJoin(trash.root, "files"), placed));
        return result;
    }
    result.errorNumber = EEXIST;
    return result;
}

} // namespace varnelle
