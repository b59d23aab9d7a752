#include "platform/files/FileAttributes.h"

#include "platform/Errors.h"
#include "platform/FilePath.h"
#include "platform/files/AppleDoubleBlob.h"
#include "platform/files/DosAttributes.h"
#include "platform/files/ItemPlace.h"
#include "platform/files/OwnerWriteAccess.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace varnelle {

namespace {


FileKind kindOf(std::uint32_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFREG:
        return FileKind::regular;
    case S_IFDIR:
        return FileKind::directory;
    case S_IFLNK:
        return FileKind::symbolicLink;
    case S_IFCHR:
        return FileKind::characterSpecial;
    case S_IFBLK:
        return FileKind::blockSpecial;
    case S_IFIFO:
        return FileKind::fifo;
    case S_IFSOCK:
        return FileKind::socket;
    default:
        return FileKind::unknown;
    }
}

FileTime fileTime(const struct statx_timestamp &t)
{
    return FileTime{t.tv_sec, std::int32_t(t.tv_nsec)};
}

// The item's status through its own descriptor: the item opened, never what its name stands for now.
bool statItem(const OpenedItem &item, struct statx *stx, int *error)
{
    if (::statx(item.fd(), "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_BASIC_STATS | STATX_BTIME, stx) == 0)
        return true;
    *error = errno;
    return false;
}

// Sets the times of the item opened: on its descriptor itself where the kernel takes an empty name with
// it (no detour through /proc), else through the descriptor's path.
bool setTimesOf(const OpenedItem &item, const struct timespec times[2])
{
    static std::atomic<bool> emptyNameRefused{false};
    if (!emptyNameRefused.load(std::memory_order_relaxed)) {
        if (::utimensat(item.fd(), "", times, AT_EMPTY_PATH) == 0)
            return true;
        if (errno != EINVAL && errno != ENOENT)
            return false;
        emptyNameRefused.store(true, std::memory_order_relaxed);
    }
    return ::utimensat(AT_FDCWD, item.selfPath().constData(), times, 0) == 0;
}

// Whether the held item `stx` tells of is still the one under its name. An item with one name that lost it
// (another renamed over it, or it was removed) has none left, which its status shows; an item that has or
// had more names (hard links) is looked up by its name once more.
bool stillUnderItsName(const OpenedItem &item, const struct statx &stx, std::uint32_t linksWhenHeld)
{
    if (stx.stx_nlink == 0)
        return false;
    if ((stx.stx_mode & S_IFMT) == S_IFDIR || (stx.stx_nlink == 1 && linksWhenHeld == 1))
        return true;
    struct statx named {};
    return ::statx(item.place.folderFd(), item.place.name.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                   STATX_INO, &named)
               == 0
           && named.stx_ino == stx.stx_ino && named.stx_dev_major == stx.stx_dev_major
           && named.stx_dev_minor == stx.stx_dev_minor;
}

// The item opened (the one held for the run, see HeldItem, when it is this path) and its status, or false
// with the reason. A held item that is no longer the one under its name is let go and the name opened again.
bool openAndStat(const QString &path, OpenedItem *item, struct statx *stx, QString *reason)
{
    *item = openHeldItem(path);
    for (;;) {
        if (!item->opened()) {
            *reason = unreachableReason(item->error, item->place.folderReplaced);
            return false;
        }
        int error = 0;
        if (!statItem(*item, stx, &error)) {
            *reason = errnoText(error);
            return false;
        }
        std::uint32_t linksWhenHeld = stx->stx_nlink;
        if (!isHeldItem(*item, &linksWhenHeld) || stillUnderItsName(*item, *stx, linksWhenHeld)
            || !releaseHeldItem(*item))
            return true;
        *item = openItem(path);
    }
}

bool hasImmutableFlag(const struct statx &stx)
{
    return (stx.stx_attributes_mask & STATX_ATTR_IMMUTABLE) && (stx.stx_attributes & STATX_ATTR_IMMUTABLE);
}

enum class StoredState { absent, present, damaged, unsupported, unreadable };

// An attribute value as found on the item, and what it parsed into.
template <typename Value>
struct Stored {
    StoredState state = StoredState::absent;
    std::optional<Value> value;
    QByteArray raw;
    QString problem;

    const Value *get() const { return value ? &*value : nullptr; }
};

// Reads and parses `Value::attributeName` of the item opened (`name`: its descriptor's path, which leads
// to the item itself, never to what a link would point at).
template <typename Value>
Stored<Value> readStored(const QByteArray &name)
{
    Stored<Value> result;
    QByteArray buffer(512, Qt::Uninitialized);
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t n = ::getxattr(name.constData(), Value::attributeName, buffer.data(), size_t(buffer.size()));
        if (n >= 0) {
            buffer.truncate(n);
            result.raw = buffer;
            QString problem;
            result.value = Value::parse(buffer, &problem);
            if (result.value) {
                result.state = StoredState::present;
            } else {
                result.state = StoredState::damaged;
                result.problem = problem;
            }
            return result;
        }
        const int error = errno;
        if (error == ERANGE) {
            const ssize_t size = ::getxattr(name.constData(), Value::attributeName, nullptr, 0);
            if (size < 0)
                continue;
            buffer.resize(size + 64);
            continue;
        }
        if (error == ENODATA) {
            result.state = StoredState::absent;
        } else if (error == ENOTSUP) {
            result.state = StoredState::unsupported;
            result.problem = QStringLiteral("the file system does not support user extended attributes");
        } else {
            result.state = StoredState::unreadable;
            result.problem = errnoText(error);
        }
        return result;
    }
    result.state = StoredState::unreadable;
    result.problem = QStringLiteral("the attribute %1 keeps changing size while being read")
                         .arg(QString::fromLatin1(Value::attributeName));
    return result;
}

// Which of the two attributes read() parses the item lists; nullopt when the list cannot be had (then
// both are asked for). Most items carry neither: one call instead of two, on every item of a large list.
struct ListedAttributes {
    bool macAttributes = false;
    bool dosAttributes = false;
};

std::optional<ListedAttributes> listedAttributes(const QByteArray &name)
{
    char list[1024];
    const ssize_t n = ::listxattr(name.constData(), list, sizeof list);
    if (n < 0)
        return std::nullopt; // too long a list, or none to be had: ask for each
    ListedAttributes listed;
    for (const char *entry = list; entry < list + n; entry += std::strlen(entry) + 1) {
        if (std::strcmp(entry, AppleDoubleBlob::attributeName) == 0)
            listed.macAttributes = true;
        else if (std::strcmp(entry, DosAttributes::attributeName) == 0)
            listed.dosAttributes = true;
    }
    return listed;
}

// Whether the item is still as read() found it, so that its values can be taken from that read: its status
// has not changed since (every write, an attribute's included, moves the status change date) and none of
// its values was damaged then (read() keeps no bytes of a damaged value).
bool unchangedSince(const struct statx &now, const FileAttributeSet &read)
{
    const auto kept = [](MacAttributesState state, const QByteArray &bytes) {
        return state == MacAttributesState::absent || (state == MacAttributesState::present && !bytes.isEmpty());
    };
    return fileTime(now.stx_ctime) == read.statusChangeDate && now.stx_ino == read.inode
           && makedev(now.stx_dev_major, now.stx_dev_minor) == read.device
           && kept(read.macAttributes, read.macAttributesBytes) && kept(read.dosAttributes, read.dosAttributesBytes);
}

// A value as read() kept it: absent, or the bytes found, parsed again.
template <typename Value>
Stored<Value> storedFrom(MacAttributesState state, const QByteArray &bytes)
{
    Stored<Value> result;
    if (state == MacAttributesState::absent)
        return result;
    result.raw = bytes;
    result.value = Value::parse(bytes, &result.problem);
    result.state = result.value ? StoredState::present : StoredState::damaged;
    return result;
}

MacAttributesState publicState(StoredState state)
{
    switch (state) {
    case StoredState::present:
        return MacAttributesState::present;
    case StoredState::damaged:
        return MacAttributesState::damaged;
    default:
        return MacAttributesState::absent;
    }
}

bool isDosReadOnly(const DosAttributes *dos)
{
    return dos && (dos->attributes() & DosAttributes::readOnlyAttribute);
}

// Unix seconds -> blob seconds, when the blob can hold them.
std::optional<std::int32_t> blobSeconds(std::int64_t unixSeconds)
{
    if (unixSeconds < FileAttributes::earliestStorableUnixSeconds
        || unixSeconds > FileAttributes::latestStorableUnixSeconds)
        return std::nullopt;
    return std::int32_t(unixSeconds - AppleDoubleBlob::dateEpochUnixSeconds);
}

enum class CreationStorage { notSet, stored, outOfRange };

CreationStorage creationStorage(Date date, std::int32_t *stored)
{
    const double unix = date.unixSeconds();
    if (!std::isfinite(unix))
        return CreationStorage::outOfRange;
    const double whole = std::floor(unix);
    // Only the zero itself means "not set": an older date is a date the blob cannot hold, not a removal.
    if (whole == double(FileAttributes::macEpochUnixSeconds))
        return CreationStorage::notSet;
    if (whole < double(FileAttributes::earliestStorableUnixSeconds)
        || whole > double(FileAttributes::latestStorableUnixSeconds))
        return CreationStorage::outOfRange;
    *stored = std::int32_t(std::int64_t(whole) - AppleDoubleBlob::dateEpochUnixSeconds);
    return CreationStorage::stored;
}

// Dates that every Linux file system storing dates keeps to the second (FAT begins in 1980 local time,
// 32-bit times end in January 2038): only dates outside are worth asking the file system about.
constexpr std::int64_t keptEverywhereFrom = 315619200;    // 1980-01-02 00:00:00 UTC
constexpr std::int64_t keptEverywhereUntil = 2147385600;  // 2038-01-18 00:00:00 UTC

QString isoText(FileTime time)
{
    return time.toDate().toQDateTime().toString(Qt::ISODate);
}

// What the item's file system stores when asked for `time` as a modification date, learnt from a nameless
// scratch file (O_TMPFILE) in the item's folder, on the same file system: it has no name, so nothing is left
// behind whatever happens. Nothing when the file system cannot be asked (no O_TMPFILE, a folder this
// process may not write, a folder on another file system).
std::optional<FileTime> storedModificationDate(const OpenedItem &opened, const struct statx &item, FileTime time)
{
    int folder = (item.stx_mode & S_IFMT) == S_IFDIR ? opened.fd() : opened.place.folderFd();
    QByteArray within(".");
    if (folder == AT_FDCWD) {
        // A direct place: its name is the whole path.
        const qsizetype slash = opened.place.name.lastIndexOf('/');
        within = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : opened.place.name.left(slash);
    }
    const int fd = ::openat(folder, within.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::nullopt;
    std::optional<FileTime> stored;
    struct stat st {};
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(time.seconds), long(time.nanoseconds)}};
    if (::fstat(fd, &st) == 0 && major(st.st_dev) == item.stx_dev_major && minor(st.st_dev) == item.stx_dev_minor
        && ::futimens(fd, times) == 0 && ::fstat(fd, &st) == 0)
        stored = FileTime{std::int64_t(st.st_mtim.tv_sec), std::int32_t(st.st_mtim.tv_nsec)};
    ::close(fd);
    return stored;
}

bool failWith(QString *error, const QString &path, const QString &text)
{
    if (error)
        *error = QStringLiteral("Cannot change the attributes of \"%1\": %2").arg(path, text);
    return false;
}

// One attribute value to write, and what to put back should a later step fail.
struct PlannedWrite {
    bool write = false;
    QByteArray bytes;
    std::optional<QByteArray> old; // as found; absent when the item had none
};

// Everything a change needs, checked before anything is written.
struct Plan {
    OpenedItem item;
    struct statx stx {};
    bool clearImmutableFlag = false;
    PlannedWrite blob;
    PlannedWrite dos;
};

struct EffectiveCreation {
    std::optional<FileTime> date;
    CreationDateSource source = CreationDateSource::none;
};

// The creation date the item shows now: the blob's, else the DOS create time, else the birth time, else
// the modification date.
EffectiveCreation effectiveCreation(const AppleDoubleBlob *blob, const DosAttributes *dos, const struct statx &stx)
{
    if (blob) {
        if (const auto created = blob->date(AppleDoubleBlob::DateKind::creation))
            return {FileTime{std::int64_t(*created) + AppleDoubleBlob::dateEpochUnixSeconds, 0},
                    CreationDateSource::macAttributes};
        return {std::nullopt, CreationDateSource::none};
    }
    if (const std::optional<FileTime> created = dos ? dos->createTime() : std::nullopt)
        return {created, CreationDateSource::dosAttributes};
    if (stx.stx_mask & STATX_BTIME)
        return {fileTime(stx.stx_btime), CreationDateSource::birthTime};
    return {fileTime(stx.stx_mtime), CreationDateSource::modificationTime};
}

// netatalk serves a Mac the later of the blob's modification date and the file's own: a blob that holds
// one follows every new modification date (in whole seconds), or it would bring the old date back. A blob
// without a dates entry keeps its layout.
void followModificationDate(AppleDoubleBlob &blob, std::optional<FileTime> newModification)
{
    if (newModification && blob.entry(AppleDoubleBlob::fileDatesId))
        blob.setDate(AppleDoubleBlob::DateKind::modification, blobSeconds(newModification->seconds));
}

// The blob after the changes. A new blob keeps the item's dates as they read now, so that it changes
// nothing but what was asked.
QByteArray changedBlob(const Stored<AppleDoubleBlob> &stored, const EffectiveCreation &current,
                       const MacAttributeChanges &changes, std::optional<std::int32_t> newCreation,
                       const struct statx &stx, std::optional<FileTime> newModification)
{
    AppleDoubleBlob blob = stored.value ? *stored.value : AppleDoubleBlob::makeStandard();
    if (!stored.value) {
        blob.setDate(AppleDoubleBlob::DateKind::creation,
                     current.date ? blobSeconds(current.date->seconds) : std::nullopt);
        const FileTime modified = newModification.value_or(fileTime(stx.stx_mtime));
        blob.setDate(AppleDoubleBlob::DateKind::modification, blobSeconds(modified.seconds));
        blob.setDate(AppleDoubleBlob::DateKind::access, blobSeconds(fileTime(stx.stx_atime).seconds));
    } else {
        followModificationDate(blob, newModification);
    }
    if (changes.creationDate)
        blob.setDate(AppleDoubleBlob::DateKind::creation, newCreation);
    if (changes.hfsTypeCode)
        blob.setTypeCode(*changes.hfsTypeCode);
    if (changes.hfsCreatorCode)
        blob.setCreatorCode(*changes.hfsCreatorCode);
    std::uint16_t flags = blob.finderFlags();
    const std::uint16_t oldFlags = flags;
    if (changes.label)
        flags = std::uint16_t((flags & ~AppleDoubleBlob::labelMask) | ((*changes.label & 7) << 1));
    if (changes.extensionHidden)
        flags = *changes.extensionHidden ? (flags | AppleDoubleBlob::extensionHiddenFlag)
                                         : std::uint16_t(flags & ~AppleDoubleBlob::extensionHiddenFlag);
    if (changes.invisible)
        flags = *changes.invisible ? (flags | AppleDoubleBlob::invisibleFlag)
                                   : std::uint16_t(flags & ~AppleDoubleBlob::invisibleFlag);
    if (flags != oldFlags)
        blob.setFinderFlags(flags);
    if (changes.locked) {
        const std::uint16_t afp = blob.afpAttributes();
        const std::uint16_t wanted = *changes.locked ? std::uint16_t(afp | AppleDoubleBlob::afpLockBits)
                                                     : std::uint16_t(afp & ~AppleDoubleBlob::afpLockBits);
        if (wanted != afp)
            blob.setAfpAttributes(wanted);
    }
    return blob.bytes();
}

// The DOS attributes after a change of the creation date or the lock, or nullopt when they stay as they
// are. An item without them gets them only for something a server should serve (a creation date, the
// lock); a new value carries the creation date the item shows now, which a server would otherwise not.
std::optional<DosAttributes> changedDos(const Stored<DosAttributes> &stored, const EffectiveCreation &current,
                                        const MacAttributeChanges &changes, CreationStorage creation,
                                        std::optional<std::int32_t> newCreation, FileKind kind)
{
    const bool dateGiven = changes.creationDate && creation == CreationStorage::stored;
    if (!stored.value && !dateGiven && changes.locked != true)
        return std::nullopt;
    DosAttributes dos = stored.value ? *stored.value
                                     : DosAttributes::makeNew(kind == FileKind::directory
                                                                  ? DosAttributes::directoryAttribute
                                                                  : 0);
    if (!stored.value && (current.source == CreationDateSource::macAttributes
                          || current.source == CreationDateSource::birthTime))
        dos.setCreateTime(current.date);
    if (changes.creationDate) {
        dos.setCreateTime(newCreation ? std::optional<FileTime>(FileTime{
                                            std::int64_t(*newCreation) + AppleDoubleBlob::dateEpochUnixSeconds, 0})
                                      : std::nullopt);
    }
    if (changes.locked) {
        dos.setAttributes(*changes.locked ? dos.attributes() | DosAttributes::readOnlyAttribute
                                          : dos.attributes() & ~DosAttributes::readOnlyAttribute);
    }
    if (stored.value && dos == *stored.value)
        return std::nullopt;
    return dos;
}

// Whether the changes are about the lock alone (or nothing).
bool changesOnlyLockState(const MacAttributeChanges &changes)
{
    return !changes.creationDate && !changes.hfsTypeCode && !changes.hfsCreatorCode && !changes.label
           && !changes.extensionHidden && !changes.invisible;
}

// Checks the values asked for: a creation date the blob can hold (`storedCreation` gets it, nullopt for
// "not set"), a label that exists.
bool checkValues(const QString &path, const MacAttributeChanges &changes, CreationStorage *creation,
                 std::optional<std::int32_t> *storedCreation, QString *error)
{
    *creation = CreationStorage::notSet;
    if (changes.creationDate) {
        std::int32_t seconds = 0;
        *creation = creationStorage(*changes.creationDate, &seconds);
        if (*creation == CreationStorage::outOfRange)
            return failWith(error, path,
                            QStringLiteral("the creation date %1 cannot be stored (it must lie between 1931-12-13 "
                                           "and 2068-01-19)")
                                .arg(changes.creationDate->toQDateTime().toString(Qt::ISODate)));
        if (*creation == CreationStorage::stored)
            *storedCreation = seconds;
    }
    if (changes.label && (*changes.label < 0 || *changes.label > 7))
        return failWith(error, path, QStringLiteral("the label %1 is not between 0 and 7").arg(*changes.label));
    return true;
}

// Plans the writes of the blob and the DOS attributes that the changes need.
bool planWrites(const QString &path, const MacAttributeChanges &changes, const Stored<AppleDoubleBlob> &stored,
                const Stored<DosAttributes> &dos, CreationStorage creation, std::optional<std::int32_t> newCreation,
                std::optional<FileTime> newModification, Plan *plan, QString *error)
{
    const EffectiveCreation current = effectiveCreation(stored.get(), dos.get(), plan->stx);
    const bool onlyLockState = changesOnlyLockState(changes);
    const bool afpLocked = stored.value && (stored.value->afpAttributes() & AppleDoubleBlob::afpLockBits);
    // An unlock makes no blob where there was none to carry the lock bits.
    if (!onlyLockState || changes.locked == true || afpLocked) {
        plan->blob.bytes = changedBlob(stored, current, changes, newCreation, plan->stx, newModification);
        plan->blob.write = !stored.value || plan->blob.bytes != stored.raw;
        if (stored.value)
            plan->blob.old = stored.raw;
    }
    const std::optional<DosAttributes> newDos =
        changedDos(dos, current, changes, creation, newCreation, kindOf(plan->stx.stx_mode));
    if (!newDos)
        return true;
    plan->dos.write = true;
    plan->dos.bytes = newDos->bytes();
    if (dos.value)
        plan->dos.old = dos.raw;
    if (plan->dos.bytes.size() > DosAttributes::maximumSize)
        return failWith(error, path,
                        QStringLiteral("its DOS attributes (%1) would grow beyond the %2 bytes servers read and were "
                                       "left unchanged")
                            .arg(QString::fromLatin1(DosAttributes::attributeName))
                            .arg(DosAttributes::maximumSize));
    return true;
}

// Checks the item and builds the new attribute values. `newModification` is the modification date about
// to be written, for a blob made now. `current` is what read() found earlier in the same run: an item
// unchanged since is planned from it without reading its attributes again.
std::optional<Plan> prepare(const QString &path, const MacAttributeChanges &changes,
                            std::optional<FileTime> newModification, QString *error,
                            const FileAttributeSet *current = nullptr)
{
    Plan plan;
    CreationStorage creation = CreationStorage::notSet;
    std::optional<std::int32_t> newCreation;
    if (!checkValues(path, changes, &creation, &newCreation, error))
        return std::nullopt;

    QString reason;
    if (!openAndStat(path, &plan.item, &plan.stx, &reason)) {
        failWith(error, path, reason);
        return std::nullopt;
    }
    const bool fromRead = current && unchangedSince(plan.stx, *current);
    const bool immutableFlag = hasImmutableFlag(plan.stx);

    const bool onlyLockState = changesOnlyLockState(changes);
    const FileKind kind = kindOf(plan.stx.stx_mode);

    // A symbolic link is never followed; its own modification date can still be set.
    if (changes.isEmpty()) {
        if (immutableFlag) {
            failWith(error, path, QStringLiteral("the item is locked"));
            return std::nullopt;
        }
        if (kind != FileKind::regular && kind != FileKind::directory)
            return plan;
    } else if (kind == FileKind::symbolicLink) {
        failWith(error, path, QStringLiteral("it is a symbolic link, whose Mac attributes cannot be changed"));
        return std::nullopt;
    } else if (kind != FileKind::regular && kind != FileKind::directory) {
        failWith(error, path, QStringLiteral("only files and folders can carry Mac attributes"));
        return std::nullopt;
    }

    const Stored<AppleDoubleBlob> stored =
        fromRead ? storedFrom<AppleDoubleBlob>(current->macAttributes, current->macAttributesBytes)
                 : readStored<AppleDoubleBlob>(plan.item.selfPath());
    switch (stored.state) {
    case StoredState::damaged:
        if (changes.isEmpty())
            return plan; // a date write leaves the blob alone
        failWith(error, path, QStringLiteral("its Mac attributes are damaged (%1) and were left unchanged")
                                  .arg(stored.problem));
        return std::nullopt;
    case StoredState::unsupported:
    case StoredState::unreadable:
        if (changes.isEmpty())
            return plan; // no blob to hold a lock: only the kernel flag, checked above
        failWith(error, path, stored.problem);
        return std::nullopt;
    case StoredState::absent:
    case StoredState::present:
        break;
    }

    // DOS attributes that cannot be read are left alone, and so is every change that would have to
    // alter them.
    const Stored<DosAttributes> dos = fromRead ? storedFrom<DosAttributes>(current->dosAttributes, current->dosAttributesBytes)
                                               : readStored<DosAttributes>(plan.item.selfPath());
    if ((changes.creationDate || changes.locked)
        && (dos.state == StoredState::damaged || dos.state == StoredState::unreadable)) {
        failWith(error, path, QStringLiteral("its DOS attributes (%1) %2 (%3) and were left unchanged")
                                  .arg(QString::fromLatin1(DosAttributes::attributeName),
                                       dos.state == StoredState::damaged ? QStringLiteral("are damaged")
                                                                         : QStringLiteral("cannot be read"),
                                       dos.problem));
        return std::nullopt;
    }

    const bool afpLocked = stored.value && (stored.value->afpAttributes() & AppleDoubleBlob::afpLockBits);
    if (afpLocked || isDosReadOnly(dos.get()) || immutableFlag) {
        // Locking a locked item again completes the lock where one of its marks is missing.
        const bool onlyLocking = changes.locked == true && onlyLockState;
        if (onlyLocking && immutableFlag)
            return plan; // nothing can be written to it anyway
        if (!onlyLocking && changes.locked != false) {
            failWith(error, path, QStringLiteral("the item is locked"));
            return std::nullopt;
        }
    }
    plan.clearImmutableFlag = changes.locked == false && immutableFlag;
    if (changes.isEmpty()) {
        if (stored.value && newModification) {
            AppleDoubleBlob blob = *stored.value;
            followModificationDate(blob, newModification);
            plan.blob.bytes = blob.bytes();
            plan.blob.write = plan.blob.bytes != stored.raw;
            plan.blob.old = stored.raw;
        }
        return plan;
    }
    if (!planWrites(path, changes, stored, dos, creation, newCreation, newModification, &plan, error))
        return std::nullopt;
    return plan;
}

bool clearImmutable(const OpenedItem &item, QString *problem)
{
    // Opened again through its descriptor: the very item, whatever its name stands for now.
    const int fd = ::open(item.selfPath().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *problem = errnoText(errno);
        return false;
    }
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok && (flags & FS_IMMUTABLE_FL)) {
        flags &= ~FS_IMMUTABLE_FL;
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (!ok)
        *problem = errno == EPERM ? QStringLiteral("the immutable flag can only be cleared by a privileged user")
                                  : errnoText(errno);
    ::close(fd);
    return ok;
}

// A value planned where the item had none is written only while it still has none: one that appeared
// since the item was read (another program, a Mac over the share) is not overwritten.
bool writeValue(const QByteArray &name, const char *attribute, const QByteArray &bytes, bool mustBeNew = false)
{
    return ::setxattr(name.constData(), attribute, bytes.constData(), size_t(bytes.size()),
                       mustBeNew ? XATTR_CREATE : 0)
           == 0;
}

// Takes back a write of `commit`: the old bytes, or no value when there was none.
bool undoWrite(const QByteArray &name, const char *attribute, const PlannedWrite &planned, QString *problem)
{
    if (!planned.write)
        return true;
    const bool ok = planned.old ? writeValue(name, attribute, *planned.old)
                                : ::removexattr(name.constData(), attribute) == 0;
    if (!ok)
        *problem = errnoText(errno);
    return ok;
}

bool undoWrites(const Plan &plan, QString *problem)
{
    if (!plan.blob.write && !plan.dos.write)
        return true;
    const QByteArray name = plan.item.selfPath();
    const OwnerWriteAccess access(name); // as the writes had it
    const bool dosBack = undoWrite(name, DosAttributes::attributeName, plan.dos, problem);
    const bool blobBack = undoWrite(name, AppleDoubleBlob::attributeName, plan.blob, problem);
    return dosBack && blobBack;
}

bool commit(const QString &path, const Plan &plan, QString *error)
{
    if (plan.clearImmutableFlag) {
        QString problem;
        if (!clearImmutable(plan.item, &problem))
            return failWith(error, path, problem);
    }
    if (!plan.blob.write && !plan.dos.write)
        return true;
    const QByteArray name = plan.item.selfPath();
    // A file its owner keeps read-only takes them with the owner's write permission, for these writes
    // alone: the mode is back before anything else is done to the item.
    OwnerWriteAccess access(name);
    if (plan.blob.write && !writeValue(name, AppleDoubleBlob::attributeName, plan.blob.bytes, !plan.blob.old))
        return failWith(error, path, errnoText(errno));
    if (plan.dos.write && !writeValue(name, DosAttributes::attributeName, plan.dos.bytes, !plan.dos.old)) {
        const QString problem = errnoText(errno);
        QString undoProblem;
        if (!undoWrite(name, AppleDoubleBlob::attributeName, plan.blob, &undoProblem))
            return failWith(error, path,
                            QStringLiteral("%1; its Mac attributes were changed and could not be put back (%2)")
                                .arg(problem, undoProblem));
        return failWith(error, path, problem);
    }
    if (const int code = access.end())
        return failWith(error, path,
                        QStringLiteral("its attributes were changed, but its mode could not be put back (%1)")
                            .arg(errnoText(code)));
    return true;
}

} // namespace

std::optional<FileAttributeSet> FileAttributes::read(const QString &path, QString *error)
{
    OpenedItem item;
    struct statx stx {};
    QString reason;
    if (!openAndStat(path, &item, &stx, &reason)) {
        if (error)
            *error = QStringLiteral("Cannot read the attributes of \"%1\": %2").arg(path, reason);
        return std::nullopt;
    }
    const QByteArray name = item.selfPath();
    FileAttributeSet a;
    a.fileType = kindOf(stx.stx_mode);
    a.size = std::int64_t(stx.stx_size);
    a.permissions = stx.stx_mode & 07777;
    a.ownerId = stx.stx_uid;
    a.groupId = stx.stx_gid;
    a.device = makedev(stx.stx_dev_major, stx.stx_dev_minor);
    a.inode = stx.stx_ino;
    a.modificationDate = fileTime(stx.stx_mtime);
    a.accessDate = fileTime(stx.stx_atime);
    a.statusChangeDate = fileTime(stx.stx_ctime);
    a.immutableFlag = hasImmutableFlag(stx);

    // Special files cannot carry user extended attributes; asking would only cost time.
    Stored<AppleDoubleBlob> stored;
    Stored<DosAttributes> dos;
    if (a.fileType == FileKind::regular || a.fileType == FileKind::directory) {
        // An attribute not listed reads as absent, as it would when asked for (read() keeps no problem of
        // an attribute it could not read).
        const std::optional<ListedAttributes> listed = listedAttributes(name);
        if (!listed || listed->macAttributes)
            stored = readStored<AppleDoubleBlob>(name);
        if ((!listed || listed->dosAttributes) && stored.state != StoredState::unsupported)
            dos = readStored<DosAttributes>(name);
    }
    a.macAttributes = publicState(stored.state);
    if (stored.state == StoredState::damaged)
        a.macAttributesProblem = stored.problem;
    if (stored.state == StoredState::present)
        a.macAttributesBytes = stored.raw;
    if (const AppleDoubleBlob *blob = stored.get()) {
        a.hfsTypeCode = blob->typeCode();
        a.hfsCreatorCode = blob->creatorCode();
        a.finderFlags = blob->finderFlags();
        a.label = (a.finderFlags & AppleDoubleBlob::labelMask) >> 1;
        a.extensionHidden = a.finderFlags & AppleDoubleBlob::extensionHiddenFlag;
        a.invisible = a.finderFlags & AppleDoubleBlob::invisibleFlag;
        a.alias = a.finderFlags & AppleDoubleBlob::aliasFlag;
        a.lockedInMacAttributes = blob->afpAttributes() & AppleDoubleBlob::afpLockBits;
    }
    a.dosAttributes = publicState(dos.state);
    if (dos.state == StoredState::damaged)
        a.dosAttributesProblem = dos.problem;
    if (dos.state == StoredState::present)
        a.dosAttributesBytes = dos.raw;
    a.lockedInDosAttributes = isDosReadOnly(dos.get());

    const EffectiveCreation creation = effectiveCreation(stored.get(), dos.get(), stx);
    a.creationDate = creation.date;
    a.creationDateSource = creation.source;
    a.immutable = a.lockedInMacAttributes || a.lockedInDosAttributes || a.immutableFlag;
    return a;
}

bool FileAttributes::isHidden(const QString &path)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    FileAttributeSet flags;
    if (isHiddenItem(name, flags))
        return true; // the name alone: no attribute to read
    const OpenedItem item = openItem(path);
    if (!item.opened())
        return false;
    struct statx stx {};
    int statError = 0;
    if (!statItem(item, &stx, &statError) || (kindOf(stx.stx_mode) != FileKind::regular
                                              && kindOf(stx.stx_mode) != FileKind::directory))
        return false; // only files and folders carry Mac attributes
    const Stored<AppleDoubleBlob> stored = readStored<AppleDoubleBlob>(item.selfPath());
    if (const AppleDoubleBlob *blob = stored.get())
        flags.invisible = blob->finderFlags() & AppleDoubleBlob::invisibleFlag;
    return isHiddenItem(name, flags);
}

std::optional<FileStatus> FileAttributes::readStatus(const QString &path)
{
    // One status call on the item's name in its folder: nothing needs the item opened.
    const ItemPlace place = placeOf(path);
    struct statx stx {};
    if (!place.reached()
        || ::statx(place.folderFd(), place.name.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                   STATX_BASIC_STATS, &stx) != 0)
        return std::nullopt;
    return FileStatus{kindOf(stx.stx_mode), std::int64_t(stx.stx_size), fileTime(stx.stx_mtime),
                      makedev(stx.stx_dev_major, stx.stx_dev_minor), stx.stx_ino};
}

namespace {

// Sets the modification date and reads it back. When it cannot be set or is not kept, the old date and the
// blob and DOS attributes `plan` wrote are put back.
bool setModificationKept(const QString &path, const Plan &plan, FileTime oldModification, FileTime wanted,
                         QString *error)
{
    const auto setModification = [&](FileTime time) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(time.seconds), long(time.nanoseconds)}};
        // A link is set as itself by its name in its folder; anything else through its descriptor.
        if (kindOf(plan.stx.stx_mode) == FileKind::symbolicLink)
            return ::utimensat(plan.item.place.folderFd(), plan.item.place.name.constData(), times,
                               AT_SYMLINK_NOFOLLOW)
                   == 0;
        return setTimesOf(plan.item, times);
    };
    QString problem;
    if (!setModification(wanted)) {
        problem = errnoText(errno);
    } else {
        // A file system that could not be asked beforehand is checked afterwards.
        struct statx now {};
        int statError = 0;
        if (!statItem(plan.item, &now, &statError))
            problem = QStringLiteral("its modification date cannot be read back (%1)").arg(errnoText(statError));
        else if (!FileAttributes::keepsModificationDate(wanted, fileTime(now.stx_mtime)))
            problem = QStringLiteral("its file system cannot keep the modification date %1 (it stored %2)")
                          .arg(isoText(wanted), isoText(fileTime(now.stx_mtime)));
        else
            return true;
        if (!setModification(oldModification))
            return failWith(error, path,
                            QStringLiteral("%1; the old modification date could not be put back (%2)")
                                .arg(problem, errnoText(errno)));
    }
    QString undoProblem;
    if (!undoWrites(plan, &undoProblem))
        return failWith(error, path,
                        QStringLiteral("%1; its creation date was changed and could not be put back (%2)")
                            .arg(problem, undoProblem));
    return failWith(error, path, problem);
}

} // namespace

bool FileAttributes::setDates(const QString &path, std::optional<Date> creationDate,
                              std::optional<FileTime> modificationDate, QString *error,
                              const FileAttributeSet *current)
{
    if (!creationDate && !modificationDate)
        return true;
    const auto keptEverywhere = [](FileTime time) {
        return time.seconds >= keptEverywhereFrom && time.seconds <= keptEverywhereUntil;
    };
    if (current && !creationDate && keptEverywhere(*modificationDate)
        && current->macAttributes == MacAttributesState::absent) {
        // A date alone writes no attribute on an item without a blob: the kind and the lock of the read
        // decide, while the item has not changed since.
        Plan plan;
        QString reason;
        if (!openAndStat(path, &plan.item, &plan.stx, &reason))
            return failWith(error, path, reason);
        if (unchangedSince(plan.stx, *current)) {
            if (hasImmutableFlag(plan.stx) || current->lockedInMacAttributes || current->lockedInDosAttributes)
                return failWith(error, path, QStringLiteral("the item is locked"));
            return setModificationKept(path, plan, fileTime(plan.stx.stx_mtime), *modificationDate, error);
        }
    }
    MacAttributeChanges changes;
    changes.creationDate = creationDate;
    const std::optional<Plan> plan = prepare(path, changes, modificationDate, error, current);
    if (!plan)
        return false;
    const FileTime oldModification = fileTime(plan->stx.stx_mtime);
    if (modificationDate && *modificationDate != oldModification && !keptEverywhere(*modificationDate)) {
        const std::optional<FileTime> stored = storedModificationDate(plan->item, plan->stx, *modificationDate);
        if (stored && !keepsModificationDate(*modificationDate, *stored))
            return failWith(error, path,
                            QStringLiteral("its file system cannot keep the modification date %1 (it would store %2)")
                                .arg(isoText(*modificationDate), isoText(*stored)));
    }
    // The blob goes first because it is the write that fails for want of room or permission, and the
    // one that can be taken back exactly; a refused blob leaves the modification date as it was.
    if (!commit(path, *plan, error))
        return false;
    if (!modificationDate)
        return true;
    return setModificationKept(path, *plan, oldModification, *modificationDate, error);
}

bool FileAttributes::apply(const QString &path, const MacAttributeChanges &changes, QString *error)
{
    if (changes.isEmpty())
        return true;
    const std::optional<Plan> plan = prepare(path, changes, std::nullopt, error);
    return plan && commit(path, *plan, error);
}

bool FileAttributes::setCreationDate(const QString &path, Date date, QString *error)
{
    return setDates(path, date, std::nullopt, error);
}

bool FileAttributes::setModificationDate(const QString &path, FileTime time, QString *error)
{
    return setDates(path, std::nullopt, time, error);
}

bool FileAttributes::setHFSCodes(const QString &path, std::optional<std::uint32_t> typeCode,
                                 std::optional<std::uint32_t> creatorCode, QString *error)
{
    MacAttributeChanges changes;
    changes.hfsTypeCode = typeCode;
    changes.hfsCreatorCode = creatorCode;
    return apply(path, changes, error);
}

bool FileAttributes::setLabel(const QString &path, int label, QString *error)
{
    MacAttributeChanges changes;
    changes.label = label;
    return apply(path, changes, error);
}

bool FileAttributes::setExtensionHidden(const QString &path, bool hidden, QString *error)
{
    MacAttributeChanges changes;
    changes.extensionHidden = hidden;
    return apply(path, changes, error);
}

bool FileAttributes::setInvisible(const QString &path, bool invisible, QString *error)
{
    MacAttributeChanges changes;
    changes.invisible = invisible;
    return apply(path, changes, error);
}

bool FileAttributes::setLocked(const QString &path, bool locked, QString *error)
{
    MacAttributeChanges changes;
    changes.locked = locked;
    return apply(path, changes, error);
}

bool FileAttributes::isDirectory(const QString &path)
{
    const ItemPlace place = placeOf(path);
    struct stat st {};
    return place.reached() && ::fstatat(place.folderFd(), place.name.constData(), &st, 0) == 0 && S_ISDIR(st.st_mode);
}

bool FileAttributes::isRemovedCreationDate(Date date)
{
    std::int32_t stored = 0;
    return creationStorage(date, &stored) == CreationStorage::notSet;
}

bool FileAttributes::keepsModificationDate(FileTime written, FileTime kept)
{
    const std::int64_t apart = written.seconds > kept.seconds ? written.seconds - kept.seconds
                                                              : kept.seconds - written.seconds;
    return apart <= modificationDateTolerance;
}

bool FileAttributes::canTakeCreationDate(const QString &path)
{
    OpenedItem item;
    struct statx stx {};
    QString reason;
    if (!openAndStat(path, &item, &stx, &reason))
        return false;
    const FileKind kind = kindOf(stx.stx_mode);
    if (kind != FileKind::regular && kind != FileKind::directory)
        return false;
    const QByteArray name = item.selfPath();
    if (::listxattr(name.constData(), nullptr, 0) < 0 && (errno == ENOTSUP || errno == EOPNOTSUPP))
        return false;
    // User attributes are written with the right to write the item, as the kernel judges it for this
    // process, or that its owner gives themselves for the write.
    return OwnerWriteAccess::mayWrite(name);
}

bool FileAttributes::canStoreCreationDate(Date date)
{
    std::int32_t stored = 0;
    return creationStorage(date, &stored) != CreationStorage::outOfRange;
}

} // namespace varnelle
