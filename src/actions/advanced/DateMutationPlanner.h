#pragma once

#include "actions/advanced/AdvancedDateTimeTargetPlanner.h"
#include "actions/advanced/TimestampDefinitions.h"

#include <QTimeZone>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace varnelle {

struct EmbeddedFilenameSourceSettings {
    std::function<std::optional<Date>(const QString &name)> extractDate;
};

struct LiftedHierarchySourceSettings {
    TimestampKind kind = TimestampKind::creationDate;
    std::function<std::optional<QString>(const QString &path)> matchingSourcePath;
};

// Where the new date of an item comes from.
struct DateSource {
    struct Specific {
        Date date;
    };
    struct ExistingTimestamp {
        TimestampKind kind;
    };
    struct CurrentDateTime {};
    std::variant<Specific, ExistingTimestamp, EmbeddedFilenameSourceSettings, LiftedHierarchySourceSettings,
                 CurrentDateTime>
        value;

    static DateSource specific(Date date) { return {Specific{date}}; }
    static DateSource existingTimestamp(TimestampKind kind) { return {ExistingTimestamp{kind}}; }
    static DateSource embeddedFilename(EmbeddedFilenameSourceSettings settings) { return {std::move(settings)}; }
    static DateSource liftedHierarchy(LiftedHierarchySourceSettings settings) { return {std::move(settings)}; }
    static DateSource currentDateTime() { return {CurrentDateTime{}}; }
};

struct DateAdjustment {
    ChangeModeType mode = ChangeModeType::same;
    qint64 years = 0;
    qint64 months = 0;
    qint64 days = 0;
    qint64 hours = 0;
    qint64 minutes = 0;
    qint64 seconds = 0;

    // The date with every amount times the multiplier added, the larger components first, each step in the
    // zone's calendar (so a month is a calendar month and a day keeps the time of day across a change of
    // daylight-saving time). None when a step cannot be computed (an amount that does not fit, a date out
    // of the calendar's range): the date without that step is no date the user asked for.
    std::optional<Date> shifted(Date date, qint64 multiplier, const QTimeZone &zone = QTimeZone::systemTimeZone()) const;
};

// A preview cell's value: a date (the distant past: no value) or "not applicable".
struct PreviewFieldValue {
    std::optional<Date> date; // none: not applicable
    static PreviewFieldValue of(std::optional<Date> value) { return {value.value_or(Date::distantPast())}; }
    static PreviewFieldValue notApplicable() { return {std::nullopt}; }
    bool isNotApplicable() const { return !date; }
    bool operator==(const PreviewFieldValue &) const = default;
};

struct PreviewFieldPlan {
    TimestampKind kind;
    PreviewColumnId previewColumnId;
    PreviewFieldValue currentValue;
    std::optional<PreviewNewValueKey> newValueKey;
    std::optional<PreviewFieldValue> newValue; // absent exactly when newValueKey is
    bool operator==(const PreviewFieldPlan &) const = default;
};

struct DateMutationPlan {
    // False when the source is a timestamp that does not apply to the item (an embedded date of a folder):
    // the item is passed over, and its new values are shown not applicable.
    bool sourceApplies = true;
    std::optional<Date> sourceDate;
    std::optional<Date> transformedDate;
    std::vector<PreviewFieldPlan> previewFields;
    std::vector<PlannedWrite> writes;
    bool operator==(const DateMutationPlan &) const = default;
};

// The place of a preview column in the table's display order (a column outside it counts as 0).
int previewColumnDisplayPosition(PreviewColumnId column);

namespace DateMutationPlanner {
// Everything one item gets and shows. Reads only through the cache and the source's functions.
DateMutationPlan buildPlan(const TimestampDefinitions &definitions, TimestampValueCache &cache,
                           const DateSource &source, const DateAdjustment &adjustment, qint64 sortingRank,
                           const std::vector<PlannedWriteTarget> &selectedTargets,
                           const std::vector<TimestampKind> &additionalPreviewKinds,
                           const QTimeZone &zone = QTimeZone::systemTimeZone());
// Whether the source can give the item at `path` a date at all: a timestamp of the item itself does only
// where its kind applies to the item; every other source may.
bool sourceApplies(const TimestampDefinitions &definitions, const DateSource &source, const QString &path);
// The date after the adjustment for an item at `sortingRank`; none without a source date or when the
// adjustment cannot be applied to it.
std::optional<Date> transformedDate(std::optional<Date> source, const DateAdjustment &adjustment, qint64 sortingRank,
                                    const QTimeZone &zone = QTimeZone::systemTimeZone());
} // namespace DateMutationPlanner

} // namespace varnelle
