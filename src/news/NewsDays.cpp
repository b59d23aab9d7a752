/*
 * Counts and adds calendar days in local time, so a day keeps the clock time instead of being a
 * fixed 24 hours.
 */
#include "news/NewsDays.h"

#include <algorithm>

namespace varnelle {

std::optional<qint64> wholeDaysBetween(Date from, Date to)
{
    const QDateTime a = from.toQDateTime().toLocalTime();
    const QDateTime b = to.toQDateTime().toLocalTime();
    if (!a.isValid() || !b.isValid())
        return std::nullopt;
    qint64 days = a.date().daysTo(b.date());
    const QDateTime shifted = a.addDays(days);
    if (!shifted.isValid())
        return std::nullopt;
    // Drops an unfinished day: Monday 23:00 to Tuesday 01:00 is one date apart, but Tuesday 23:00
    // is past the end, giving 0.
    if (days > 0 && shifted > b)
        --days;
    else if (days < 0 && shifted < b)
        ++days;
    return days;
}

Date addingDays(Date date, qint64 days)
{
    constexpr qint64 limit = 3'660'000; // about ten thousand years
    const QDateTime start = date.toQDateTime().toLocalTime();
    const QDateTime moved = start.addDays(std::clamp(days, -limit, limit));
    // An invalid result gives the original date back.
    return moved.isValid() ? Date::fromQDateTime(moved) : date;
}

} // namespace varnelle
