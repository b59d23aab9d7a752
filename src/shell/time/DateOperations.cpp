#include "shell/time/DateOperations.h"

#include <QDate>
#include <QTime>

#include <cmath>
#include <cstdlib>
#include <mutex>

namespace varnelle {

struct FixedTimeZoneScope::Remembered {
    std::optional<DateComponentsSix> numbers;
    std::optional<Date> date;
};

namespace {

thread_local FixedTimeZoneScope::Remembered *remembered = nullptr;

std::optional<Date> convertedDate(int year, int month, int day, int hour, int minute, int second)
{
    const QDate calendarDay(year, month, day);
    const QTime timeOfDay(hour, minute, second);
    if (!calendarDay.isValid() || !timeOfDay.isValid())
        return std::nullopt;
    const QDateTime local(calendarDay, timeOfDay, Qt::LocalTime);
    if (local.isValid()) {
        const qint64 seconds = local.toSecsSinceEpoch();
        // Near the end of what a date-time holds (some 292 million years away) a local time can come back
        // "valid" with its count cut off at the limit: it must read back as the day asked for.
        if (std::abs(year) > 100000 && QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime).date() != calendarDay)
            return std::nullopt;
        return Date(double(seconds) - Date::referenceDateUnixSeconds);
    }

    // A local time that a daylight-saving change skips: read it with the offset in force before the
    // change, which moves it forward by the size of the gap (02:30 becomes 03:30 when clocks go 02:00->03:00).
    // A time beyond what a date-time can hold is invalid too, but it is no gap: it has no date at all (its
    // seconds would read as 0, the first second of 1970).
    const QDateTime asUtc(calendarDay, timeOfDay, Qt::UTC);
    if (!asUtc.isValid())
        return std::nullopt;
    const qint64 fieldsAsUtc = asUtc.toSecsSinceEpoch();
    const QDateTime dayBefore = QDateTime::fromSecsSinceEpoch(fieldsAsUtc - 86400, Qt::LocalTime);
    if (!dayBefore.isValid())
        return std::nullopt;
    const qint64 moved = fieldsAsUtc - dayBefore.offsetFromUtc();
    // A gap is less than a day: a result further from the time asked for was not found in one.
    const QDateTime result = QDateTime::fromSecsSinceEpoch(moved, Qt::LocalTime);
    if (!result.isValid()
        || std::llabs(QDateTime(result.date(), result.time(), Qt::UTC).toSecsSinceEpoch() - fieldsAsUtc) >= 86400)
        return std::nullopt;
    return Date(double(moved) - Date::referenceDateUnixSeconds);
}

} // namespace

FixedTimeZoneScope::FixedTimeZoneScope() : m_outer(remembered), m_own(new Remembered)
{
    remembered = m_own;
}

FixedTimeZoneScope::~FixedTimeZoneScope()
{
    remembered = m_outer;
    delete m_own;
}

std::optional<Date> date(int year, int month, int day, int hour, int minute, int second)
{
    const DateComponentsSix numbers{year, month, day, hour, minute, second};
    if (remembered && remembered->numbers == numbers)
        return remembered->date;
    const std::optional<Date> converted = convertedDate(year, month, day, hour, minute, second);
    if (remembered) {
        remembered->numbers = numbers;
        remembered->date = converted;
    }
    return converted;
}

DateComponentsSix splitIntoComponents(Date date)
{
    if (date.isDistantPast() || !std::isfinite(date.secondsSinceReferenceDate))
        return {};
    const double wholeSeconds = std::floor(date.unixSeconds());
    // QDateTime covers far more than any file date; outside what it can hold there are no components.
    if (std::fabs(wholeSeconds) > 1e16)
        return {};
    const QDateTime local = QDateTime::fromSecsSinceEpoch(qint64(wholeSeconds), Qt::LocalTime);
    if (!local.isValid())
        return {};
    const QDate d = local.date();
    const QTime t = local.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
}

namespace {
struct CurrentDateAndTimeHolder {
    static inline std::once_flag once;
    static inline Date currentTimeAndDate;
};
} // namespace

Date currentTimeAndDateWhenFirstAsked()
{
    std::call_once(CurrentDateAndTimeHolder::once, [] { CurrentDateAndTimeHolder::currentTimeAndDate = Date::now(); });
    return CurrentDateAndTimeHolder::currentTimeAndDate;
}

} // namespace varnelle
