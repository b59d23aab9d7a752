#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace varnelle {

// An open file descriptor, closed with its last owner.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor();
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int fd() const { return m_fd; }
    // "/proc/self/fd/<n>": the file the descriptor holds, for calls that take only a name.
    QByteArray selfPath() const;
    // "/proc/<this process>/fd/<n>": the same for a child of this process.
    QByteArray processPath() const;

private:
    int m_fd;
};
using SharedDescriptor = std::shared_ptr<const Descriptor>;

// Where an item is reached: the descriptor of the folder that holds it and its name there. Calls made
// on the pair (`*at` calls, never following the name when it is a link) reach the item in that very
// folder, whatever has been renamed or replaced on the path to it since the folder was opened. Outside a
// run's folders a place is the path itself (`direct`: AT_FDCWD and the whole path), as any path is.
struct ItemPlace {
    SharedDescriptor folder; // null for a direct place, or when the item cannot be reached (`error`)
    QByteArray name;         // the last component's bytes; the whole path for a direct place
    bool direct = false;
    // The item itself may be followed when it is a link to a folder: it is an item the user chose (or
    // no run is at work), as a scan takes a dropped link to a folder for the folder.
    bool mayFollow = true;
    // When `folder` is null: errno, and whether a folder on the way is no longer a real folder (a
    // symbolic link or another item has taken its place since the scan).
    int error = 0;
    bool folderReplaced = false;

    bool reached() const { return folder || direct; }
    // The descriptor for `*at` calls with `name` (AT_FDCWD for a direct place).
    int folderFd() const;
};

// The items of one run, reached through the folders their scan found: each item the user chose (a
// "root") is opened once, as named, and every folder below it component by component from there,
// never following a symbolic link. Folders stay open for the run (up to a bound, then opened again), so
// items of one folder share one descriptor. Thread-safe.
class RunPlaces {
public:
    explicit RunPlaces(std::vector<QString> roots);
    ~RunPlaces();

    // The place of an absolute path that lies under one of the roots; the root that lies deepest is
    // taken. `anchored` is false (and nothing is opened) for any other path.
    ItemPlace place(const QByteArray &path, bool *anchored) const;

private:
    SharedDescriptor folder(const QByteArray &path, const QByteArray &root, int *error, bool *replaced) const;
    // The deepest root that is the path or holds it, found by looking up the path's own folders: a run of
    // many separate items costs no more per item than a run of one.
    const QByteArray *rootOf(const QByteArray &path) const;

    QSet<QByteArray> m_roots;
    mutable std::mutex m_mutex;
    mutable std::map<QByteArray, SharedDescriptor> m_folders;
};

// Makes a run's places the calling thread's while it lives (threads that work for the run install the
// same places).
class RunPlacesScope {
public:
    explicit RunPlacesScope(std::shared_ptr<const RunPlaces> places);
    ~RunPlacesScope();
    RunPlacesScope(const RunPlacesScope &) = delete;
    RunPlacesScope &operator=(const RunPlacesScope &) = delete;

    static std::shared_ptr<const RunPlaces> current();

private:
    std::shared_ptr<const RunPlaces> m_outer;
};

// The place of `path`: through the calling thread's run when the path lies under one of its roots,
// otherwise the path itself (direct), or with `openFolder` its folder opened as named. "" names nothing
// (ENOENT).
ItemPlace placeOf(const QString &path, bool openFolder = false);
ItemPlace placeOfNative(QByteArray path, bool openFolder = false);

// The item a dropped path names and what lies below it, as a scan lists them: `relativeFolder` is the
// folder holding the item relative to the dropped item ("" directly inside it, and for the dropped item
// itself, `isRoot`). The dropped item's path; `path` itself when it cannot be told.
QString droppedItemOf(const QString &path, const QString &name, const QString &relativeFolder, bool isRoot);

} // namespace varnelle

namespace varnelle {

// An item opened where its place is, without following it when it is a link (O_PATH): calls that take
// a name reach this very item through `selfPath()`, calls on the name reach it through `place`.
struct OpenedItem {
    ItemPlace place;
    SharedDescriptor item;
    int error = 0; // errno when nothing was opened

    bool opened() const { return bool(item); }
    int fd() const { return item ? item->fd() : -1; }
    QByteArray selfPath() const { return item ? item->selfPath() : QByteArray(); }
};

// Opens the item at `path` (see placeOf). A path of a descriptor ("/proc/<n>/fd/<m>", as a writer names
// its new file) opens the file the descriptor holds.
OpenedItem openItem(const QString &path);
OpenedItem openItemNative(const QByteArray &path);

// The item a run is at, opened once and held on the calling thread while this lives, so that reading its
// attributes, changing them and reading them back all start from one descriptor rather than each opening
// the item again. Only file-attribute reads and changes take it (openHeldItem); they let it go and open
// the name again when the held item is no longer linked. Whatever puts another item under the name (a
// rewrite, the trash) lets go of it first (release).
class HeldItem {
public:
    explicit HeldItem(const QString &path);
    ~HeldItem();
    HeldItem(const HeldItem &) = delete;
    HeldItem &operator=(const HeldItem &) = delete;

    const OpenedItem &item() const { return m_item; }
    // Whether nothing is at the path any more (as itemIsGone tells).
    bool gone() const;

    // Lets go of the item held for `path` on this thread, if any.
    static void release(const QString &path);
    static void releaseNative(const QByteArray &path);

private:
    friend OpenedItem openHeldItem(const QString &path);
    friend bool isHeldItem(const OpenedItem &item, std::uint32_t *links);
    friend bool releaseHeldItem(const OpenedItem &item);

    QByteArray m_path;
    OpenedItem m_item;
    HeldItem *m_outer;
    std::optional<std::uint32_t> m_links;
};

// The item held for `path` on this thread (see HeldItem), or the item opened now.
OpenedItem openHeldItem(const QString &path);
// Whether `item` is the one held on this thread; `links` becomes the number of names it had when first
// looked at while held (the number given is noted then).
bool isHeldItem(const OpenedItem &item, std::uint32_t *links);
// Lets go of `item` when it is the one held on this thread (true): its name now stands for another item.
bool releaseHeldItem(const OpenedItem &item);


// Why an item could not be reached, for a message that names it.
QString unreachableReason(int error, bool folderReplaced);

} // namespace varnelle
