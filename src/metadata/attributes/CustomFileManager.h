#pragma once

#include "platform/Date.h"
#include "platform/files/FileAttributes.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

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
    // How many times the per-path cache has read an item from the disk, on every thread (for tests and
    // measurements).
    std::uint64_t cachedAttributeReads() const { return m_cachedAttributeReads.load(std::memory_order_relaxed); }

    class ReadAhead;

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
    std::atomic<std::uint64_t> m_cachedAttributeReads{0};
};

// Fills the per-path cache ahead of a pass that asks it about every item of a long list in order, on a
// few threads of its own, so that the pass mostly finds its items cached while it builds their rows.
// A pass that never asks (embedded dates only) costs nothing: the threads start only once the first
// item has shown that the pass asks the cache about the item itself.
//
// The items go in chunks, claimed in list order from one counter by the threads and by the pass alike:
// the pass, entering a chunk nobody has claimed, claims it and reads its items itself as without the
// read-ahead; entering a chunk a thread holds, it waits until that thread is through with it. So no item
// is read twice. A thread reads its chunk's missing items outside the cache's lock; the pass, entering
// the chunk, files them in one locked step, unless invalidateCache() came in between (the cache then grows
// in the pass's heap, as without the read-ahead: grown from the threads' own malloc arenas, it left about
// 90 bytes more per item behind). An item that could not be read is not filed:
// the pass reads it again and reports it as it would have anyway. The threads stay at most a few chunks
// ahead of the pass. Stopping (the pass cancelled, or the object destroyed) ends the threads within one
// item each; the destructor joins them.
//
// Reading each item relative to its folder (statx at a folder opened once per chunk) was left out: the
// threads stay ahead of the pass as it is, so it would save processor time only, not time to the preview.
class CustomFileManager::ReadAhead {
public:
    struct Limits {
        // Shorter lists are read by the pass alone: starting the threads would cost more than they save.
        qsizetype minimumItems = 2000;
        // At most this many threads, and never more than the processors but one (the pass's).
        int maximumThreads = 3;
        qsizetype chunkSize = 256;
        // How many chunks the threads may read ahead of the pass: enough to keep them busy, few enough
        // that the items read and not yet filed take little memory.
        qsizetype chunksAhead = 12;
    };

    // `pathAt` gives the path of an item by its position and is called from the threads; `cancelled`
    // likewise, between items. Both must stay valid until this object is destroyed.
    ReadAhead(CustomFileManager &manager, qsizetype itemCount, std::function<const QString &(qsizetype)> pathAt,
              std::function<bool()> cancelled, Limits limits);
    ReadAhead(CustomFileManager &manager, qsizetype itemCount, std::function<const QString &(qsizetype)> pathAt,
              std::function<bool()> cancelled)
        : ReadAhead(manager, itemCount, std::move(pathAt), std::move(cancelled), Limits{})
    {
    }
    ~ReadAhead();
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    // The pass is about to handle the item at `index`; call it for every item, in order from 0, on the
    // pass's thread. At a chunk's start it claims the chunk or waits for the thread that reads it.
    void enter(qsizetype index);
    // Ends the threads (each finishes the item it reads) and joins them; the pass goes on alone.
    void stop();

    bool started() const { return m_state == State::running || m_state == State::stopped; }
    // Items the threads have read from the disk so far.
    qsizetype itemsRead() const { return m_itemsRead.load(std::memory_order_relaxed); }

private:
    enum class State { off, pending, watching, running, stopped };
    void start(qsizetype index);
    void work();
    bool stopping() const;

    CustomFileManager &m_manager;
    const qsizetype m_itemCount;
    const std::function<const QString &(qsizetype)> m_pathAt;
    const std::function<bool()> m_cancelled;
    const Limits m_limits;
    int m_threadCount = 0;
    State m_state = State::off; // the pass's thread only

    // A chunk's items as a thread read them, until the pass files them in the cache when it gets there.
    struct Chunk {
        bool done = false; // its thread is through with it (it may have stopped half way)
        std::uint64_t generation = 0;
        std::vector<std::pair<const QString *, CachedAttributes>> read;
    };
    std::mutex m_mutex;
    std::condition_variable m_chunkDone;
    std::condition_variable m_passMoved;
    qsizetype m_nextChunk = 0; // the first chunk nobody has claimed
    qsizetype m_passChunk = 0; // the chunk the pass is in
    std::vector<Chunk> m_chunks;
    std::atomic<bool> m_stopping{false}; // set under m_mutex, so that no waiting thread misses it
    std::atomic<qsizetype> m_itemsRead{0};
    std::vector<std::thread> m_threads;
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
