/*
 * Answers per-file questions from two places: file-system attributes, read on demand into a hash
 * keyed by path, and embedded dates, looked up in the metadata store after an extraction request.
 * Lookups note a generation number under the lock, do the slow work unlocked, and file the result
 * only if the number still stands. The read-ahead moves from pending through watching to running
 * as a pass calls enter(), its threads handing finished chunks back to that pass, which files them
 * in the hash. The composite date walks the single-date readers in order and keeps the first real
 * one.
 */
#include "metadata/attributes/CustomFileManager.h"

#include "metadata/dates/DateTimeOriginalParser.h"
#include "metadata/dates/EmbeddedDateField.h"
#include "metadata/dates/DisplayDateFormatter.h"
#include "metadata/extraction/ExifToolHelper.h"
#include "metadata/filetypes/FileExtensionHelper.h"
#include "metadata/store/MetadataStorage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <system_error>

namespace varnelle {

namespace {

// Gives the enclosing folder by text alone, without touching the disk. "/a/b/" loses its trailing
// slash and gives "/a"; "/a" gives "/", and so does "/" itself. A name without a slash gives an
// empty string, which callers take as having no parent.
QString parentOf(const QString &path)
{
    QString trimmed = path;
    // Stops at one character, so that the root keeps its only slash.
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    // Cutting to the left of a slash at position 0 would leave nothing, so the root is returned in
    // its own right.
    if (slash == 0)
        return QStringLiteral("/");
    return trimmed.left(slash);
}

// Whether the pass on this thread asked the cache about the item a read-ahead watches (see
// CustomFileManager::ReadAhead::enter).
struct AttributeAskWatch {
    // The path is borrowed from the pass's list, not copied, so the watch is reset before that
    // list can go away. It is looked at only while the manager matches, which a null manager never
    // does.
    const CustomFileManager *manager = nullptr;
    const QString *path = nullptr;
    bool asked = false;
};
// One watch per thread: a lookup of the same path by another thread does not count as the pass
// asking.
thread_local AttributeAskWatch attributeAskWatch;

QStringList groups(std::initializer_list<const char *> names)
{
    QStringList result;
    for (const char *name : names)
        result << QString::fromLatin1(name);
    return result;
}

} // namespace

// What the per-path cache keeps of an attribute set: 32 bytes, where the set holds several hundred.
struct CustomFileManager::CachedAttributes {
    std::int64_t creationSeconds = 0;
    std::int64_t modificationSeconds = 0;
    std::int32_t creationNanoseconds = 0;
    std::int32_t modificationNanoseconds = 0;
    // Kept apart from the seconds because 0 seconds is a real moment, 1970-01-01 UTC, and cannot
    // also stand for an absent date.
    bool hasCreationDate = false;
    bool immutable = false;
    bool extensionHidden = false;

    // An absent creation date is stored as zeros with the flag false; creationDate() tests the
    // flag before it uses them.
    explicit CachedAttributes(const FileAttributeSet &attributes)
        : creationSeconds(attributes.creationDate ? attributes.creationDate->seconds : 0),
          modificationSeconds(attributes.modificationDate.seconds),
          creationNanoseconds(attributes.creationDate ? attributes.creationDate->nanoseconds : 0),
          modificationNanoseconds(attributes.modificationDate.nanoseconds),
          hasCreationDate(attributes.creationDate.has_value()),
          immutable(attributes.immutable),
          extensionHidden(attributes.extensionHidden)
    {
    }
    std::optional<Date> creationDate() const
    {
        return hasCreationDate ? std::optional<Date>(FileTime{creationSeconds, creationNanoseconds}.toDate()) : std::nullopt;
    }
    Date modificationDate() const { return FileTime{modificationSeconds, modificationNanoseconds}.toDate(); }
};

struct CustomFileManager::Caches {
    std::mutex mutex;
    // Bumped by every invalidation, so that a value read before it is not cached after it.
    std::uint64_t generation = 0;
    // Filled by cachedAttributesFor() and by ReadAhead::enter(), both of which check the
    // generation first.
    QHash<QString, CachedAttributes> attributesCache;
    QHash<QString, Date> compositeContentCreationDateCache;
};

// The object is created on first use and never deleted, so its caches and mutex still exist for
// code that runs while other statics are being destroyed.
CustomFileManager &CustomFileManager::instance()
{
    static CustomFileManager *const shared = new CustomFileManager;
    return *shared;
}

// A null store, parser or type list is replaced by the shared one here, while a null extraction
// helper stays null and is resolved in obtainMetaData(). None of the four is owned, so objects
// passed in must outlive this one.
CustomFileManager::CustomFileManager(ExifToolHelper *exifToolHelper, MetadataStorage *storage,
                                     const DateTimeOriginalParser *parser, const FileExtensionHelper *fileTypes)
    : m_exifToolHelper(exifToolHelper),
      m_storage(storage ? storage : &MetadataStorage::shared()),
      m_parser(parser ? parser : &DateTimeOriginalParser::sharedInstance()),
      m_fileTypes(fileTypes ? fileTypes : &FileExtensionHelper::shared()),
      m_caches(std::make_unique<Caches>())
{
}

// Defined here, where Caches is complete; the unique_ptr could not delete it from the header.
CustomFileManager::~CustomFileManager() = default;

Date CustomFileManager::noHFSPlusCreationDate()
{
    return Date::fromUnixSeconds(double(FileAttributes::macEpochUnixSeconds));
}

Date CustomFileManager::noHFSPlusModificationDate()
{
    return Date::fromUnixSeconds(0.0); // 1970-01-01 00:00:00 UTC
}

// MARK: file-system attributes

std::optional<FileAttributeSet> CustomFileManager::attributesFor(const QString &path)
{
    return FileAttributes::read(path);
}

// Looks in the hash, and on a miss reads the disk with the lock released. Two threads that miss
// the same path at once may both read it; the later insert replaces the earlier one.
std::optional<CustomFileManager::CachedAttributes> CustomFileManager::cachedAttributesFor(const QString &path)
{
    // Noted before the lookup, so a cache hit counts as asking just as a miss does. This is how
    // ReadAhead::enter() learns that the pass uses the cache.
    if (attributeAskWatch.manager == this && !attributeAskWatch.asked && path == *attributeAskWatch.path)
        attributeAskWatch.asked = true;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(m_caches->mutex);
        const auto hit = m_caches->attributesCache.constFind(path);
        if (hit != m_caches->attributesCache.cend())
            return *hit;
        generation = m_caches->generation;
    }
    const std::optional<FileAttributeSet> attributes = FileAttributes::read(path);
    m_cachedAttributeReads.fetch_add(1, std::memory_order_relaxed);
    if (!attributes)
        return std::nullopt;
    const CachedAttributes cached(*attributes);
    std::lock_guard lock(m_caches->mutex);
    // If the miss was seen in generation 4 and an invalidation has since made it 5, the value
    // still goes to the caller but is not filed, as it may describe the file before the change.
    if (m_caches->generation == generation)
        m_caches->attributesCache.insert(path, cached);
    return cached;
}

std::optional<Date> CustomFileManager::fileCreationDate(const QString &path)
{
    const auto attributes = cachedAttributesFor(path);
    return attributes ? attributes->creationDate() : std::nullopt;
}

std::optional<Date> CustomFileManager::fileModificationDate(const QString &path)
{
    const auto attributes = cachedAttributesFor(path);
    return attributes ? std::optional<Date>(attributes->modificationDate()) : std::nullopt;
}

// The folder goes through the same per-path cache, so items that share a folder share one entry
// for it.
std::optional<Date> CustomFileManager::fileEnclosingDirectoryCreationDate(const QString &path)
{
    const QString parent = parentOf(path);
    return parent.isEmpty() ? std::nullopt : fileCreationDate(parent);
}

std::optional<Date> CustomFileManager::fileEnclosingDirectoryModificationDate(const QString &path)
{
    const QString parent = parentOf(path);
    return parent.isEmpty() ? std::nullopt : fileModificationDate(parent);
}

// An item without readable attributes falls into the second branch and gives the "Not Locked"
// text; extensionVisibleFor() likewise gives "Shown".
QString CustomFileManager::lockedFor(const QString &path)
{
    const auto attributes = cachedAttributesFor(path);
    return attributes && attributes->immutable ? QCoreApplication::translate("App", "Locked")
                                               : QCoreApplication::translate("App", "Not Locked");
}

QString CustomFileManager::extensionVisibleFor(const QString &path)
{
    const auto attributes = cachedAttributesFor(path);
    return attributes && attributes->extensionHidden ? QCoreApplication::translate("App", "Hidden")
                                                     : QCoreApplication::translate("App", "Shown");
}

bool CustomFileManager::isDirectory(const QString &path) const
{
    return FileAttributes::isDirectory(path);
}

// Works on the file and leaves the per-path cache alone: an entry already there keeps answering
// lockedFor() until invalidateCache().
bool CustomFileManager::lockFile(const QString &path)
{
    return FileAttributes::setLocked(path, true);
}

bool CustomFileManager::unlockFile(const QString &path)
{
    return FileAttributes::setLocked(path, false);
}

bool CustomFileManager::forceFinderUpdateFor(const QString &)
{
    return true;
}

void CustomFileManager::reserveCache(qsizetype itemCount)
{
    std::lock_guard lock(m_caches->mutex);
    // Only a request above the present capacity reaches the hash. Clearing a QHash frees its
    // memory, so a reservation does not outlast invalidateCache().
    if (m_caches->attributesCache.capacity() < itemCount)
        m_caches->attributesCache.reserve(itemCount);
}

void CustomFileManager::invalidateCache()
{
    {
        std::lock_guard lock(m_caches->mutex);
        // The bump and the clearing share one lock. Were they separate, a reader holding the old
        // number could slip an old value into the hash just after it was emptied.
        ++m_caches->generation;
        m_caches->attributesCache.clear();
        m_caches->compositeContentCreationDateCache.clear();
    }
    m_storage->clear();
}

// MARK: read-ahead

CustomFileManager::ReadAhead::ReadAhead(CustomFileManager &manager, qsizetype itemCount,
                                        std::function<const QString &(qsizetype)> pathAt,
                                        std::function<bool()> cancelled, Limits limits)
    : m_manager(manager),
      m_itemCount(itemCount),
      m_pathAt(std::move(pathAt)),
      m_cancelled(std::move(cancelled)),
      m_limits(limits),
      m_threadCount(std::min(limits.maximumThreads, int(std::thread::hardware_concurrency()) - 1))
{
    // At least two items are needed, because the decision to start falls on the second enter().
    // With four processors and the default limit the thread count is min(3, 3) = 3; with one, or
    // where the count is unknown and reported as 0, it is not positive and the read-ahead stays
    // off.
    if (itemCount >= std::max<qsizetype>(limits.minimumItems, 2) && m_threadCount > 0 && limits.chunkSize > 0)
        m_state = State::pending;
}

CustomFileManager::ReadAhead::~ReadAhead()
{
    stop();
}

// Runs the state machine on the pass's thread. The first call sets the watch on its item, the
// second sees whether that item was asked about and starts the threads or turns the read-ahead off
// for good, and later calls act only at chunk boundaries.
void CustomFileManager::ReadAhead::enter(qsizetype index)
{
    switch (m_state) {
    case State::off:
    case State::stopped:
        return;
    case State::pending:
        // Whether the pass asks about this item tells whether it asks about every item.
        attributeAskWatch = {&m_manager, &m_pathAt(index), false};
        m_state = State::watching;
        return;
    case State::watching: {
        // Taken before the reset on the next line, which also drops the pointer to the caller's
        // path.
        const bool asked = attributeAskWatch.asked;
        attributeAskWatch = {};
        if (asked && index < m_itemCount)
            start(index);
        else
            m_state = State::off;
        return;
    }
    case State::running:
        break;
    }
    // With chunks of 256, items 256, 512 and so on reach the code below; those in between return
    // without taking a lock.
    if (index % m_limits.chunkSize != 0)
        return;
    const qsizetype chunk = index / m_limits.chunkSize;
    Chunk entered;
    {
        std::unique_lock lock(m_mutex);
        // Moving this forward widens the window that work() waits on, so threads held back may
        // claim again once notified below.
        m_passChunk = chunk;
        // Every chunk before this one has been claimed, by the pass or a thread.
        if (m_nextChunk == chunk) {
            ++m_nextChunk;
        } else {
            // The chunk belongs to a thread, which marks it done even when it gives up early, so
            // this wait ends. Moving the result out also takes its memory from the slot.
            m_chunkDone.wait(lock, [&] { return m_chunks[std::size_t(chunk)].done; });
            entered = std::move(m_chunks[std::size_t(chunk)]);
        }
    }
    m_passMoved.notify_all();
    if (entered.read.empty())
        return;
    Caches &caches = *m_manager.m_caches;
    std::lock_guard lock(caches.mutex);
    // The cache was emptied after the thread looked at it, so the whole chunk is dropped and the
    // pass reads these items through cachedAttributesFor().
    if (caches.generation != entered.generation)
        return;
    // Another caller may have filed the same path while the thread was reading; that entry is
    // kept.
    for (const auto &[path, cached] : entered.read)
        if (!caches.attributesCache.contains(*path))
            caches.attributesCache.insert(*path, cached);
}

void CustomFileManager::ReadAhead::start(qsizetype index)
{
    // Rounds up so that a short last chunk counts: 2000 items in chunks of 256 give 2255 / 256 =
    // 8, the last one holding 208 items.
    const qsizetype chunks = (m_itemCount + m_limits.chunkSize - 1) / m_limits.chunkSize;
    {
        std::lock_guard lock(m_mutex);
        // Sized before any thread exists and not resized later, which lets work() take the size
        // without the lock.
        m_chunks.resize(std::size_t(chunks));
        // The pass reads the rest of the chunk it is in itself.
        m_passChunk = index / m_limits.chunkSize;
        m_nextChunk = m_passChunk + 1;
    }
    // Set before the threads are created, so that stop() joins whichever did start if a later one
    // fails. If none starts, m_nextChunk moves only with the pass, which then claims each chunk
    // itself.
    m_state = State::running;
    m_threads.reserve(std::size_t(m_threadCount));
    try {
        for (int t = 0; t < m_threadCount; ++t)
            m_threads.emplace_back([this] { work(); });
    } catch (const std::system_error &) {
        // No more threads to be had: the ones started do the work, or the pass alone.
    }
}

void CustomFileManager::ReadAhead::stop()
{
    // The watch points at a path owned by the caller and must not outlast the pass.
    if (m_state == State::watching)
        attributeAskWatch = {};
    if (m_state != State::running) {
        m_state = State::off;
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_passMoved.notify_all();
    // Joined with m_mutex released: a thread needs it to hand over its last chunk, and holding it
    // here would leave both sides waiting.
    for (std::thread &thread : m_threads)
        thread.join();
    m_threads.clear();
    m_state = State::stopped;
}

// Polled by the threads before each read. The cancel function may be empty, and calling an empty
// std::function would throw.
bool CustomFileManager::ReadAhead::stopping() const
{
    return m_stopping.load(std::memory_order_relaxed) || (m_cancelled && m_cancelled());
}

// Body of each thread: claim the next chunk, list what the cache lacks, read that without any
// lock, hand the result over, and repeat until the chunks run out or a stop is asked for.
void CustomFileManager::ReadAhead::work()
{
    Caches &caches = *m_manager.m_caches;
    const qsizetype chunkCount = qsizetype(m_chunks.size());
    std::vector<const QString *> wanted;
    wanted.reserve(std::size_t(m_limits.chunkSize));
    for (;;) {
        qsizetype chunk = 0;
        {
            std::unique_lock lock(m_mutex);
            m_passMoved.wait(lock, [&] {
                // With 12 chunks ahead and the pass in chunk 0, chunks up to 11 may be claimed;
                // chunk 12 waits until the pass enters chunk 1.
                return m_stopping || m_nextChunk >= chunkCount || m_nextChunk < m_passChunk + m_limits.chunksAhead;
            });
            if (m_stopping || m_nextChunk >= chunkCount)
                return;
            // Taken and advanced under the lock that enter() also claims with, so a chunk has just
            // one reader.
            chunk = m_nextChunk++;
        }
        // Built locally and moved into its slot at the end, so m_mutex is not held during disk
        // reads.
        Chunk claimed;
        const qsizetype begin = chunk * m_limits.chunkSize;
        const qsizetype end = std::min(begin + m_limits.chunkSize, m_itemCount);
        // What the cache lacks, and the generation it lacks it in: a value read across an invalidation
        // is not filed.
        wanted.clear();
        {
            std::lock_guard lock(caches.mutex);
            claimed.generation = caches.generation;
            for (qsizetype i = begin; i < end; ++i) {
                const QString &path = m_pathAt(i);
                if (!caches.attributesCache.contains(path))
                    wanted.push_back(&path);
            }
        }
        claimed.read.reserve(wanted.size());
        bool stopped = false;
        for (const QString *path : wanted) {
            // Items left over after a stop are simply missing from the result, and the pass reads
            // them when it asks.
            if ((stopped = stopping()))
                break;
            const std::optional<FileAttributeSet> attributes = FileAttributes::read(*path);
            m_manager.m_cachedAttributeReads.fetch_add(1, std::memory_order_relaxed);
            m_itemsRead.fetch_add(1, std::memory_order_relaxed);
            if (attributes)
                claimed.read.emplace_back(path, CachedAttributes(*attributes));
        }
        // Set after an early stop too; otherwise a pass already waiting for this chunk in enter()
        // would wait forever.
        claimed.done = true;
        {
            std::lock_guard lock(m_mutex);
            m_chunks[std::size_t(chunk)] = std::move(claimed);
        }
        m_chunkDone.notify_all();
        if (stopped)
            return;
    }
}

// MARK: embedded values

bool CustomFileManager::isUsableExifToolValue(const std::optional<QString> &value)
{
    // Rejects a missing value, an empty one, and a zero date such as "0000:00:00 00:00:00", so the
    // search goes on to the next group.
    return value && !value->isEmpty() && !value->startsWith(QLatin1String("0000:00:00"));
}

// Tries the preferred groups in the order given, then, if anyGroup is set, every stored key of
// that tag. A value that is unusable or refused by accept does not end the search.
std::optional<QString> CustomFileManager::firstExifToolValue(const QString &tag, const QStringList &preferredGroups,
                                                             bool anyGroup, const QString &path,
                                                             const std::function<bool(const QString &)> &accept)
{
    // For the tag CreateDate and the group ExifIFD the key is "ExifIFD:CreateDate#". The leading
    // colon matters in the search over all keys: without it "QuickTime:MediaCreateDate#" would
    // also match CreateDate.
    const QString suffix = QLatin1Char(':') + tag + QLatin1Char('#');
    const auto acceptable = [&](const std::optional<QString> &value) { return isUsableExifToolValue(value) && accept(*value); };
    for (const QString &group : preferredGroups) {
        std::optional<QString> value = m_storage->getStringValue(path, group + suffix, MetadataSource::exifTool);
        if (acceptable(value))
            return value;
    }
    if (!anyGroup)
        return std::nullopt;
    QStringList keys = m_storage->getKeysForAllAvailableStringValues(path, MetadataSource::exifTool);
    // Makes the choice among several matching groups independent of the order in which the store
    // lists its keys.
    std::sort(keys.begin(), keys.end()); // plain UTF-16 comparison
    for (const QString &key : std::as_const(keys)) {
        if (!key.endsWith(suffix))
            continue;
        std::optional<QString> value = m_storage->getStringValue(path, key, MetadataSource::exifTool);
        if (acceptable(value))
            return value;
    }
    return std::nullopt;
}

std::optional<QString> CustomFileManager::exifToolRawValueForTag(const QString &tag, const QStringList &preferredGroups,
                                                                 bool anyGroup, const QString &path)
{
    return firstExifToolValue(tag, preferredGroups, anyGroup, path, [](const QString &) { return true; });
}

// The parser serves as the acceptance test during the search and is run once more on the chosen
// text to get the date itself.
std::optional<Date> CustomFileManager::exifToolDateForTag(const QString &tag, const QStringList &preferredGroups,
                                                          bool anyGroup, const QString &path)
{
    // A date that is blank ("    :  :     :  :  ") or does not parse is as good as none: the next group's
    // date is taken.
    const std::optional<QString> text = firstExifToolValue(
        tag, preferredGroups, anyGroup, path, [this](const QString &value) { return m_parser->parseISO8601(value).has_value(); });
    if (!text)
        return std::nullopt;
    return m_parser->parseISO8601(*text);
}

void CustomFileManager::obtainMetaData(const QString &path)
{
    // The shared helper is looked up at the first extraction rather than at construction, so
    // creating a manager does not bring it into being.
    ExifToolHelper &helper = m_exifToolHelper ? *m_exifToolHelper : ExifToolHelper::sharedInstance();
    helper.obtainMetaDataFor(path);
}

// Common path of the single-date readers: the type gate, then extraction, then the store lookup,
// which relies on extraction having been requested first. Each way of having no date ends in
// distantPast(), so callers test one value only.
Date CustomFileManager::readEmbeddedDate(const QString &path, const QString &tag, const QStringList &groupList,
                                         bool anyGroup, bool movieGate, bool zeroIsNoDate)
{
    // Comes before the extraction, so a file of the wrong type costs none.
    if (movieGate && !m_fileTypes->isMovieContentCreationReadingCompatibleFormatExtensions(path))
        return Date::distantPast();
    obtainMetaData(path);
    const std::optional<Date> date = exifToolDateForTag(tag, groupList, anyGroup, path);
    if (!date)
        return Date::distantPast();
    // QuickTime writes its zero date where a date was never set.
    static const int zeroYear =
        QDateTime::fromSecsSinceEpoch(qint64(quickTimeFirstUnixSeconds()), QTimeZone::utc()).date().year();
    // Compares calendar years in local time, so any date in the zero's year counts as unset, not
    // just the zero moment.
    if (zeroIsNoDate && date->toQDateTime().toLocalTime().date().year() == zeroYear)
        return Date::distantPast();
    return *date;
}

Date CustomFileManager::fileEmbeddedDate(const QString &path, ExifToolWriteFlag flag)
{
    // This field draws on several tags that depend on the file type, while a table row names a
    // single tag, so it has its own reader.
    if (flag == ExifToolWriteFlag::dateTimeDigitized)
        return fileDateTimeDigitized(path);
    const EmbeddedDateField &field = embeddedDateField(flag);
    if (field.readTag.isEmpty())
        return Date::distantPast();
    return readEmbeddedDate(path, field.readTag, field.readGroups, field.readAnyGroup, field.moviesOnly,
                            field.zeroIsNoDate);
}

Date CustomFileManager::fileDateTimeOriginal(const QString &path)
{
    return fileEmbeddedDate(path, ExifToolWriteFlag::dateTimeOriginal);
}

// For still formats with Exif the order is CreateDate in ExifIFD, then IFD0, then
// DateTimeDigitized in XMP-exif, then CreateDate in XMP-xmp. Movies and other files are asked for
// the XMP-exif tag alone, so a movie's own CreateDate is not taken for a digitizing date.
Date CustomFileManager::fileDateTimeDigitized(const QString &path)
{
    obtainMetaData(path);
    std::optional<Date> date;
    if (m_fileTypes->isExifTimestampReadingCompatibleFormat(path)
        && !m_fileTypes->isMovieContentCreationReadingCompatibleFormatExtensions(path)) {
        date = exifToolDateForTag(QStringLiteral("CreateDate"), groups({"ExifIFD", "IFD0"}), false, path);
        if (!date)
            date = exifToolDateForTag(QStringLiteral("DateTimeDigitized"), groups({"XMP-exif"}), false, path);
        if (!date)
            date = exifToolDateForTag(QStringLiteral("CreateDate"), groups({"XMP-xmp"}), false, path);
    } else {
        date = exifToolDateForTag(QStringLiteral("DateTimeDigitized"), groups({"XMP-exif"}), false, path);
    }
    return date.value_or(Date::distantPast());
}

Date CustomFileManager::fileContentCreationDate(const QString &path)
{
    return fileEmbeddedDate(path, ExifToolWriteFlag::contentCreationDate);
}

Date CustomFileManager::fileMediaCreateDate(const QString &path)
{
    return fileEmbeddedDate(path, ExifToolWriteFlag::mediaCreateDate);
}

Date CustomFileManager::fileQuickTimeCreateDate(const QString &path)
{
    return fileEmbeddedDate(path, ExifToolWriteFlag::quickTimeCreateDate);
}

Date CustomFileManager::fileQuickTimeCreationDate(const QString &path)
{
    return fileEmbeddedDate(path, ExifToolWriteFlag::quickTimeCreationDate);
}

// Passes its tag and groups directly instead of using a table row. Without the movie gate, a still
// image can answer too, from IFD0 or XMP-xmp.
Date CustomFileManager::fileQuickTimeModifyDate(const QString &path)
{
    return readEmbeddedDate(path, QStringLiteral("ModifyDate"), groups({"QuickTime", "IFD0", "XMP-xmp"}), false, false,
                            true);
}

Date CustomFileManager::fileXMPDateCreated(const QString &path)
{
    return readEmbeddedDate(path, QStringLiteral("DateCreated"), groups({"XMP-photoshop"}), false, false, true);
}

// Readers run with the lock released, since they may extract. A file without any date is not
// cached, so each call for it goes through all the readers again.
Date CustomFileManager::fileCompositeContentCreationDate(const QString &path)
{
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(m_caches->mutex);
        const auto hit = m_caches->compositeContentCreationDateCache.constFind(path);
        if (hit != m_caches->compositeContentCreationDateCache.cend())
            return *hit;
        generation = m_caches->generation;
    }
    using Reader = Date (CustomFileManager::*)(const QString &);
    // The order is the priority: with both an original and a media create date present, the
    // original wins. Reordering the entries changes which date is reported.
    static constexpr Reader readers[] = {
        &CustomFileManager::fileDateTimeOriginal,      &CustomFileManager::fileDateTimeDigitized,
        &CustomFileManager::fileQuickTimeCreationDate, &CustomFileManager::fileContentCreationDate,
        &CustomFileManager::fileMediaCreateDate,       &CustomFileManager::fileQuickTimeCreateDate,
        &CustomFileManager::fileXMPDateCreated,
    };
    for (const Reader reader : readers) {
        const Date date = (this->*reader)(path);
        if (date.isDistantPast())
            continue;
        std::lock_guard lock(m_caches->mutex);
        // Same rule as for attributes: a date found across an invalidation is returned but not
        // kept.
        if (m_caches->generation == generation)
            m_caches->compositeContentCreationDateCache.insert(path, date);
        return date;
    }
    return Date::distantPast();
}

// Prefers ExifIFD, then accepts the tag from any group in sorted key order. The stored text is
// returned as it is.
std::optional<QString> CustomFileManager::exifVersion(const QString &path)
{
    obtainMetaData(path);
    return exifToolRawValueForTag(QStringLiteral("ExifVersion"), groups({"ExifIFD"}), true, path);
}

// MARK: preview text

QString CustomFileManager::formatDateForPreview(Date date) const
{
    // The two zeros are matched exactly, so a date one second after either is formatted like any
    // other.
    if (date.isDistantPast() || date == noHFSPlusCreationDate() || date == noHFSPlusModificationDate())
        return QString::fromLatin1(noValueText);
    // Built once, on the first real date, and reused. The language is fixed to English, whereas
    // the lock and extension texts are translated.
    static const DisplayDateFormatter formatter(DisplayDateFormatter::Language::english,
                                                DisplayDateFormatter::Layout::oneLine);
    return formatter.string(date);
}

} // namespace varnelle
