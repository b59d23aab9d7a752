#pragma once

// The vocabulary of the advanced date and time action: the timestamps it reads and writes, where its new
// date comes from, how the date is changed, and which date of another file it lifts. Raw values are
// stored in settings and droplets: keep them.

#include "bricks/variables/RawRepresentation.h"
#include "core/actions/EmbeddedDateModes.h"
#include "core/model/FileList.h"
#include "metadata/names/EmbeddedDateExtractor.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace varnelle {

// The sixteen timestamps the action reads, in declaration order. The raw value is the case name.
enum class TimestampKind {
    creationDate,
    modificationDate,
    dateTimeOriginal,
    dateTimeDigitized,
    contentCreationDate,
    mediaCreateDate,
    quickTimeCreateDate,
    quickTimeCreationDate,
    quickTimeModifyDate,
    compositeContentCreationDate,
    spotlightContentCreation,
    spotlightContentModification,
    spotlightAdded,
    spotlightDownload,
    enclosingFolderCreationDate,
    enclosingFolderModificationDate,
};

extern const std::array<TimestampKind, 16> allTimestampKinds;
QString rawValue(TimestampKind kind);
std::optional<TimestampKind> timestampKindFromRawValue(const QString &raw);

// Where the new date comes from ("sourceMode"). The raw values do not follow the declaration order.
enum class SourceModeType : std::int64_t {
    specificDate = 0,
    existingCreationDate = 1,
    existingModificationDate = 2,
    existingDateTimeOriginalDate = 3,
    existingDateTimeDigitizedDate = 4,
    existingContentCreationDate = 5,
    existingMediaCreateDate = 13,
    existingQuickTimeCreateDate = 14,
    existingQuickTimeCreationDate = 16,
    existingQuickTimeModifyDate = 17,
    existingCompositeContentCreationDate = 6,
    existingSpotlightCreationDate = 7,
    existingSpotlightModificationDate = 8,
    existingSpotlightAddedDate = 9,
    existingSpotlightDownloadDate = 10,
    embeddedInFileName = 11,
    dateTakenFromDifferentHierarchy = 12,
    currentDateAndCurrentTime = 15,
    enclosingFolderCreationDate = 18,
    enclosingFolderModificationDate = 19,
};

// Every source mode in declaration order.
extern const std::array<SourceModeType, 20> allSourceModes;

// How the source date is changed ("changeMode").
enum class ChangeModeType : std::int64_t { same = 0, addTime = 1, removeTime = 2, incrementBySortOrder = 3 };

// The date lifted from an item of another folder tree
// ("dateTakenFromDifferentHierarchyExtractionMode").
enum class TimestampLiftingMode : std::int64_t {
    creationDate = 0,
    modificationDate = 1,
    compositeContentCreationDate = 2,
    dateTimeOriginal = 3,
    dateTimeDigitized = 4,
    contentCreationDate = 5,
    mediaCreateDate = 6,
    quickTimeCreateDate = 7,
    quickTimeCreationDate = 8,
};
TimestampKind timestampKind(TimestampLiftingMode mode);

// How the item of another tree is named ("dateTakenFromExtensionMode"): with the item's own name, or with
// its name and one of a list of extensions.
enum class DateTakenFromExtensionMode : std::int64_t { sameExtension = 0, differentExtension = 1 };

// Raw values for the variables that hold these enumerations (and the ones borrowed from other layers). The
// action's own enumerations and the name-pattern settings run from 0 to their last raw value (every source
// mode from 0 to 19 is one); the date modes and sort orders are read as their own layers read them.
#define VARNELLE_INTEGER_RAW_REPRESENTATION(Type, fromRaw)                                                    \
    template <> struct RawRepresentation<Type> {                                                             \
        using RawValue = qint64;                                                                             \
        static RawValue rawValue(Type value) { return RawValue(value); }                                     \
        static std::optional<Type> fromRawValue(RawValue raw) { return fromRaw(raw); }                      \
    };
#define VARNELLE_CONTIGUOUS_RAW_REPRESENTATION(Type, last)                                                    \
    VARNELLE_INTEGER_RAW_REPRESENTATION(                                                                     \
        Type, ([](RawValue raw) { return enumerationCase<Type>(raw, RawValue(0), RawValue(last)); }))
VARNELLE_CONTIGUOUS_RAW_REPRESENTATION(SourceModeType, 19)
VARNELLE_CONTIGUOUS_RAW_REPRESENTATION(ChangeModeType, 3)
VARNELLE_CONTIGUOUS_RAW_REPRESENTATION(TimestampLiftingMode, 8)
VARNELLE_CONTIGUOUS_RAW_REPRESENTATION(DateTakenFromExtensionMode, 1)
VARNELLE_CONTIGUOUS_RAW_REPRESENTATION(EmbeddedDatePatternMode, 1)
VARNELLE_CONTIGUOUS_RAW_REPRESENTATION(EmbeddedDateMonthsMode, 1)
VARNELLE_CONTIGUOUS_RAW_REPRESENTATION(EmbeddedDateTimeMode, 1)
VARNELLE_INTEGER_RAW_REPRESENTATION(ImageDestinationDateMode, imageDestinationDateMode)
VARNELLE_INTEGER_RAW_REPRESENTATION(MovieDestinationDateMode, movieDestinationDateMode)
VARNELLE_INTEGER_RAW_REPRESENTATION(SortingOrderType, sortingOrderTypeFromRaw)
#undef VARNELLE_CONTIGUOUS_RAW_REPRESENTATION
#undef VARNELLE_INTEGER_RAW_REPRESENTATION

} // namespace varnelle
