#pragma once

#include "platform/Date.h"
#include "platform/files/FileAttributes.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace varnelle {

enum class ExifToolWriteFlag;

class DateTimeOriginalParser;
class ExifToolHelper;
class FileExtensionHelper;
class MetadataStorage;

// Answers the questions about one file's current values: its file-system dates and attributes (through a
// per-path cache), the embedded dates the extraction filed in the metadata store, the content creation
// date composed from them, and the preview text of a date. Also locks, unlocks and tests for folders.
//
// Called from the main thread, the preview operations and the worker thread at once: the two caches are
// guarded by a lock that is never held while a file is read or extracted, and a value computed across an
// invalidateCache() is not cached.
class CustomFileManager {
public:
    static CustomFileManager &instance();

    // Defaults: the shared extraction helper, store, date parser and file-type lists.
    explicit CustomFileManager(ExifToolHelper *exifToolHelper = nullptr, MetadataStorage *storage = nullptr,
                               const DateTimeOriginalParser *parser = nullptr,
                               const FileExtensionHelper *fileTypes = nullptr);
    ~CustomFileManager();
    CustomFileManager(const CustomFileManager &) = delete;
    CustomFileManager &operator=(const CustomFileManager &) = delete;

    // File-system attributes, read now; an item that cannot be read gives no value. A symbolic link is
    // described itself, not its target.
    std::optional<FileAttributeSet> attributesFor(const QString &path);
    // The dates, the lock and the extension's visibility below are cached per path until
    // invalidateCache(): a few bytes per item rather than a whole attribute set, as a preview asks them
    // of every item of a large list. An item that cannot be read is not cached and is read again.
    std::optional<Date> fileCreationDate(const QString &path);
    std::optional<Date> fileModificationDate(const QString &path);
    std::optional<Date> fileEnclosingDirectoryCreationDate(const QString &path);
    std::optional<Date> fileEnclosingDirectoryModificationDate(const QString &path);
    // "Locked" / "Not Locked", "Hidden" / "Shown" (localized).
    QString lockedFor(const QString &path);
    QString extensionVisibleFor(const QString &path);
    // Whether the item exists and is a folder; asked each time, not cached.
    bool isDirectory(const QString &path) const;
    bool lockFile(const QString &path);
    bool unlockFile(const QString &path);
    // File managers watch the file system themselves: nothing to tell them.
    bool forceFinderUpdateFor(const QString &path);
    // Empties both caches, then the metadata store.
    void invalidateCache();
    // Room in the per-path cache for this many items, so that a pass over a large list fills it without
    // growing it again and again.
    void reserveCache(qsizetype itemCount);

    // Embedded values, read from the store under the exifTool source.
    static bool isUsableExifToolValue(const std::optional<QString> &value);
    std::optional<QString> exifToolRawValueForTag(const QString &tag, const QStringList &preferredGroups, bool anyGroup,
                                                  const QString &path);
    std::optional<Date> exifToolDateForTag(const QString &tag, const QStringList &preferredGroups, bool anyGroup,
                                           const QString &path);

    // Embedded dates; Date::distantPast() when there is none.
    Date fileDateTimeOriginal(const QString &path);
    Date fileDateTimeDigitized(const QString &path);
    Date fileContentCreationDate(const QString &path);
    Date fileMediaCreateDate(const QString &path);
    Date fileQuickTimeCreateDate(const QString &path);
    Date fileQuickTimeCreationDate(const QString &path);
    Date fileQuickTimeModifyDate(const QString &path);
    Date fileXMPDateCreated(const QString &path);
    // One field of the embedded-date table (metadata/dates/EmbeddedDateField.h) as its row says to read
    // it; the brute-force change, which has no field of its own, reads none.
    Date fileEmbeddedDate(const QString &path, ExifToolWriteFlag field);
    // The first embedded date found in a fixed order; cached once found.
    Date fileCompositeContentCreationDate(const QString &path);
    std::optional<QString> exifVersion(const QString &path);

    // "5 Mar 2021 14:05:09" in the current time zone; "----" for the absence of a date and the two
    // "no date" zeros of Mac file systems (1904-01-01 and 1970-01-01 00:00:00 UTC).
    QString formatDateForPreview(Date date) const;

    static Date noHFSPlusCreationDate();
    static Date noHFSPlusModificationDate();

private:
    struct Caches;
    struct CachedAttributes;
    std::optional<CachedAttributes> cachedAttributesFor(const QString &path);
    Date readEmbeddedDate(const QString &path, const QString &tag, const QStringList &groups, bool anyGroup,
                          bool movieGate, bool zeroIsNoDate);
    void obtainMetaData(const QString &path);
    // The first usable stored value for the tag that `accept` takes, by the group order of
    // exifToolRawValueForTag.
    std::optional<QString> firstExifToolValue(const QString &tag, const QStringList &preferredGroups, bool anyGroup,
                                              const QString &path, const std::function<bool(const QString &)> &accept);

    ExifToolHelper *m_exifToolHelper;
    MetadataStorage *m_storage;
    const DateTimeOriginalParser *m_parser;
    const FileExtensionHelper *m_fileTypes;
    std::unique_ptr<Caches> m_caches;
};

// Holds the shared reader and forwards a few of its operations; used where an object is handed around.
class FileManagerProxy {
public:
    std::optional<Date> fileCreationDate(const QString &path) { return CustomFileManager::instance().fileCreationDate(path); }
    bool lockFile(const QString &path) { return CustomFileManager::instance().lockFile(path); }
    bool unlockFile(const QString &path) { return CustomFileManager::instance().unlockFile(path); }
    // Nothing to add.
    template <typename Context> void addInputContext(Context &) {}
};

} // namespace varnelle
