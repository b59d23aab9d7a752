/*
 * Builds the table that tells, for each timestamp kind, how it is read, which files it applies to
 * and which preview cells show it. Readers and path tests are small functions made from member
 * pointers or index keys, and a reader that meets the distant past answers none. The table can be
 * turned round to go from source choice to kind, and a per-item cache reads through it, so the
 * table has to outlive the caches.
 */
#include "actions/advanced/TimestampDefinitions.h"

#include "metadata/attributes/CustomFileManager.h"
#include "metadata/filetypes/FileExtensionHelper.h"

namespace varnelle {

namespace {

using Read = std::function<std::optional<Date>(const TimestampReadContext &)>;
using FileManagerDate = Date (CustomFileManager::*)(const QString &);
using FileManagerOptionalDate = std::optional<Date> (CustomFileManager::*)(const QString &);

Read byMessage(FileManagerDate message)
{
    return [message](const TimestampReadContext &context) {
        return presentDate((CustomFileManager::instance().*message)(context.path));
    };
}

// Overload resolution picks this one for members that can answer none themselves; the distant past
// is still filtered out.
Read byMessage(FileManagerOptionalDate message)
{
    return [message](const TimestampReadContext &context) {
        return presentDate((CustomFileManager::instance().*message)(context.path));
    };
}

Read byIndexKey(const char *key)
{
    const QString name = QString::fromLatin1(key);
    return [name](const TimestampReadContext &context) -> std::optional<Date> {
        // Calling an empty std::function would throw, so a context without a look-up counts as
        // having no date.
        if (!context.spotlightDate)
            return std::nullopt;
        return presentDate(context.spotlightDate(name));
    };
}

TimestampDefinition::PathTest byType(bool (FileExtensionHelper::*test)(const QString &) const)
{
    return [test](const QString &path) { return (FileExtensionHelper::shared().*test)(path); };
}

} // namespace

// Members are initialised in the order of their declaration, which puts currentPreviewSupported
// before newPreviewSupported. The fallback of the new test therefore copies the finished member,
// including the always-true default; the parameter may have been moved from by then.
TimestampDefinition::TimestampDefinition(TimestampKind kind, std::optional<SourceModeType> sourceMode,
                                         std::optional<PreviewColumnId> previewColumnId,
                                         std::optional<PreviewNewValueKey> previewNewValueKey,
                                         PathTest currentSupported,
                                         std::function<std::optional<Date>(const TimestampReadContext &)> read,
                                         PathTest newSupported)
    : kind(kind), sourceMode(sourceMode), previewColumnId(previewColumnId), previewNewValueKey(previewNewValueKey),
      currentPreviewSupported(currentSupported ? std::move(currentSupported) : PathTest([](const QString &) { return true; })),
      newPreviewSupported(newSupported ? std::move(newSupported) : currentPreviewSupported), read(std::move(read))
{
}

// The distant past stands for "no date" in what the readers return, and becomes an empty optional
// here so that callers test one thing.
std::optional<Date> presentDate(Date date)
{
    return date.isDistantPast() ? std::nullopt : std::optional<Date>(date);
}

std::optional<Date> presentDate(std::optional<Date> date)
{
    return date ? presentDate(*date) : std::nullopt;
}

TimestampDefinitions makeTimestampDefinitions()
{
    using K = TimestampKind;
    using S = SourceModeType;
    using C = PreviewColumnId;
    using N = PreviewNewValueKey;
    using F = FileExtensionHelper;
    using M = CustomFileManager;
    // The three tests are shared by several rows: the movie kinds with a new value use the writing
    // test, the two movie kinds without one use the reading test.
    const auto exifReading = byType(&F::isExifTimestampReadingCompatibleFormat);
    const auto movieWriting = byType(&F::isMovieContentCreationWritingCompatibleFormatExtensions);
    const auto movieReading = byType(&F::isMovieContentCreationReadingCompatibleFormatExtensions);

    // An empty {} test applies the kind to every path. No row passes a separate test for new
    // values, so each takes its current one. The rows without a PreviewNewValueKey get no new
    // value in the preview, and the two enclosing-folder rows have neither column nor key, only a
    // source choice.
    const std::vector<TimestampDefinition> rows{
        {K::creationDate, S::existingCreationDate, C::creationDate, N::newCreationDate, {}, byMessage(&M::fileCreationDate)},
        {K::modificationDate, S::existingModificationDate, C::modificationDate, N::newModificationDate, {},
         byMessage(&M::fileModificationDate)},
        {K::dateTimeOriginal, S::existingDateTimeOriginalDate, C::dateTimeOriginal, N::newDateTimeOriginal, exifReading,
         byMessage(&M::fileDateTimeOriginal)},
        {K::dateTimeDigitized, S::existingDateTimeDigitizedDate, C::dateTimeDigitized, N::newDateTimeDigitized,
         exifReading, byMessage(&M::fileDateTimeDigitized)},
        {K::contentCreationDate, S::existingContentCreationDate, C::contentCreationDate, N::newContentCreationDate,
         movieWriting, byMessage(&M::fileContentCreationDate)},
        {K::mediaCreateDate, S::existingMediaCreateDate, C::mediaCreateDate, N::newMediaCreateDate, movieWriting,
         byMessage(&M::fileMediaCreateDate)},
        {K::quickTimeCreateDate, S::existingQuickTimeCreateDate, C::quickTimeCreateDate, N::newQuickTimeCreateDate,
         movieWriting, byMessage(&M::fileQuickTimeCreateDate)},
        {K::quickTimeCreationDate, S::existingQuickTimeCreationDate, C::quickTimeCreationDate, std::nullopt,
         movieReading, byMessage(&M::fileQuickTimeCreationDate)},
        {K::quickTimeModifyDate, S::existingQuickTimeModifyDate, C::quickTimeModifyDate, std::nullopt, movieReading,
         byMessage(&M::fileQuickTimeModifyDate)},
        {K::compositeContentCreationDate, S::existingCompositeContentCreationDate, C::compositeContentCreationDate,
         std::nullopt, exifReading, byMessage(&M::fileCompositeContentCreationDate)},
        {K::spotlightContentCreation, S::existingSpotlightCreationDate, C::spotlightContentCreation, std::nullopt, {},
         byIndexKey("contentcreationdate")},
        {K::spotlightContentModification, S::existingSpotlightModificationDate, C::spotlightContentModification,
         std::nullopt, {}, byIndexKey("contentmodificationdate")},
        {K::spotlightAdded, S::existingSpotlightAddedDate, C::spotlightAdded, std::nullopt, {}, byIndexKey("dateadded")},
        {K::spotlightDownload, S::existingSpotlightDownloadDate, C::spotlightDownload, std::nullopt, {},
         byIndexKey("downloadDate")},
        {K::enclosingFolderCreationDate, S::enclosingFolderCreationDate, std::nullopt, std::nullopt, {},
         byMessage(&M::fileEnclosingDirectoryCreationDate)},
        {K::enclosingFolderModificationDate, S::enclosingFolderModificationDate, std::nullopt, std::nullopt, {},
         byMessage(&M::fileEnclosingDirectoryModificationDate)},
    };
    TimestampDefinitions definitions;
    for (const TimestampDefinition &row : rows)
        definitions.emplace(row.kind, row);
    return definitions;
}

std::map<SourceModeType, TimestampKind> makeTimestampKindBySourceMode(const TimestampDefinitions &definitions)
{
    std::map<SourceModeType, TimestampKind> map;
    // If two kinds had the same source choice, the one that comes first in TimestampKind order
    // would stay, since emplace does not replace.
    for (const auto &[kind, definition] : definitions)
        if (definition.sourceMode)
            map.emplace(*definition.sourceMode, kind);
    return map;
}

// Only a reference to the definitions is kept: they must live as long as the cache, so a temporary
// must not be passed.
TimestampValueCache::TimestampValueCache(const TimestampDefinitions &definitions, TimestampReadContext context)
    : m_definitions(definitions), m_context(std::move(context))
{
}

std::optional<Date> TimestampValueCache::value(TimestampKind kind)
{
    if (const auto found = m_cache.find(kind); found != m_cache.end())
        return found->second;
    std::optional<Date> date;
    // A kind without a row or reader gives none, and that answer is cached like a found date, so
    // the next request returns without a look-up in the table.
    if (const auto row = m_definitions.find(kind); row != m_definitions.end() && row->second.read)
        date = row->second.read(m_context);
    m_cache.emplace(kind, date);
    return date;
}

} // namespace varnelle
