#include "platform/files/DirectoryWalker.h"

#include "platform/FilePath.h"
#include "platform/files/ItemPlace.h"

#include <QByteArray>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace varnelle {

namespace {

struct RawEntry {
    QByteArray name;
    FileKind kind;
};

FileKind kindOfMode(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFREG: return FileKind::regular;
    case S_IFDIR: return FileKind::directory;
    case S_IFLNK: return FileKind::symbolicLink;
    case S_IFCHR: return FileKind::characterSpecial;
    case S_IFBLK: return FileKind::blockSpecial;
    case S_IFIFO: return FileKind::fifo;
    case S_IFSOCK: return FileKind::socket;
    default: return FileKind::unknown;
    }
}

// The kind the folder listing gives; file systems that give none are asked about the item itself,
// without following a link.
FileKind kindOf(DIR *folder, const dirent *entry)
{
    switch (entry->d_type) {
    case DT_REG: return FileKind::regular;
    case DT_DIR: return FileKind::directory;
    case DT_LNK: return FileKind::symbolicLink;
    case DT_CHR: return FileKind::characterSpecial;
    case DT_BLK: return FileKind::blockSpecial;
    case DT_FIFO: return FileKind::fifo;
    case DT_SOCK: return FileKind::socket;
    default: break;
    }
    struct stat info {};
    if (::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return FileKind::unknown;
    return kindOfMode(info.st_mode);
}

// One folder being walked: its listing is read in full before anything inside it is visited. The folder
// stays open (a descriptor for each level of the tree being walked), since the folders inside it are
// opened from it: a folder replaced by a link meanwhile is never entered.
struct Frame {
    SharedDescriptor folder;    // null when it could not be opened
    QString path;               // the folder's path as text, ending with "/"
    QString relativeFolder;     // relative folder of the items inside it
    std::vector<RawEntry> entries;
    size_t next = 0;
};

// Opens the folder `name` in `at` for listing; a link is followed only when `follow`.
SharedDescriptor openListable(int at, const QByteArray &name, bool follow, int *errorNumber)
{
    const int fd = ::openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        *errorNumber = errno;
        return nullptr;
    }
    return std::make_shared<const Descriptor>(fd);
}

// Reads the listing into the frame; false (with errno) when the folder cannot be listed.
bool readFolder(Frame &frame, int *errorNumber)
{
    if (!frame.folder)
        return false;
    // The listing gets a descriptor of its own; the frame's stays open for the folders inside.
    const int listed = ::openat(frame.folder->fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *folder = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!folder) {
        *errorNumber = errno;
        if (listed >= 0)
            ::close(listed);
        return false;
    }
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(folder);
        if (!entry)
            break;
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        frame.entries.push_back({QByteArray(name), kindOf(folder, entry)});
    }
    const int readError = errno;
    ::closedir(folder);
    if (readError != 0) {
        // What was read is still walked; the folder is reported as not listed in full.
        *errorNumber = readError;
        return false;
    }
    return true;
}

} // namespace

bool walkDirectory(const QString &root, const std::function<WalkStep(const DirectoryEntry &)> &visit,
                   const std::function<void(const QString &folder, int errorNumber)> &folderError)
{
    auto report = [&folderError](const Frame &frame, int errorNumber) {
        if (!folderError)
            return;
        QString folder = frame.path;
        if (folder.size() > 1)
            folder.chop(1);
        folderError(folder, errorNumber);
    };

    if (root.isEmpty()) {
        if (folderError)
            folderError(root, ENOENT);
        return true;
    }
    std::vector<Frame> stack;
    {
        Frame top;
        top.path = root;
        if (!top.path.endsWith(QLatin1Char('/')))
            top.path.append(QLatin1Char('/'));
        int errorNumber = 0;
        // The root is reached as any item is (through a run's folders while one is at work); it is
        // followed when it is a link only where its place allows it (an item the user chose).
        const ItemPlace place = placeOf(root);
        if (!place.reached())
            errorNumber = place.folderReplaced ? ELOOP : place.error;
        else
            top.folder = openListable(place.folderFd(), place.name, place.mayFollow, &errorNumber);
        if (!readFolder(top, &errorNumber))
            report(top, errorNumber);
        stack.push_back(std::move(top));
    }

    DirectoryEntry item;
    while (!stack.empty()) {
        Frame &frame = stack.back();
        if (frame.next == frame.entries.size()) {
            stack.pop_back();
            continue;
        }
        const RawEntry &raw = frame.entries[frame.next++];
        item.name = pathFromNative(raw.name);
        // A scan keeps every item's path for as long as its list lives: made at its exact size, not
        // with the spare room that appending leaves.
        item.path = QString();
        item.path.reserve(frame.path.size() + item.name.size());
        item.path.append(frame.path).append(item.name);
        item.relativeFolder = frame.relativeFolder;
        item.kind = raw.kind;
        const WalkStep step = visit(item);
        if (step == WalkStep::stop)
            return false;
        if (step != WalkStep::enter || raw.kind != FileKind::directory)
            continue;
        Frame child;
        child.path = item.path + QLatin1Char('/');
        child.relativeFolder =
            frame.relativeFolder.isEmpty() ? item.name : frame.relativeFolder + QLatin1Char('/') + item.name;
        int errorNumber = 0;
        if (frame.folder)
            child.folder = openListable(frame.folder->fd(), raw.name, false, &errorNumber);
        if (!readFolder(child, &errorNumber))
            report(child, errorNumber);
        stack.push_back(std::move(child)); // `frame` is not used past this point
    }
    return true;
}

} // namespace varnelle
