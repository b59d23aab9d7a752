#pragma once

#include "platform/Date.h"

#include <optional>

namespace varnelle {

// A date's six calendar numbers in the user's calendar and time zone.
struct DateComponentsSix {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;

    constexpr bool operator==(const DateComponentsSix &) const = default;
};

// The date of the six numbers in local time. None when they name no day or time (month 13, 30 February,
// hour 24, ...). A local time skipped by a daylight-saving change moves forward by the size of the gap.
std::optional<Date> date(int year, int month, int day, int hour, int minute, int second);

// While it lives, the calling thread takes the time zone as it is when the scope begins: date() gives the
// same six numbers the same date without asking the system again. A run converts the same parameters for
// every item, and each conversion would otherwise re-read the zone's file.
class FixedTimeZoneScope {
public:
    FixedTimeZoneScope();
    ~FixedTimeZoneScope();
    FixedTimeZoneScope(const FixedTimeZoneScope &) = delete;
    FixedTimeZoneScope &operator=(const FixedTimeZoneScope &) = delete;

    struct Remembered;

private:
    Remembered *m_outer;
    Remembered *m_own;
};

// The six numbers of a date in local time, seconds truncated; all zeros for the distant past or a date
// the calendar cannot express.
DateComponentsSix splitIntoComponents(Date date);

// One current time for the whole run: the first call fixes it (from any thread), later calls return it.
Date currentTimeAndDateWhenFirstAsked();

} // namespace varnelle
