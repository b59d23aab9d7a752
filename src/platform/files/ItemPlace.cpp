/*
 * Turns a path into an open folder descriptor plus a name, so that later `*at` calls do not depend
 * on the path being walked again. A path is first offered to the run installed on the calling
 * thread; under one of its roots the folders are opened one component at a time and cached, and
 * elsewhere the path is used directly or its folder is opened as named. Opened items build on such
 * a place, and a per-thread chain of held items lets nested callers share one descriptor. Scopes
 * and held items must end on the thread that made them, newest first, because each puts back the
 * thread-local value it found.
 */
#include "platform/files/ItemPlace.h"

#include "platform/Errors.h"
#include "platform/FilePath.h"

#include <QList>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnelle {

namespace {

thread_local std::shared_ptr<const RunPlaces> currentPlaces;

// Folders kept open per run before the oldest are let go (each item holds its own folder meanwhile).
constexpr size_t keptFolders = 512;

QByteArray withoutTrailingSlashes(QByteArray path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

SharedDescriptor openPlaceFolder(int at, const QByteArray &name, bool follow, int *error)
{
    // O_PATH asks for no read permission on the folder itself. Without `follow`, a link in the
    // folder's place makes the call fail instead of leading elsewhere.
    const int fd = ::openat(at, name.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        *error = errno;
        return nullptr;
    }
    return std::make_shared<const Descriptor>(fd);
}

// The folder part and the name of a path without trailing slashes; "/" is "." in "/".
std::pair<QByteArray, QByteArray> splitPath(const QByteArray &path)
{
    if (path == "/")
        return {QByteArray("/"), QByteArray(".")};
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return {QByteArray("."), path};
    // "/a/b" gives "/a" and "b"; "/a" gives "/" and "a", since an empty folder part could not be
    // opened.
    return {slash == 0 ? QByteArray("/") : path.left(slash), path.mid(slash + 1)};
}

} // namespace

Descriptor::~Descriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QByteArray Descriptor::selfPath() const
{
    return "/proc/self/fd/" + QByteArray::number(m_fd);
}

QByteArray Descriptor::processPath() const
{
    return "/proc/" + QByteArray::number(qint64(::getpid())) + "/fd/" + QByteArray::number(m_fd);
}

int ItemPlace::folderFd() const
{
    // An unreached place yields -1, so an `*at` call with a relative name fails rather than
    // falling back to the working directory.
    return folder ? folder->fd() : direct ? AT_FDCWD : -1;
}

RunPlaces::RunPlaces(std::vector<QString> roots)
{
    m_roots.reserve(qsizetype(roots.size()));
    for (const QString &root : roots) {
        const QByteArray native = withoutTrailingSlashes(nativePath(root));
        // Lookups climb from absolute paths by exact bytes, so roots are stored without trailing
        // slashes and a relative one is left out.
        if (native.startsWith('/'))
            m_roots.insert(native);
    }
}

const QByteArray *RunPlaces::rootOf(const QByteArray &path) const
{
    QByteArray candidate = path;
    for (;;) {
        // The pointer leads into `m_roots`, which is filled only in the constructor and so stays
        // valid as long as the run's places.
        if (const auto found = m_roots.constFind(candidate); found != m_roots.cend())
            return &*found;
        const qsizetype slash = candidate.lastIndexOf('/');
        if (slash < 0 || candidate == "/")
            return nullptr;
        // "/a/b" is tried as "/a/b", then "/a", then "/". Keeping one character when the slash is
        // at 0 lets "/" itself be looked up before the climb ends.
        candidate.truncate(slash == 0 ? 1 : slash);
    }
}

RunPlaces::~RunPlaces() = default;

// Recurses up to the root, then opens downwards, each folder relative to the one above. The caller
// must hold `m_mutex`, which is not recursive and guards the cache, and `path` must be `root` or
// lie below it.
SharedDescriptor RunPlaces::folder(const QByteArray &path, const QByteArray &root, int *error, bool *replaced) const
{
    // A path holds no NUL byte, so the pair cannot be confused with another. The root is part of
    // the key because a folder is reached differently from another root.
    const QByteArray key = root + '\0' + path;
    if (const auto found = m_folders.find(key); found != m_folders.end())
        return found->second;
    SharedDescriptor opened;
    if (path == root) {
        // The item the user chose is opened as named, as its scan did.
        opened = openPlaceFolder(AT_FDCWD, root, true, error);
    } else {
        const auto [parent, name] = splitPath(path);
        // ".." would climb out of the root and defeat the walk by components, so neither special
        // name is accepted.
        if (name == "." || name == "..") {
            *error = EINVAL;
            return nullptr;
        }
        const SharedDescriptor above = folder(parent, root, error, replaced);
        if (!above)
            return nullptr;
        opened = openPlaceFolder(above->fd(), name, false, error);
        if (!opened) {
            // Not a real folder any more: a link (never followed) or another item stands in its place.
            *replaced = *error == ELOOP || *error == ENOTDIR;
            return nullptr;
        }
    }
    if (!opened)
        return nullptr;
    // The whole cache is emptied at the bound. Folders still in use stay open through their shared
    // pointers, and the others are opened again when next needed.
    if (m_folders.size() >= keptFolders)
        m_folders.clear();
    // Only successes are cached, so a folder that could not be opened is tried again on the next
    // call.
    m_folders.emplace(key, opened);
    return opened;
}

ItemPlace RunPlaces::place(const QByteArray &path, bool *anchored) const
{
    ItemPlace place;
    *anchored = false;
    if (const QByteArray *deepest = rootOf(path)) {
        const QByteArray &root = *deepest;
        const bool isRoot = path == root;
        *anchored = true;
        const auto [folderPath, name] = splitPath(path);
        place.name = name;
        std::lock_guard lock(m_mutex);
        // With the root "/d/x", the path "/d/x" becomes "x" in "/d", while "/d/x/f" becomes "f" in
        // "/d/x", opened through the root.
        if (isRoot) {
            // The dropped item itself: its folder as named, the item by its name there.
            const QByteArray key = QByteArray(1, '\0') + folderPath;
            auto found = m_folders.find(key);
            if (found == m_folders.end()) {
                const SharedDescriptor opened = openPlaceFolder(AT_FDCWD, folderPath, true, &place.error);
                if (!opened)
                    return place;
                found = m_folders.emplace(key, opened).first;
            }
            place.folder = found->second;
            place.mayFollow = true;
            return place;
        }
        place.mayFollow = false;
        place.folder = folder(folderPath, root, &place.error, &place.folderReplaced);
        return place;
    }
    return place;
}

// Scopes nest: the previous places wait in `m_outer`. Null places switch the run off for this
// thread until the scope ends.
RunPlacesScope::RunPlacesScope(std::shared_ptr<const RunPlaces> places) : m_outer(std::move(currentPlaces))
{
    currentPlaces = std::move(places);
}

RunPlacesScope::~RunPlacesScope()
{
    currentPlaces = std::move(m_outer);
}

std::shared_ptr<const RunPlaces> RunPlacesScope::current()
{
    return currentPlaces;
}

ItemPlace placeOf(const QString &path, bool openFolder)
{
    return placeOfNative(nativePath(path), openFolder);
}

ItemPlace placeOfNative(QByteArray path, bool openFolder)
{
    ItemPlace place;
    path = withoutTrailingSlashes(path);
    if (path.isEmpty()) {
        place.error = ENOENT;
        return place;
    }
    if (const std::shared_ptr<const RunPlaces> places = currentPlaces) {
        bool anchored = false;
        // An anchored place is returned even when it failed. Going on to the direct path would
        // follow the very links the run refuses.
        place = places->place(path, &anchored);
        if (anchored)
            return place;
    }
    if (!openFolder) {
        // Nothing is opened or checked here; a missing item shows only in the call that uses the
        // place.
        place.direct = true;
        place.name = path;
        return place;
    }
    const auto [folderPath, name] = splitPath(path);
    place.name = name;
    place.folder = openPlaceFolder(AT_FDCWD, folderPath, true, &place.error);
    return place;
}

// Strips the part below the dropped item: "/d/x/s/f" with name "f" and relative folder "s" loses
// "/s/f" and gives "/d/x". When nothing would remain, as for "/f" with name "f", the dropped item
// is "/".
QString droppedItemOf(const QString &path, const QString &name, const QString &relativeFolder, bool isRoot)
{
    if (isRoot || name.isEmpty())
        return path;
    const QString below = (relativeFolder.isEmpty() ? QString() : QLatin1Char('/') + relativeFolder) + QLatin1Char('/')
                          + name;
    if (!path.endsWith(below) || path.size() == below.size())
        return path.size() == below.size() && path == below ? QStringLiteral("/") : path;
    return path.chopped(below.size());
}

} // namespace varnelle

namespace varnelle {

namespace {

bool isDescriptorPath(const QByteArray &path)
{
    // "/proc/<digits or self>/fd/<digits>"
    const QList<QByteArray> parts = path.split('/');
    const auto digits = [](const QByteArray &text) {
        // `all_of` is true for empty text, hence the separate check.
        return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return parts.size() == 5 && parts[0].isEmpty() && parts[1] == "proc" && (digits(parts[2]) || parts[2] == "self")
           && parts[3] == "fd" && digits(parts[4]);
}

} // namespace

// Innermost holder of a chain linked through `m_outer`. It points at the objects themselves, so
// they must not move.
thread_local HeldItem *heldItem = nullptr;

OpenedItem openItem(const QString &path)
{
    return openItemNative(nativePath(path));
}

// `m_item` is opened from `m_path`, which therefore has to stay declared before it.
HeldItem::HeldItem(const QString &path)
    : m_path(withoutTrailingSlashes(nativePath(path))), m_item(openItemNative(m_path)), m_outer(heldItem)
{
    heldItem = this;
}

HeldItem::~HeldItem()
{
    heldItem = m_outer;
}

bool HeldItem::gone() const
{
    // A replaced folder does not count as gone, since something stands in its place. A released
    // item does not either, as its error is still 0.
    if (m_path.isEmpty() || m_item.opened() || m_item.place.folderReplaced)
        return false;
    return m_item.error == ENOENT || m_item.error == ENOTDIR;
}

void HeldItem::release(const QString &path)
{
    releaseNative(nativePath(path));
}

void HeldItem::releaseNative(const QByteArray &path)
{
    const QByteArray key = withoutTrailingSlashes(path);
    // Each holder of the path lets go, not just the innermost. Copies of the item handed out
    // earlier keep the descriptor open.
    for (HeldItem *held = heldItem; held; held = held->m_outer)
        if (held->m_path == key)
            held->m_item.item.reset();
}

OpenedItem openHeldItem(const QString &path)
{
    if (heldItem) {
        const QByteArray key = withoutTrailingSlashes(nativePath(path));
        // The innermost match wins. After a release nothing matches, and the item opened below is
        // not put back into the chain.
        for (const HeldItem *held = heldItem; held; held = held->m_outer)
            if (held->m_path == key && held->m_item.opened())
                return held->m_item;
        return openItemNative(key);
    }
    return openItem(path);
}

// Compares descriptor objects, not files: a second opening of the same file is not the held one.
// If the first call passes 2 links and a later one 1, the later caller gets 2 back.
bool isHeldItem(const OpenedItem &item, std::uint32_t *links)
{
    for (HeldItem *held = heldItem; held; held = held->m_outer)
        if (held->m_item.item && held->m_item.item == item.item) {
            if (!held->m_links)
                held->m_links = *links;
            *links = *held->m_links;
            return true;
        }
    return false;
}

bool releaseHeldItem(const OpenedItem &item)
{
    bool released = false;
    // The null check keeps a holder that has already let go from matching an item that was never
    // opened.
    for (HeldItem *held = heldItem; held; held = held->m_outer)
        if (held->m_item.item && held->m_item.item == item.item) {
            held->m_item.item.reset();
            released = true;
        }
    return released;
}

OpenedItem openItemNative(const QByteArray &path)
{
    OpenedItem opened;
    opened.place = placeOfNative(path);
    if (!opened.place.reached()) {
        opened.error = opened.place.error;
        return opened;
    }
    // Entries under "/proc/<n>/fd" are links, so O_NOFOLLOW would open the link instead of the
    // file behind it.
    const bool follow = isDescriptorPath(withoutTrailingSlashes(path));
    const int fd = ::openat(opened.place.folderFd(), opened.place.name.constData(),
                            O_PATH | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        opened.error = errno;
        return opened;
    }
    opened.item = std::make_shared<const Descriptor>(fd);
    return opened;
}

QString unreachableReason(int error, bool folderReplaced)
{
    // The replaced folder is reported first, because the errno alone would not tell that a link
    // was refused.
    if (folderReplaced)
        return QStringLiteral("a folder on the way to it was replaced by a symbolic link or another item after it "
                              "was listed, and is not followed");
    return errnoText(error);
}

} // namespace varnelle
