#include "platform/files/FileAttributes.h"

#include "platform/FilePath.h"
#include "platform/files/AppleDoubleBlob.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace varnelle {

namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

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

bool statItem(const QByteArray &name, struct statx *stx, int *error)
{
    if (::statx(AT_FDCWD, name.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_BASIC_STATS | STATX_BTIME, stx) == 0)
        return true;
    *error = errno;
    return false;
}

bool hasImmutableFlag(const struct statx &stx)
{
    return (stx.stx_attributes_mask & STATX_ATTR_IMMUTABLE) && (stx.stx_attributes & STATX_ATTR_IMMUTABLE);
}

// The blob as found on the item.
struct StoredBlob {
    enum class State { absent, present, damaged, unsupported, unreadable } state = State::absent;
    std::optional<AppleDoubleBlob> blob;
    QByteArray raw;
    QString problem;
};

StoredBlob readStoredBlob(const QByteArray &name)
{
    StoredBlob result;
    QByteArray buffer(512, Qt::Uninitialized);
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t n = ::lgetxattr(name.constData(), AppleDoubleBlob::attributeName, buffer.data(), size_t(buffer.size()));
        if (n >= 0) {
            buffer.truncate(n);
            result.raw = buffer;
            QString problem;
            result.blob = AppleDoubleBlob::parse(buffer, &problem);
            if (result.blob) {
                result.state = StoredBlob::State::present;
            } else {
                result.state = StoredBlob::State::damaged;
                result.problem = problem;
            }
            return result;
        }
        const int error = errno;
        if (error == ERANGE) {
            const ssize_t size = ::lgetxattr(name.constData(), AppleDoubleBlob::attributeName, nullptr, 0);
            if (size < 0)
                continue;
            buffer.resize(size + 64);
            continue;
        }
        if (error == ENODATA) {
            result.state = StoredBlob::State::absent;
        } else if (error == ENOTSUP) {
            result.state = StoredBlob::State::unsupported;
            result.problem = QStringLiteral("the file system does not support user extended attributes");
        } else {
            result.state = StoredBlob::State::unreadable;
            result.problem = errnoText(error);
        }
        return result;
    }
    result.state = StoredBlob::State::unreadable;
    result.problem = QStringLiteral("the Mac attributes keep changing size while being read");
    return result;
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
    if (unix <= double(FileAttributes::macEpochUnixSeconds))
        return CreationStorage::notSet;
    const double whole = std::floor(unix);
    if (whole < double(FileAttributes::earliestStorableUnixSeconds)
        || whole > double(FileAttributes::latestStorableUnixSeconds))
        return CreationStorage::outOfRange;
    *stored = std::int32_t(std::int64_t(whole) - AppleDoubleBlob::dateEpochUnixSeconds);
    return CreationStorage::stored;
}

bool failWith(QString *error, const QString &path, const QString &text)
{
    if (error)
        *error = QStringLiteral("Cannot change the attributes of \"%1\": %2").arg(path, text);
    return false;
}

// Everything a change needs, checked before anything is written.
struct Plan {
    QByteArray name;
    struct statx stx {};
    bool locked = false;
    bool clearImmutableFlag = false;
    bool writeBlob = false;
    QByteArray newBlob;
    std::optional<QByteArray> oldBlob; // as found; absent when the item had none
};

std::optional<FileTime> effectiveCreation(const struct statx &stx)
{
    if (stx.stx_mask & STATX_BTIME)
        return fileTime(stx.stx_btime);
    return fileTime(stx.stx_mtime);
}

// Checks the item and builds the new blob. `newModification` is the modification date about to be
// written, for a blob made now.
std::optional<Plan> prepare(const QString &path, const MacAttributeChanges &changes,
                            std::optional<FileTime> newModification, QString *error)
{
    Plan plan;
    plan.name = nativePath(path);

    std::int32_t storedCreation = 0;
    CreationStorage creation = CreationStorage::notSet;
    if (changes.creationDate) {
        creation = creationStorage(*changes.creationDate, &storedCreation);
        if (creation == CreationStorage::outOfRange) {
            failWith(error, path,
                     QStringLiteral("the creation date %1 cannot be stored (it must lie between 1931-12-13 and "
                                    "2068-01-19)")
                         .arg(changes.creationDate->toQDateTime().toString(Qt::ISODate)));
            return std::nullopt;
        }
    }
    if (changes.label && (*changes.label < 0 || *changes.label > 7)) {
        failWith(error, path, QStringLiteral("the label %1 is not between 0 and 7").arg(*changes.label));
        return std::nullopt;
    }

    int statError = 0;
    if (!statItem(plan.name, &plan.stx, &statError)) {
        failWith(error, path, errnoText(statError));
        return std::nullopt;
    }
    const bool immutableFlag = hasImmutableFlag(plan.stx);

    const MacAttributeChanges &macChanges = changes;
    const bool onlyLockState = !changes.creationDate && !changes.hfsTypeCode && !changes.hfsCreatorCode
                               && !changes.label && !changes.extensionHidden && !changes.invisible;
    const FileKind kind = kindOf(plan.stx.stx_mode);

    // A symbolic link is never followed; its own modification date can still be set.
    if (macChanges.isEmpty()) {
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

    StoredBlob stored = readStoredBlob(plan.name);
    switch (stored.state) {
    case StoredBlob::State::damaged:
        if (macChanges.isEmpty())
            return plan; // a date write leaves the blob alone
        failWith(error, path, QStringLiteral("its Mac attributes are damaged (%1) and were left unchanged")
                                  .arg(stored.problem));
        return std::nullopt;
    case StoredBlob::State::unsupported:
    case StoredBlob::State::unreadable:
        if (macChanges.isEmpty())
            return plan; // no blob to hold a lock: only the kernel flag, checked above
        failWith(error, path, stored.problem);
        return std::nullopt;
    case StoredBlob::State::absent:
    case StoredBlob::State::present:
        break;
    }

    const bool afpLocked = stored.blob && (stored.blob->afpAttributes() & AppleDoubleBlob::afpLockBits);
    plan.locked = afpLocked || immutableFlag;
    if (plan.locked) {
        if (changes.locked == true && onlyLockState)
            return plan; // already locked: nothing to do
        if (changes.locked != false) {
            failWith(error, path, QStringLiteral("the item is locked"));
            return std::nullopt;
        }
    }
    plan.clearImmutableFlag = changes.locked == false && immutableFlag;
    if (macChanges.isEmpty())
        return plan;
    if (changes.locked == false && onlyLockState && !afpLocked)
        return plan; // only the kernel flag (if any) to clear

    AppleDoubleBlob blob = stored.blob ? *stored.blob : AppleDoubleBlob::makeStandard();
    if (!stored.blob) {
        // A new blob keeps the item's dates as they read now, so that it changes nothing but what was asked.
        const std::optional<FileTime> created = effectiveCreation(plan.stx);
        blob.setDate(AppleDoubleBlob::DateKind::creation, created ? blobSeconds(created->seconds) : std::nullopt);
        const FileTime modified = newModification.value_or(fileTime(plan.stx.stx_mtime));
        blob.setDate(AppleDoubleBlob::DateKind::modification, blobSeconds(modified.seconds));
        blob.setDate(AppleDoubleBlob::DateKind::access, blobSeconds(fileTime(plan.stx.stx_atime).seconds));
    }
    if (changes.creationDate) {
        blob.setDate(AppleDoubleBlob::DateKind::creation,
                     creation == CreationStorage::stored ? std::optional<std::int32_t>(storedCreation) : std::nullopt);
    }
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
    plan.newBlob = blob.bytes();
    plan.writeBlob = !stored.blob || plan.newBlob != stored.raw;
    if (stored.blob)
        plan.oldBlob = stored.raw;
    return plan;
}

bool clearImmutable(const QByteArray &name, QString *problem)
{
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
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

bool commit(const QString &path, const Plan &plan, QString *error)
{
    if (plan.clearImmutableFlag) {
        QString problem;
        if (!clearImmutable(plan.name, &problem))
            return failWith(error, path, problem);
    }
    if (plan.writeBlob
        && ::lsetxattr(plan.name.constData(), AppleDoubleBlob::attributeName, plan.newBlob.constData(),
                       size_t(plan.newBlob.size()), 0)
               != 0)
        return failWith(error, path, errnoText(errno));
    return true;
}

// Takes back a blob write of `commit`: the old bytes, or no blob when there was none.
bool undoBlob(const Plan &plan, QString *problem)
{
    if (!plan.writeBlob)
        return true;
    const bool ok = plan.oldBlob ? ::lsetxattr(plan.name.constData(), AppleDoubleBlob::attributeName,
                                               plan.oldBlob->constData(), size_t(plan.oldBlob->size()), 0)
                                       == 0
                                 : ::lremovexattr(plan.name.constData(), AppleDoubleBlob::attributeName) == 0;
    if (!ok)
        *problem = errnoText(errno);
    return ok;
}

} // namespace

std::optional<FileAttributeSet> FileAttributes::read(const QString &path, QString *error)
{
    const QByteArray name = nativePath(path);
    struct statx stx {};
    int statError = 0;
    if (!statItem(name, &stx, &statError)) {
        if (error)
            *error = QStringLiteral("Cannot read the attributes of \"%1\": %2").arg(path, errnoText(statError));
        return std::nullopt;
    }
    FileAttributeSet a;
    a.fileType = kindOf(stx.stx_mode);
    a.size = std::int64_t(stx.stx_size);
    a.permissions = stx.stx_mode & 07777;
    a.ownerId = stx.stx_uid;
    a.groupId = stx.stx_gid;
    a.modificationDate = fileTime(stx.stx_mtime);
    a.accessDate = fileTime(stx.stx_atime);
    a.immutableFlag = hasImmutableFlag(stx);

    // Special files cannot carry user extended attributes; asking would only cost time.
    StoredBlob stored;
    if (a.fileType == FileKind::regular || a.fileType == FileKind::directory)
        stored = readStoredBlob(name);
    if (stored.state == StoredBlob::State::present) {
        const AppleDoubleBlob &blob = *stored.blob;
        a.macAttributes = MacAttributesState::present;
        a.hfsTypeCode = blob.typeCode();
        a.hfsCreatorCode = blob.creatorCode();
        a.finderFlags = blob.finderFlags();
        a.label = (a.finderFlags & AppleDoubleBlob::labelMask) >> 1;
        a.extensionHidden = a.finderFlags & AppleDoubleBlob::extensionHiddenFlag;
        a.invisible = a.finderFlags & AppleDoubleBlob::invisibleFlag;
        a.lockedInMacAttributes = blob.afpAttributes() & AppleDoubleBlob::afpLockBits;
        if (const auto created = blob.date(AppleDoubleBlob::DateKind::creation)) {
            a.creationDate = FileTime{std::int64_t(*created) + AppleDoubleBlob::dateEpochUnixSeconds, 0};
            a.creationDateSource = CreationDateSource::macAttributes;
        } else {
            a.creationDateSource = CreationDateSource::none;
        }
    } else {
        if (stored.state == StoredBlob::State::damaged) {
            a.macAttributes = MacAttributesState::damaged;
            a.macAttributesProblem = stored.problem;
        }
        if (stx.stx_mask & STATX_BTIME) {
            a.creationDate = fileTime(stx.stx_btime);
            a.creationDateSource = CreationDateSource::birthTime;
        } else {
            a.creationDate = a.modificationDate;
            a.creationDateSource = CreationDateSource::modificationTime;
        }
    }
    a.immutable = a.lockedInMacAttributes || a.immutableFlag;
    return a;
}

bool FileAttributes::setDates(const QString &path, std::optional<Date> creationDate,
                              std::optional<FileTime> modificationDate, QString *error)
{
    if (!creationDate && !modificationDate)
        return true;
    MacAttributeChanges changes;
    changes.creationDate = creationDate;
    const std::optional<Plan> plan = prepare(path, changes, modificationDate, error);
    if (!plan)
        return false;
    // The blob goes first because it is the write that fails for want of room or permission, and the
    // one that can be taken back exactly; a refused blob leaves the modification date as it was.
    if (!commit(path, *plan, error))
        return false;
    if (modificationDate) {
        const struct timespec times[2] = {{0, UTIME_OMIT},
                                          {time_t(modificationDate->seconds), long(modificationDate->nanoseconds)}};
        if (::utimensat(AT_FDCWD, plan->name.constData(), times, AT_SYMLINK_NOFOLLOW) != 0) {
            const QString problem = errnoText(errno);
            QString undoProblem;
            if (!undoBlob(*plan, &undoProblem))
                return failWith(error, path,
                                QStringLiteral("%1; its creation date was changed and could not be put back (%2)")
                                    .arg(problem, undoProblem));
            return failWith(error, path, problem);
        }
    }
    return true;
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
    struct stat st {};
    return ::stat(nativePath(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileAttributes::canStoreCreationDate(Date date)
{
    std::int32_t stored = 0;
    return creationStorage(date, &stored) != CreationStorage::outOfRange;
}

} // namespace varnelle
