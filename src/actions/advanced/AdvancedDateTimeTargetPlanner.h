#pragma once

#include "actions/advanced/AdvancedDateTimeTypes.h"
#include "platform/Date.h"

#include <optional>
#include <set>
#include <vector>

namespace varnelle {

// Which writer writes a timestamp: the embedded-metadata writer with one flag, or the file system's
// creation or modification date.
struct TimestampWriteAction {
    enum class Kind { exifTool, fileCreationDate, fileModificationDate };
    Kind kind = Kind::fileCreationDate;
    ExifToolWriteFlag flag = ExifToolWriteFlag::dateTimeOriginal; // for exifTool only

    static TimestampWriteAction exifTool(ExifToolWriteFlag flag) { return {Kind::exifTool, flag}; }
    static TimestampWriteAction fileCreationDate() { return {Kind::fileCreationDate}; }
    static TimestampWriteAction fileModificationDate() { return {Kind::fileModificationDate}; }
    bool operator==(const TimestampWriteAction &other) const
    {
        return kind == other.kind && (kind != Kind::exifTool || flag == other.flag);
    }
};

struct PlannedWriteTarget {
    TimestampKind kind;
    TimestampWriteAction action;
    bool operator==(const PlannedWriteTarget &) const = default;
};

// One timestamp an item gets: its value before and the value to write (none: nothing is written).
struct PlannedWrite {
    TimestampKind kind;
    TimestampWriteAction action;
    std::optional<Date> currentValue;
    std::optional<Date> newValue;
    bool operator==(const PlannedWrite &) const = default;
};

struct AdvancedDateTimePathTraits {
    bool exifTimestampWritingCompatible = false;
    bool movieTimestampWritingCompatible = false;
};

// One call of the embedded-metadata writer: one date, the groups it changes.
struct ExifToolWriteRequest {
    double timeInterval = 0; // seconds since the reference date
    std::set<ExifToolWriteFlag> flags;
    bool operator==(const ExifToolWriteRequest &) const = default;
};

namespace AdvancedDateTimeTargetPlanner {
// The item's targets: file dates by the switches, then the image mode's and the movie mode's embedded dates
// where the item takes them, each (kind, action) once.
std::vector<PlannedWriteTarget> selectedWriteTargets(AdvancedDateTimePathTraits pathTraits, bool overwriteCreationDate,
                                                     bool overwriteModificationDate, ImageDestinationDateMode imageMode,
                                                     MovieDestinationDateMode movieMode);
// The kinds every item shows, so that all rows have the same columns.
std::vector<TimestampKind> previewKinds(bool overwriteCreationDate, bool overwriteModificationDate,
                                        ImageDestinationDateMode imageMode, MovieDestinationDateMode movieMode);
} // namespace AdvancedDateTimeTargetPlanner

namespace ExifToolWritePlanner {
// The writer calls for the embedded writes that have a new date: one per date and flag, except that
// DateTimeOriginal and DateTimeDigitized of one date go together, as the writer changes them in one call.
std::vector<ExifToolWriteRequest> requests(const std::vector<PlannedWrite> &writes);
} // namespace ExifToolWritePlanner

// The timestamp kind an embedded-writer flag writes.
TimestampKind timestampKind(ExifToolWriteFlag flag);

} // namespace varnelle
