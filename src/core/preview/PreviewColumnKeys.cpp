/*
 * Translates between the preview key enums and their row-key texts by position: an enumerator's
 * number is the index of its text in one of two tables. rawValue() indexes a table directly, the
 * reverse lookups search it, and the allPreview arrays count through the same range. Enum, table
 * and array length must therefore change together.
 */
#include "core/preview/PreviewColumnKeys.h"

#include "metadata/catalogue/PreviewKeys.h"

namespace varnelle {

namespace {

// In the order of PreviewColumnId: lock has the number 17, so entry 17 must be its key. A surplus
// entry does not compile, but a missing one does: the entries after the gap move up by one and the
// last becomes null.
constexpr std::array<const char *, 24> columnRaw = {
    previewkeys::currentName,
    "absolute_path",
    previewkeys::compositeContentCreationDate,
    previewkeys::dateTimeOriginal,
    previewkeys::dateTimeDigitized,
    previewkeys::contentCreationDate,
    previewkeys::mediaCreateDate,
    previewkeys::quickTimeCreateDate,
    "timeZoneOffset",
    previewkeys::quickTimeCreationDate,
    "quickTimeModifyDate",
    previewkeys::spotlightContentCreation,
    previewkeys::spotlightContentModification,
    previewkeys::spotlightAdded,
    previewkeys::spotlightDownload,
    previewkeys::creationDate,
    previewkeys::modificationDate,
    previewkeys::lock,
    previewkeys::creatorType,
    "type",
    previewkeys::showExtension,
    previewkeys::label,
    "whereFroms",
    "supported",
};

// In the order of PreviewNewValueKey. A text cannot be derived from its enumerator's name:
// newShowExtension is "new_ext".
constexpr std::array<const char *, 19> newValueRaw = {
    previewkeys::newExifDate,
    previewkeys::newCreationDate,
    previewkeys::newModificationDate,
    previewkeys::newDateTimeOriginal,
    previewkeys::newDateTimeDigitized,
    previewkeys::newContentCreationDate,
    previewkeys::newMediaCreateDate,
    previewkeys::newQuickTimeCreateDate,
    "new_timeZoneOffset",
    "new_spotlightContentCreation",
    "new_spotlightContentModification",
    "new_spotlightAdded",
    "new_spotlightDownloads",
    "new_lock",
    "new_creator",
    "new_type",
    "new_ext",
    "new_label",
    "new_whereFroms",
};

// Relies on the enumerators having no explicit values, so that 0 to N - 1 are exactly the cases.
template <typename E, std::size_t N> constexpr std::array<E, N> enumerate()
{
    std::array<E, N> result{};
    for (std::size_t i = 0; i < N; ++i)
        result[i] = static_cast<E>(i);
    return result;
}

} // namespace

const std::array<PreviewColumnId, 24> allPreviewColumnIds = enumerate<PreviewColumnId, 24>();
const std::array<PreviewNewValueKey, 19> allPreviewNewValueKeys = enumerate<PreviewNewValueKey, 19>();

QString rawValue(PreviewColumnId column)
{
    return QString::fromLatin1(columnRaw[static_cast<std::size_t>(column)]);
}

QString rawValue(PreviewNewValueKey key)
{
    return QString::fromLatin1(newValueRaw[static_cast<std::size_t>(key)]);
}

// Compares whole texts, case included; an unknown one gives nullopt, not a default column.
std::optional<PreviewColumnId> previewColumnIdFromRawValue(const QString &raw)
{
    for (std::size_t i = 0; i < columnRaw.size(); ++i)
        if (raw == QLatin1String(columnRaw[i]))
            return static_cast<PreviewColumnId>(i);
    return std::nullopt;
}

std::optional<PreviewNewValueKey> previewNewValueKeyFromRawValue(const QString &raw)
{
    for (std::size_t i = 0; i < newValueRaw.size(); ++i)
        if (raw == QLatin1String(newValueRaw[i]))
            return static_cast<PreviewNewValueKey>(i);
    return std::nullopt;
}

} // namespace varnelle
