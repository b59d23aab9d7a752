#include "platform/files/PathChecks.h"

#include "platform/FilePath.h"
#include "platform/files/FileAttributes.h"
#include "platform/files/ItemPlace.h"

#include <QByteArray>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnelle {

namespace {

// The current folder with every byte of its names; "" when it cannot be had (removed, or no permission
// on a folder above it).
QString currentFolder()
{
    QByteArray buffer(4096, '\0');
    for (;;) {
        if (::getcwd(buffer.data(), size_t(buffer.size())))
            return pathFromNative(QByteArrayView(buffer.constData()));
        if (errno != ERANGE || buffer.size() > (1 << 20))
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

bool isCleanAbsolutePath(QStringView path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    if (path.size() == 1)
        return true;
    // Each component runs from just after a "/" to the next "/" or the end.
    qsizetype start = 1;
    for (;;) {
        qsizetype end = path.indexOf(QLatin1Char('/'), start);
        if (end < 0)
            end = path.size();
        const QStringView component = path.sliced(start, end - start);
        if (component.isEmpty() || component == QLatin1String(".") || component == QLatin1String(".."))
            return false;
        if (end == path.size())
            return true;
        start = end + 1;
    }
}

QString absoluteCleanPath(const QString &path)
{
    if (path.isEmpty())
        return path;
    // Most paths come clean (a drop, the list's own entries): they are kept as they are, without a copy.
    if (isCleanAbsolutePath(path))
        return path;
    QString absolute = path;
    if (!path.startsWith(QLatin1Char('/'))) {
        const QString base = currentFolder();
        if (!base.isEmpty())
            absolute = base + QLatin1Char('/') + path;
    }
    const bool isAbsolute = absolute.startsWith(QLatin1Char('/'));
    QStringList kept;
    for (const QString &component : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (component == QLatin1String("."))
            continue;
        if (component == QLatin1String("..")) {
            // Without a current folder the path stays relative, and a ".." with nothing before it is kept.
            if (!kept.isEmpty() && kept.last() != QLatin1String(".."))
                kept.removeLast();
            else if (!isAbsolute)
                kept.append(component);
            continue;
        }
        kept.append(component);
    }
    if (isAbsolute)
        return QLatin1Char('/') + kept.join(QLatin1Char('/'));
    return kept.isEmpty() ? QStringLiteral(".") : kept.join(QLatin1Char('/'));
}

struct FolderKinds::Folder {
    explicit Folder(int fd) : descriptor(fd) {}
    Descriptor descriptor;
    // The kind of each name its listing gave: a folder or not; a link, or a name the listing gave no kind
    // for, is not here. Empty when the folder was not listed.
    QHash<QByteArray, bool> listed;
};

FolderKinds::FolderKinds(const QStringList &batch)
{
    for (const QString &path : batch) {
        if (!isCleanAbsolutePath(path) || path.size() == 1)
            continue;
        ++m_expected[path.left(path.lastIndexOf(QLatin1Char('/')))];
    }
}

FolderKinds::~FolderKinds() = default;

namespace {

// The kind of each name in the folder (`fd`) as its listing gives it, up to `most` names: what a lookup
// of the name would find, without following a link (a link is left out, to be looked up).
QHash<QByteArray, bool> listedKinds(int fd, qsizetype most)
{
    QHash<QByteArray, bool> kinds;
    // Opened by "." from the folder itself, so that it is the very folder the names are looked up in;
    // this needs the right to look up names in it, as the lookups do.
    const int listing = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *folder = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!folder) {
        if (listing >= 0)
            ::close(listing);
        return kinds;
    }
    kinds.reserve(most);
    for (qsizetype read = 0; read < most; ++read) {
        const dirent *entry = ::readdir(folder);
        if (!entry)
            break;
        if (entry->d_type == DT_DIR)
            kinds.insert(QByteArray(entry->d_name), true);
        else if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
            kinds.insert(QByteArray(entry->d_name), false);
    }
    ::closedir(folder);
    return kinds;
}

} // namespace

const FolderKinds::Folder *FolderKinds::folder(const QByteArray &path, QStringView text)
{
    if (m_last && path == m_lastPath)
        return m_last;
    auto found = m_folders.constFind(path);
    if (found == m_folders.constEnd()) {
        // A few hundred folders at most stay open; a batch spread wider opens them again.
        if (m_folders.size() >= 256)
            m_folders.clear();
        std::shared_ptr<Folder> opened;
        const int fd = ::openat(AT_FDCWD, path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            opened = std::make_shared<Folder>(fd);
            // A folder holding many of the batch's paths is listed, never much more of it than the batch
            // asks about: a huge folder with a few of them is not read through.
            const int expected = m_expected.value(text.toString());
            if (expected >= listedFrom)
                opened->listed = listedKinds(fd, qsizetype(expected) * 4 + 1024);
        }
        found = m_folders.insert(path, opened);
    }
    m_lastPath = path;
    m_last = found->get();
    return m_last;
}

bool FolderKinds::isDirectory(const QString &path)
{
    // A run's items are reached through the run's own folders, and a path that is not clean names its
    // item only once resolved: both are asked as they always are.
    if (RunPlacesScope::current() || !isCleanAbsolutePath(path) || path.size() == 1)
        return FileAttributes::isDirectory(path);
    const QByteArray native = nativePath(path);
    // A whole path too long for one call fails as a whole, even where its folder could be opened.
    if (native.size() >= PATH_MAX)
        return FileAttributes::isDirectory(path);
    const qsizetype slash = native.lastIndexOf('/');
    const Folder *const opened = folder(slash == 0 ? QByteArray("/") : native.left(slash),
                                        QStringView(path).left(path.lastIndexOf(QLatin1Char('/'))));
    if (!opened)
        return FileAttributes::isDirectory(path);
    const char *const name = native.constData() + slash + 1;
    if (!opened->listed.isEmpty()) {
        const auto listed = opened->listed.constFind(QByteArray(name));
        if (listed != opened->listed.constEnd())
            return *listed;
    }
    struct stat status {};
    return ::fstatat(opened->descriptor.fd(), name, &status, 0) == 0 && S_ISDIR(status.st_mode);
}

bool isWritablePath(const QString &path)
{
    if (path.isEmpty())
        return false;
    return ::faccessat(AT_FDCWD, nativePath(path).constData(), W_OK, AT_EACCESS) == 0;
}

static_assert(accessKind::exists == F_OK && accessKind::read == R_OK && accessKind::write == W_OK
              && accessKind::execute == X_OK);

bool isPathAccessible(const QString &path, int kinds)
{
    return !path.isEmpty() && ::access(nativePath(path).constData(), kinds) == 0;
}

bool itemExists(const QString &path)
{
    const QByteArray name = nativePath(path);
    struct stat status {};
    return !name.isEmpty() && ::stat(name.constData(), &status) == 0;
}

bool itemIsGone(const QString &path)
{
    if (path.isEmpty())
        return false;
    // Looked at where the item is reached (see ItemPlace.h): a folder on the way that is gone makes it gone.
    const ItemPlace place = placeOf(path);
    struct stat status {};
    if (!place.reached())
        return !place.folderReplaced && (place.error == ENOENT || place.error == ENOTDIR);
    if (::fstatat(place.folderFd(), place.name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0)
        return false;
    return errno == ENOENT || errno == ENOTDIR;
}

bool isRegularFile(const QString &path)
{
    const QByteArray name = nativePath(path);
    struct stat status {};
    return !name.isEmpty() && ::stat(name.constData(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace varnelle
