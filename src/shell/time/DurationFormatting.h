#pragma once

#include <QString>

namespace varnelle {

// A duration in seconds as localized text: "2 days", "1 hour 5 seconds", "less than 1 second". Durations
// of a day or more show whole days only.
QString formatAsDaysAndHoursAndMinutes(double seconds);

} // namespace varnelle
