#pragma once

// Shared by the tests of the classic actions: local dates and the answers of the date checks.

#include "core/actions/ErrorMessageHelper.h"
#include "shell/time/DateOperations.h"
#include "support/TestSupport.h" // localDate

#include <QString>

namespace varnelle::test {

inline const QString proceed = ErrorMessageHelper::DO_NOT_ASK_AND_PROCEED;
inline const QString crFuture = ErrorMessageHelper::ASK_ABOUT_CR_DATE_IN_THE_FUTURE;
inline const QString modFuture = ErrorMessageHelper::ASK_ABOUT_MOD_DATE_IN_THE_FUTURE;
inline const QString inconsistent = ErrorMessageHelper::ASK_ABOUT_INCONSISTENT_DATE;

} // namespace varnelle::test
