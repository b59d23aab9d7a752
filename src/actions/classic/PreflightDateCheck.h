#pragma once

#include "shell/time/DateOperations.h"

namespace varnelle {

// The test made once before a run of a set-dates action on the day and time entered: a date before 1972
// (when the user asked to be warned) or in the future is refused with a warning, and the run does not
// start.
bool preflightDateIsAcceptable(const DateComponentsSix &entered);

} // namespace varnelle
