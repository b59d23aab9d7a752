/*
 * Answers each request for the current time from the system clock.
 */
#include "shell/time/DateProvider.h"

#include "platform/Date.h"

namespace varnelle {

double DateProvider::currentTimeIntervalFromReferenceDate() const
{
    return Date::now().secondsSinceReferenceDate;
}

} // namespace varnelle
