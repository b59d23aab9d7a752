#pragma once

#include "platform/Date.h"

#include <optional>

namespace varnelle {

// Calendar arithmetic of the classic date actions, in the user's calendar and time zone. Stateless:
// reads the time zone on every call, safe from any thread.
class DateHelper {
public:
    static DateHelper &shared();

    // Adds the signed amounts in one step: years and months first (a day that the resulting month lacks
    // becomes its last day), then days on the wall clock, then hours, minutes and seconds as elapsed
    // time. Amounts of zero leave the date exactly as it is; a result the calendar cannot form gives the
    // date back unchanged.
    Date addWithYears(int years, int months, int days, int hours, int minutes, int seconds, Date date) const;
    // The same sum; none when the calendar cannot form it (a date moved beyond the years it counts), so
    // that a caller who must not write the date unchanged can tell.
    std::optional<Date> added(int years, int months, int days, int hours, int minutes, int seconds, Date date) const;
    // B's calendar day with A's time of day; B when no date can be formed (a missing date included).
    Date applyOnlyTimeFrom(Date a, Date b) const;
    // A's calendar day with B's time of day; B when no date can be formed.
    Date applyOnlyDateFrom(Date a, Date b) const;

private:
    DateHelper() = default;
};

} // namespace varnelle
