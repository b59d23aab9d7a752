#pragma once

#include "platform/Date.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace varnelle {

// The kind of a file-system item (lstat-style: a symbolic link is itself, never its target).
enum class FileKind { regular, directory, symbolicLink, characterSpecial, blockSpecial, fifo, socket, unknown };

// Where the effective creation date of an item came from.
enum class CreationDateSource {
    macAttributes,    // the create date of the Mac attributes blob
    dosAttributes,    // no blob: the create time in Samba's DOS attributes (user.DOSATTRIB)
    birthTime,        // no blob nor DOS create time: the birth time the file system reports
    modificationTime, // no blob and no birth time: the modification date stands in
    none,             // the blob says "not set": the item has no creation date
};

// Whether the item carries Mac attributes (or Samba's DOS attributes), and whether they can be read.
enum class MacAttributesState { absent, present, damaged };

// Everything the upper layers ask about one item, read in one go without following a final symbolic link.
struct FileAttributeSet {
    FileKind fileType = FileKind::unknown;
    std::int64_t size = 0;                 // bytes
    std::uint32_t permissions = 0;         // st_mode & 07777
    std::uint32_t ownerId = 0;
    std::uint32_t groupId = 0;
    // Which item this is: a rename that replaces it, even by a link to it, gives another pair.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    // The blob's create date; without a blob the DOS attributes' create time, else the birth time, else
    // the modification date. Absent only when the blob says "not set".
    std::optional<FileTime> creationDate;
    CreationDateSource creationDateSource = CreationDateSource::none;
    FileTime modificationDate;
    FileTime accessDate;
    FileTime statusChangeDate; // moves with every change of the item, its attributes included

    bool immutable = false;                // locked: any of the three below
    bool lockedInMacAttributes = false;    // any of the AFP write/rename/delete-inhibit bits
    bool lockedInDosAttributes = false;    // the DOS read-only attribute, which SMB clients see as the lock
    bool immutableFlag = false;            // the kernel's immutable flag (chattr +i)

    bool extensionHidden = false;
    bool invisible = false;                // the Finder's invisible flag (see isHiddenItem)
    bool alias = false;                    // the Finder's alias flag: a Mac alias file
    int label = 0;                         // colour label 0-7, 0 = none
    std::uint16_t finderFlags = 0;
    std::uint32_t hfsTypeCode = 0;         // four characters, first in the highest byte
    std::uint32_t hfsCreatorCode = 0;

    // A damaged blob leaves every Mac field above at its default, and says what is wrong here.
    MacAttributesState macAttributes = MacAttributesState::absent;
    QString macAttributesProblem;
    // Samba's DOS attributes (user.DOSATTRIB); an unknown version counts as damaged. A damaged value
    // gives neither a create time nor the read-only attribute.
    MacAttributesState dosAttributes = MacAttributesState::absent;
    QString dosAttributesProblem;
    // Both values as found when present (shared, not copied), so that a change planned from this read
    // need not read the item again.
    QByteArray macAttributesBytes;
    QByteArray dosAttributesBytes;

    std::optional<Date> creationDateValue() const
    {
        return creationDate ? std::optional<Date>(creationDate->toDate()) : std::nullopt;
    }
    Date modificationDateValue() const { return modificationDate.toDate(); }
};

// Hidden as a Linux file manager and a Mac both show it: the name begins with ".", or the item carries the
// Finder's invisible flag in its Mac attributes (as "Icon\r" files and hidden files do that reach a Linux
// share from a Mac).
inline bool isHiddenItem(const QString &fileName, const FileAttributeSet &attributes)
{
    return fileName.startsWith(QLatin1Char('.')) || attributes.invisible;
}

// What one status call tells of an item (no extended attributes read): enough to sort by size or by
// modification date.
struct FileStatus {
    FileKind fileType = FileKind::unknown;
    std::int64_t size = 0;
    FileTime modificationDate;
    std::uint64_t device = 0; // as in FileAttributeSet
    std::uint64_t inode = 0;
};

// Mac attribute changes made with one read-modify-write of the blob. Unset members are left as they are.
struct MacAttributeChanges {
    // Stored in whole seconds (rounded down). 1904-01-01 00:00:00 UTC, the zero of Mac dates that the
    // "remove" actions write, is stored as "not set"; any other date outside 1931-12-13 20:45:53 ...
    // 2068-01-19 03:14:07 UTC cannot be stored and is refused.
    std::optional<Date> creationDate;
    std::optional<std::uint32_t> hfsTypeCode;
    std::optional<std::uint32_t> hfsCreatorCode;
    std::optional<int> label;              // 0-7; any other value is refused
    std::optional<bool> extensionHidden;
    std::optional<bool> invisible;
    // true sets the AFP lock bits and the DOS read-only attribute; false clears them and the kernel
    // immutable flag (where permitted).
    std::optional<bool> locked;

    bool isEmpty() const
    {
        return !creationDate && !hfsTypeCode && !hfsCreatorCode && !label && !extensionHidden && !invisible
               && !locked;
    }
};

// Reads and sets the Mac attributes and file dates of real files. Stateless and thread-safe.
//
// SMB servers serve the creation date and the lock from Samba's DOS attributes (user.DOSATTRIB), not
// from the blob, so a creation date is written to both (the DOS create time only where the item already
// has DOS attributes or is given a date), and so is the lock (as the read-only attribute).
//
// Every call reaches the item through its place (ItemPlace.h: during a run, the folders its scan found,
// opened without following links) and works on the item opened there (O_PATH), never on the target of a
// symbolic link nor on what its name stands for later. Every setter checks everything it can
// before it writes anything (a creation date that cannot be stored, a damaged blob or damaged DOS
// attributes it would have to change, a file system without user extended attributes, a locked item), and
// on failure returns false with a message naming the file in `error`. Damaged values are never
// overwritten, and a failed call leaves both attributes as they were. A locked item refuses every change
// except one that unlocks it (the unlock is made first). A file or folder its owner keeps read-only is
// written, by its owner, with the owner's write permission for the attribute writes alone
// (OwnerWriteAccess.h).
class FileAttributes {
public:
    // Oldest and newest creation dates the blob can hold, as Unix seconds, and the Mac "no date" zero.
    static constexpr std::int64_t earliestStorableUnixSeconds = 946684800LL - 2147483647LL; // 1931-12-13
    static constexpr std::int64_t latestStorableUnixSeconds = 946684800LL + 2147483647LL;   // 2068-01-19
    static constexpr std::int64_t macEpochUnixSeconds = -2082844800LL;                      // 1904-01-01
    // How far a file system may round a modification date and still count as keeping it (FAT keeps even
    // seconds).
    static constexpr std::int64_t modificationDateTolerance = 2;

    // The item's attributes; nullopt (with `error`) when it cannot be read (missing, no permission).
    // A damaged blob is not an error here: see FileAttributeSet::macAttributes.
    static std::optional<FileAttributeSet> read(const QString &path, QString *error = nullptr);
    // The fields of read() that need no extended attribute, with one call; nullopt when read() fails.
    static std::optional<FileStatus> readStatus(const QString &path);

    // Sets the given dates after checking both: the creation date first (in the blob), then the
    // modification date (nanoseconds, the access date is left alone). A modification date the item's file
    // system would not keep (ext4 holds 1901-12-13 ... 2446-05-10, FAT 1980 ... 2107; outside, the kernel
    // stores the nearest date it can) is refused before anything is written, where the file system can be
    // asked (a nameless scratch file of the item's folder, which vanishes with its descriptor); otherwise
    // it is read back, and a date not kept (within modificationDateTolerance) is taken back. When the
    // modification date cannot be set or is not kept, the blob and the old modification date are put
    // back as they were, so that a failed call changes neither. Nothing given: true, nothing touched.
    // `current`, when given, is what read() said of the item a moment ago in the same run, and the item is
    // not read again before the write where that says all the write needs: one status call shows that
    // the item has not changed since (its status change date), and the kind, lock and the bytes of its
    // Mac and DOS attributes are then taken from `current`. A changed item or a damaged value is read as
    // without it. The modification date is read back after the write either way.
    static bool setDates(const QString &path, std::optional<Date> creationDate,
                         std::optional<FileTime> modificationDate, QString *error = nullptr,
                         const FileAttributeSet *current = nullptr);

    // Applies Mac attribute changes in one blob write (creating the blob when absent, its other dates
    // taken from the file). Empty changes: true, nothing touched.
    static bool apply(const QString &path, const MacAttributeChanges &changes, QString *error = nullptr);

    // Shorthands for the above.
    static bool setCreationDate(const QString &path, Date date, QString *error = nullptr);
    static bool setModificationDate(const QString &path, FileTime time, QString *error = nullptr);
    static bool setHFSCodes(const QString &path, std::optional<std::uint32_t> typeCode,
                            std::optional<std::uint32_t> creatorCode, QString *error = nullptr);
    static bool setLabel(const QString &path, int label, QString *error = nullptr);
    static bool setExtensionHidden(const QString &path, bool hidden, QString *error = nullptr);
    static bool setInvisible(const QString &path, bool invisible, QString *error = nullptr);
    static bool setLocked(const QString &path, bool locked, QString *error = nullptr);

    // isHiddenItem() for the item at the path, reading only its Mac attributes (none, or damaged: only the
    // name decides).
    static bool isHidden(const QString &path);

    // Whether a creation date can be stored (range check only; see MacAttributeChanges::creationDate).
    static bool canStoreCreationDate(Date date);
    // Whether the item can store a creation date at all: a file or folder, on a file system with user
    // extended attributes, that this process may write or owns (a symbolic link, a special file, a file
    // system without them or a read-only file of another user cannot; a lock is not asked about here).
    static bool canTakeCreationDate(const QString &path);
    // Whether a creation date is the Mac zero date, which removes the creation date.
    static bool isRemovedCreationDate(Date date);
    // Whether two modification dates are the same as far as a file system keeps them.
    static bool keepsModificationDate(FileTime written, FileTime kept);

    // Whether the path names a folder, following a final symbolic link (as QFileInfo::isDir does, but for
    // every name, whatever its bytes).
    static bool isDirectory(const QString &path);
};

} // namespace varnelle
