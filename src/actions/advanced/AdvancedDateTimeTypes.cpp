/*
 * Converts the action's enumerations to and from their stored forms and lists their cases in
 * declaration order. The timestamp names work by position: the enumerator's number is the index
 * into one name table, used in both directions. Source modes need an explicit number list, because
 * their raw values are not in declaration order.
 */
#include "actions/advanced/AdvancedDateTimeTypes.h"

namespace varnelle {

namespace {
// Entry i must name the enumerator with value i. A case inserted in the enumeration without its
// name at the same place would shift every later name.
constexpr std::array<const char *, 16> kindNames = {
    "creationDate",
    "modificationDate",
    "dateTimeOriginal",
    "dateTimeDigitized",
    "contentCreationDate",
    "mediaCreateDate",
    "quickTimeCreateDate",
    "quickTimeCreationDate",
    "quickTimeModifyDate",
    "compositeContentCreationDate",
    "spotlightContentCreation",
    "spotlightContentModification",
    "spotlightAdded",
    "spotlightDownload",
    "enclosingFolderCreationDate",
    "enclosingFolderModificationDate",
};
} // namespace

const std::array<TimestampKind, 16> allTimestampKinds = [] {
    std::array<TimestampKind, 16> kinds{};
    for (std::size_t i = 0; i < kinds.size(); ++i)
        kinds[i] = TimestampKind(i);
    return kinds;
}();

QString rawValue(TimestampKind kind)
{
    return QString::fromLatin1(kindNames[std::size_t(kind)]);
}

std::optional<TimestampKind> timestampKindFromRawValue(const QString &raw)
{
    // The match is exact and case-sensitive; an empty or unknown name gives none.
    for (std::size_t i = 0; i < kindNames.size(); ++i)
        if (raw == QLatin1String(kindNames[i]))
            return TimestampKind(i);
    return std::nullopt;
}

const std::array<SourceModeType, 20> allSourceModes = [] {
    std::array<SourceModeType, 20> modes{};
    // Position and raw value part after the first six: index 6 holds 13, existingMediaCreateDate,
    // and raw value 6 comes at index 10.
    const std::array<int, 20> raws{0, 1, 2, 3, 4, 5, 13, 14, 16, 17, 6, 7, 8, 9, 10, 11, 12, 15, 18, 19};
    for (std::size_t i = 0; i < modes.size(); ++i)
        modes[i] = SourceModeType(raws[i]);
    return modes;
}();

TimestampKind timestampKind(TimestampLiftingMode mode)
{
    // A cast would not do, since the numbers differ: compositeContentCreationDate is 2 as a
    // lifting mode but 9 as a timestamp kind, where 2 is dateTimeOriginal.
    switch (mode) {
    case TimestampLiftingMode::creationDate: return TimestampKind::creationDate;
    case TimestampLiftingMode::modificationDate: return TimestampKind::modificationDate;
    case TimestampLiftingMode::compositeContentCreationDate: return TimestampKind::compositeContentCreationDate;
    case TimestampLiftingMode::dateTimeOriginal: return TimestampKind::dateTimeOriginal;
    case TimestampLiftingMode::dateTimeDigitized: return TimestampKind::dateTimeDigitized;
    case TimestampLiftingMode::contentCreationDate: return TimestampKind::contentCreationDate;
    case TimestampLiftingMode::mediaCreateDate: return TimestampKind::mediaCreateDate;
    case TimestampLiftingMode::quickTimeCreateDate: return TimestampKind::quickTimeCreateDate;
    case TimestampLiftingMode::quickTimeCreationDate: return TimestampKind::quickTimeCreationDate;
    }
    return TimestampKind::creationDate;
}

} // namespace varnelle
