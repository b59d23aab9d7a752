#include "shell/time/DateOperations.h"

#include <QDate>
#include <QTime>

#include <cmath>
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
    if (local.isValid())
        return Date(double(local.toSecsSinceEpoch()) - Date::referenceDateUnixSeconds);

    // A local time that a daylight-saving change skips: read it with the offset in force before the
    // change, which moves it forward by the size of the gap (02:30 becomes 03:30 when clocks go 02:00->03:00).
    const qint64 fieldsAsUtc = QDateTime(calendarDay, timeOfDay, Qt::UTC).toSecsSinceEpoch();
    const QDateTime dayBefore = QDateTime::fromSecsSinceEpoch(fieldsAsUtc - 86400, Qt::LocalTime);
    if (!dayBefore.isValid())
        return std::nullopt;
    return Date(double(fieldsAsUtc - dayBefore.offsetFromUtc()) - Date::referenceDateUnixSeconds);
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
