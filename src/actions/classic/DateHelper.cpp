#include "actions/classic/DateHelper.h"

#include "shell/time/DateOperations.h"

#include <QDate>

#include <cmath>

namespace varnelle {

DateHelper &DateHelper::shared()
{
    static DateHelper *const helper = new DateHelper;
    return *helper;
}

Date DateHelper::addWithYears(int years, int months, int days, int hours, int minutes, int seconds, Date date) const
{
    return added(years, months, days, hours, minutes, seconds, date).value_or(date);
}

std::optional<Date> DateHelper::added(int years, int months, int days, int hours, int minutes, int seconds,
                                      Date date) const
{
    Date result = date;
    if (years != 0 || months != 0 || days != 0) {
        const DateComponentsSix parts = splitIntoComponents(date);
        const QDate day = QDate(parts.year, parts.month, parts.day);
        if (!day.isValid())
            return std::nullopt;
        // QDate clamps to the month's last day when the day does not exist in the month reached.
        const QDate moved = day.addYears(years).addMonths(months).addDays(days);
        const std::optional<Date> calendarPart =
            varnelle::date(moved.year(), moved.month(), moved.day(), parts.hour, parts.minute, parts.second);
        if (!moved.isValid() || !calendarPart)
            return std::nullopt;
        // The split drops the fraction of a second; it is carried over unchanged.
        const double fraction = date.secondsSinceReferenceDate - std::floor(date.secondsSinceReferenceDate);
        result = calendarPart->addingTimeInterval(fraction);
    }
    result = result.addingTimeInterval(double(hours) * 3600.0 + double(minutes) * 60.0 + double(seconds));
    // A result the calendar cannot split again names no day either.
    if (result != date && splitIntoComponents(result) == DateComponentsSix{})
        return std::nullopt;
    return result;
}

namespace {
// Six zeros stand for "no components" (a missing date); year 0 never names a real day.
bool hasComponents(const DateComponentsSix &parts)
{
    return parts.year != 0;
}


// The date of one date's calendar day and another's time of day; the fallback when either is missing.
Date combine(Date dayFrom, Date timeFrom, Date fallback)
{
    const DateComponentsSix day = splitIntoComponents(dayFrom);
    const DateComponentsSix time = splitIntoComponents(timeFrom);
    // A missing date would otherwise lend its zeros, as midnight or as no day at all.
    if (!hasComponents(time) || !hasComponents(day))
        return fallback;
    return varnelle::date(day.year, day.month, day.day, time.hour, time.minute, time.second).value_or(fallback);
}

} // namespace

Date DateHelper::applyOnlyTimeFrom(Date a, Date b) const
{
    return combine(b, a, b);
}

Date DateHelper::applyOnlyDateFrom(Date a, Date b) const
{
    return combine(a, b, b);
}

} // namespace varnelle
