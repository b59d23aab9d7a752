#pragma once

#include "platform/Date.h"

#include <limits>
#include <optional>

namespace varnelle {

// Whole days of the calendar difference from `from` to `to` in the user's time zone, truncated
// (negative when `to` is earlier); none when either date is out of the calendar's range.
std::optional<qint64> wholeDaysBetween(Date from, Date to);
// `date` plus whole calendar days in the user's time zone. The count is held to ten thousand years
// either way, so any count gives a date.
Date addingDays(Date date, qint64 days);

// Counts and day spans come from stored files: one more, held at the largest value instead of wrapping.
inline qint64 saturatingIncrement(qint64 value)
{
    return value == std::numeric_limits<qint64>::max() ? value : value + 1;
}

} // namespace varnelle
