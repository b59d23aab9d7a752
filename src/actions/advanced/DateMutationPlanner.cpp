/*
 * Works out, for one item, which date it gets, which writes follow from it and what the preview
 * shows. A source date is read through the item's cache or from the chosen source, then shifted by
 * the adjustment, and the result is given to each selected target. A missing date travels through
 * these steps as an empty optional, so a failed read or shift leaves writes without a new value.
 * The preview is derived last, from the finished list of writes, so that it also shows a
 * modification date moved along with the creation date.
 */
#include "actions/advanced/DateMutationPlanner.h"

#include <QDateTime>

#include <algorithm>
#include <limits>

namespace varnelle {

namespace {

constexpr qint64 msPerSecond = 1000;

// amount × multiplier, or none when it does not fit.
std::optional<qint64> product(qint64 amount, qint64 multiplier)
{
    qint64 result = 0;
    // The builtin reports overflow by returning true, where a plain signed multiplication would be
    // undefined.
    if (__builtin_mul_overflow(amount, multiplier, &result))
        return std::nullopt;
    return result;
}

// Years and months are added as int. A larger amount becomes none here instead of being cut down
// to some other number, and none passes through as none.
std::optional<int> asInt(std::optional<qint64> value)
{
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*value);
}

// The pointer leads into the vector, so it is good only until the vector grows. With several
// writes of one kind, the first one speaks for all of them.
const PlannedWrite *firstWriteOf(const std::vector<PlannedWrite> &writes, TimestampKind kind)
{
    const auto found = std::find_if(writes.begin(), writes.end(), [kind](const PlannedWrite &w) { return w.kind == kind; });
    return found == writes.end() ? nullptr : &*found;
}

std::optional<Date> sourceDate(const DateSource &source, const TimestampDefinitions &definitions,
                               TimestampValueCache &cache)
{
    const TimestampReadContext &context = cache.context();
    if (const auto *specific = std::get_if<DateSource::Specific>(&source.value))
        return specific->date;
    if (const auto *existing = std::get_if<DateSource::ExistingTimestamp>(&source.value))
        return cache.value(existing->kind);
    if (const auto *name = std::get_if<EmbeddedFilenameSourceSettings>(&source.value))
        return name->extractDate ? name->extractDate(context.fileName) : std::nullopt;
    if (const auto *lifted = std::get_if<LiftedHierarchySourceSettings>(&source.value)) {
        const auto row = definitions.find(lifted->kind);
        // A kind that is not defined, or has no reader, cannot be lifted and gives no date.
        if (row == definitions.end() || !row->second.read)
            return std::nullopt;
        // Only a same-named item of the other tree gives the date: an item without one has no date, never
        // its own (which would write back what it already has and report success).
        const std::optional<QString> other = lifted->matchingSourcePath ? lifted->matchingSourcePath(context.path)
                                                                        : std::nullopt;
        if (!other)
            return std::nullopt;
        // The copy keeps the rest of the item's context and changes only path and file name. The
        // definition's reader is called directly, because the cache holds the values of this item
        // and not of the other one.
        TimestampReadContext otherContext = context;
        otherContext.path = *other;
        QString trimmed = *other;
        // With a trailing slash the last section would be empty: "/a/b/" is trimmed to "/a/b" and
        // gives "b". The size check leaves a lone "/" as it is.
        while (trimmed.endsWith(QLatin1Char('/')) && trimmed.size() > 1)
            trimmed.chop(1);
        otherContext.fileName = trimmed.section(QLatin1Char('/'), -1);
        return presentDate(row->second.read(otherContext));
    }
    if (std::holds_alternative<DateSource::CurrentDateTime>(source.value))
        return context.currentDate ? std::optional<Date>(context.currentDate()) : std::nullopt;
    return std::nullopt;
}

std::vector<PreviewFieldPlan> previewFields(const TimestampDefinitions &definitions, TimestampValueCache &cache,
                                            const DateSource &source, bool sourceApplies,
                                            const std::vector<PlannedWrite> &writes,
                                            const std::vector<TimestampKind> &additionalKinds)
{
    // Kinds are collected without repeats from the writes, the source, the modification date when
    // there is a creation write, and the additional kinds. This order matters only for columns
    // that share a display position.
    std::vector<TimestampKind> kinds;
    const auto collect = [&kinds](TimestampKind kind) {
        if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
            kinds.push_back(kind);
    };
    for (const PlannedWrite &write : writes)
        collect(write.kind);
    if (const auto *existing = std::get_if<DateSource::ExistingTimestamp>(&source.value))
        collect(existing->kind);
    const PlannedWrite *creationWrite = firstWriteOf(writes, TimestampKind::creationDate);
    if (creationWrite)
        collect(TimestampKind::modificationDate);
    for (const TimestampKind kind : additionalKinds)
        collect(kind);

    const QString &path = cache.context().path;
    std::vector<PreviewFieldPlan> fields;
    for (const TimestampKind kind : kinds) {
        const auto row = definitions.find(kind);
        // Kinds without a preview column are dropped here, though their writes remain in the plan.
        if (row == definitions.end() || !row->second.previewColumnId)
            continue;
        const TimestampDefinition &definition = row->second;
        const PreviewFieldValue current = definition.currentPreviewSupported(path)
                                              ? PreviewFieldValue::of(cache.value(kind))
                                              : PreviewFieldValue::notApplicable();
        std::optional<Date> newDate;
        // A planned write decides the new value, even when it holds none. Without one, the
        // modification column shows the later of the current modification date and the new
        // creation date, and stays empty if there is no current one. Other columns have no new
        // date.
        if (const PlannedWrite *write = firstWriteOf(writes, kind)) {
            newDate = write->newValue;
        } else if (kind == TimestampKind::modificationDate && creationWrite && creationWrite->newValue) {
            const std::optional<Date> modification = cache.value(TimestampKind::modificationDate);
            newDate = modification && *modification < *creationWrite->newValue ? creationWrite->newValue : modification;
        }
        // Three outcomes are kept apart: no value at all when the column has no new-value key, not
        // applicable when the source or the path doesn't support it, and otherwise the date, which
        // may itself be none.
        std::optional<PreviewFieldValue> newValue;
        if (definition.previewNewValueKey)
            newValue = sourceApplies && definition.newPreviewSupported(path) ? PreviewFieldValue::of(newDate)
                                                                             : PreviewFieldValue::notApplicable();
        fields.push_back({kind, *definition.previewColumnId, current, definition.previewNewValueKey, newValue});
    }
    std::stable_sort(fields.begin(), fields.end(), [](const PreviewFieldPlan &a, const PreviewFieldPlan &b) {
        return previewColumnDisplayPosition(a.previewColumnId) < previewColumnDisplayPosition(b.previewColumnId);
    });
    return fields;
}

} // namespace

int previewColumnDisplayPosition(PreviewColumnId column)
{
    using C = PreviewColumnId;
    static const std::vector<C> order{
        C::currentName,         C::path,                  C::spotlightContentCreation, C::spotlightContentModification,
        C::spotlightAdded,      C::spotlightDownload,     C::compositeContentCreationDate, C::contentCreationDate,
        C::mediaCreateDate,     C::quickTimeCreateDate,   C::quickTimeCreationDate,    C::dateTimeOriginal,
        C::dateTimeDigitized,   C::timeZoneOffset,        C::creationDate,             C::modificationDate,
        C::creatorType,         C::typeType,              C::label,                    C::lock,
        C::showExtension,       C::whereFroms,            C::supported,
    };
    // The position is the index in the list, for example 14 for creationDate and 15 for
    // modificationDate. A column missing from the list gets 0, the same as currentName.
    const auto found = std::find(order.begin(), order.end(), column);
    return found == order.end() ? 0 : int(found - order.begin());
}

std::optional<Date> DateAdjustment::shifted(Date date, qint64 multiplier, const QTimeZone &zone) const
{
    // Returns the date untouched, without a round trip through QDateTime, so a zero multiplier
    // can't fail.
    if (multiplier == 0)
        return date;
    // Rounds down also before 1970: -0.5 ms becomes -1, not 0. The date is therefore never earlier
    // than start, and the remainder is less than a millisecond.
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(qint64(std::floor(date.unixSeconds() * 1000.0)), zone);
    if (!start.isValid())
        return std::nullopt;
    QDateTime running = start;
    bool computed = true;
    // A calendar step is taken when it lands on the day the calendar gives for it: beyond what a date-time
    // holds, a step can still answer "valid" with a saturated value, which names no day of that calendar.
    const auto calendarStep = [&running, &computed](qint64 amount, auto n, auto add, auto addToDay) {
        // A zero amount is skipped, and after one failed step the remaining ones do nothing, so a
        // partly shifted date is never returned.
        if (amount == 0 || !computed)
            return;
        const std::optional<QDateTime> next = n ? std::optional<QDateTime>(add(running, *n)) : std::nullopt;
        if (next && next->isValid() && next->date() == addToDay(running.date(), *n))
            running = *next;
        else
            computed = false;
    };
    // The amount is multiplied first and added in one step: 31 January plus one month times two is
    // 31 March, while two single steps would pass through the end of February. The order counts
    // too: 30 January 2023 plus one month and one day gives 28 February, then 1 March; with the
    // day first it would end on 28 February.
    calendarStep(years, asInt(product(years, multiplier)), [](const QDateTime &d, int n) { return d.addYears(n); },
                 [](QDate d, int n) { return d.addYears(n); });
    calendarStep(months, asInt(product(months, multiplier)), [](const QDateTime &d, int n) { return d.addMonths(n); },
                 [](QDate d, int n) { return d.addMonths(n); });
    calendarStep(days, product(days, multiplier), [](const QDateTime &d, qint64 n) { return d.addDays(n); },
                 [](QDate d, qint64 n) { return d.addDays(n); });
    // These units are elapsed time, unlike the calendar steps above. Across a clock change in the
    // zone, 24 hours can end at another time of day, whereas one day aims for the same one.
    for (const auto &[amount, unit] : {std::pair{hours, qint64(3600)}, {minutes, qint64(60)}, {seconds, qint64(1)}}) {
        if (amount == 0 || !computed)
            continue;
        const auto secs = product(amount, multiplier);
        // Two hours with multiplier 3 make 6, then 6 × 3600 × 1000 = 21600000 ms. Either product
        // may overflow, and both lead to none.
        const auto ms = secs ? product(*secs, unit * msPerSecond) : std::nullopt;
        // A missing or too large step is turned into an invalid QDateTime, which the next check
        // rejects. That check also compares the distance really moved with the one asked for, and
        // reads ms only when next is valid, which implies that ms has a value.
        const QDateTime next = ms && std::abs(*ms) < (qint64(1) << 52) ? running.addMSecs(*ms) : QDateTime();
        if (next.isValid() && next.toMSecsSinceEpoch() - running.toMSecsSinceEpoch() == *ms)
            running = next;
        else
            computed = false;
    }
    if (!computed)
        return std::nullopt;
    // The steps moved whole milliseconds; what the date held below a millisecond stays.
    return date.addingTimeInterval(double(running.toMSecsSinceEpoch() - start.toMSecsSinceEpoch()) / 1000.0);
}

std::optional<Date> DateMutationPlanner::transformedDate(std::optional<Date> source, const DateAdjustment &adjustment,
                                                         qint64 sortingRank, const QTimeZone &zone)
{
    if (!source)
        return std::nullopt;
    switch (adjustment.mode) {
    case ChangeModeType::same: return source;
    case ChangeModeType::addTime: return adjustment.shifted(*source, 1, zone);
    case ChangeModeType::removeTime: return adjustment.shifted(*source, -1, zone);
    // The rank is the multiplier: at one minute, rank 0 keeps the date and rank 3 adds three
    // minutes. A negative rank counts as 0, so it can't move the date backwards.
    case ChangeModeType::incrementBySortOrder: return adjustment.shifted(*source, std::max<qint64>(sortingRank, 0), zone);
    }
    return source;
}

DateMutationPlan DateMutationPlanner::buildPlan(const TimestampDefinitions &definitions, TimestampValueCache &cache,
                                                const DateSource &source, const DateAdjustment &adjustment,
                                                qint64 sortingRank, const std::vector<PlannedWriteTarget> &selectedTargets,
                                                const std::vector<TimestampKind> &additionalPreviewKinds,
                                                const QTimeZone &zone)
{
    DateMutationPlan plan;
    // The flag is handed to the preview and returned with the plan; it does not hold back the
    // writes built below.
    plan.sourceApplies = DateMutationPlanner::sourceApplies(definitions, source, cache.context().path);
    plan.sourceDate = varnelle::sourceDate(source, definitions, cache);
    plan.transformedDate = transformedDate(plan.sourceDate, adjustment, sortingRank, zone);
    // All targets share one new date. When it is none the writes are still listed, with their
    // current values, and the request planner passes over them.
    for (const PlannedWriteTarget &target : selectedTargets)
        plan.writes.push_back({target.kind, target.action, cache.value(target.kind), plan.transformedDate});

    // A file is not modified before it is created: a new creation date later than the modification date
    // moves the modification date with it, also where the modification date is not among the targets (the
    // preview shows that move, so the run must write it).
    const PlannedWrite *creation = firstWriteOf(plan.writes, TimestampKind::creationDate);
    if (creation && creation->newValue) {
        // Taken as a copy, because the push_back below may move the vector's storage and leave the
        // creation pointer dangling.
        const Date created = *creation->newValue;
        const std::optional<Date> modification = cache.value(TimestampKind::modificationDate);
        auto write = std::find_if(plan.writes.begin(), plan.writes.end(),
                                  [](const PlannedWrite &w) { return w.kind == TimestampKind::modificationDate; });
        if (write != plan.writes.end()) {
            // The planned modification date is what the file would end up with, so it is compared
            // first; the current one counts only when nothing is planned.
            const std::optional<Date> m = write->newValue ? write->newValue : modification;
            if (m && created > *m)
                write->newValue = created;
        } else if (modification && created > *modification) {
            // With a modification date of 1 March and a new creation date of 5 March, a write from
            // 1 March to 5 March is added. Equal dates add nothing, nor does an item whose
            // modification date is unknown.
            plan.writes.push_back({TimestampKind::modificationDate, TimestampWriteAction::fileModificationDate(),
                                   modification, created});
        }
    }
    // Must follow the step above, since the preview takes its new values from the writes and would
    // otherwise miss the added one.
    plan.previewFields = previewFields(definitions, cache, source, plan.sourceApplies, plan.writes, additionalPreviewKinds);
    return plan;
}

bool DateMutationPlanner::sourceApplies(const TimestampDefinitions &definitions, const DateSource &source,
                                        const QString &path)
{
    const auto *existing = std::get_if<DateSource::ExistingTimestamp>(&source.value);
    // Only a source that reads one of the item's own timestamps depends on the path; the others
    // apply to any item, even if they later give no date.
    if (!existing)
        return true;
    const auto row = definitions.find(existing->kind);
    // A kind without a definition counts as applying. The order of the test also keeps the end
    // iterator from being dereferenced.
    return row == definitions.end() || row->second.currentPreviewSupported(path);
}

} // namespace varnelle
