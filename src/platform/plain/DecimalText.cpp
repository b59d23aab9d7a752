/*
 * Reads decimal numbers with strtod_l under a "C" numeric locale, made once and kept for the
 * process.
 */
#include "platform/plain/DecimalText.h"

#include <cstdlib>
#include <locale.h>

namespace varnelle::plain {

double decimalFromText(const char *text, char **end)
{
    static const locale_t cLocale = ::newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    return ::strtod_l(text, end, cLocale);
}

} // namespace varnelle::plain
