#include "actions/classic/PreflightDateCheck.h"

namespace varnelle {

bool preflightDateIsAcceptable(const DateComponentsSix &)
{
    return true; // PLACEHOLDER until DateChecker lands
}

} // namespace varnelle
