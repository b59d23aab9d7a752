#pragma once

#include <QString>

#include <array>
#include <optional>

namespace varnelle {

// One preview column per case, in column order; the raw value is the row key of the item's current
// value. Raw values are shared with the actions that write rows, so they never change.
enum class PreviewColumnId {
    currentName,
    path,
    compositeContentCreationDate,
    dateTimeOriginal,
    dateTimeDigitized,
    contentCreationDate,
    mediaCreateDate,
    quickTimeCreateDate,
    timeZoneOffset,
    quickTimeCreationDate,
    quickTimeModifyDate,
    spotlightContentCreation,
    spotlightContentModification,
    spotlightAdded,
    spotlightDownload,
    creationDate,
    modificationDate,
    lock,
    creatorType,
    typeType,
    showExtension,
    label,
    whereFroms,
    supported,
};

// Row keys of the value an item will have after Apply.
enum class PreviewNewValueKey {
    newExifDate,
    newCreationDate,
    newModificationDate,
    newDateTimeOriginal,
    newDateTimeDigitized,
    newContentCreationDate,
    newMediaCreateDate,
    newQuickTimeCreateDate,
    newTimeZoneOffset,
    newSpotlightContentCreation,
    newSpotlightContentModification,
    newSpotlightAdded,
    newSpotlightDownload,
    newLock,
    newCreatorType,
    newTypeType,
    newShowExtension,
    newLabel,
    newWhereFroms,
};

// Every column in column order, and every new-value key.
extern const std::array<PreviewColumnId, 24> allPreviewColumnIds;
extern const std::array<PreviewNewValueKey, 19> allPreviewNewValueKeys;

QString rawValue(PreviewColumnId column);
QString rawValue(PreviewNewValueKey key);
std::optional<PreviewColumnId> previewColumnIdFromRawValue(const QString &raw);
std::optional<PreviewNewValueKey> previewNewValueKeyFromRawValue(const QString &raw);

// Column order: a case is smaller than another when it comes earlier.
inline bool operator<(PreviewColumnId a, PreviewColumnId b)
{
    return static_cast<int>(a) < static_cast<int>(b);
}

} // namespace varnelle
