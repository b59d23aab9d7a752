#pragma once

#include <QString>

namespace varnelle {

// The text of a number as the readers file it: plain digits for a whole number, otherwise the shortest
// decimal text that reads back as the same number (exponent form for very small or large magnitudes).
QString readerNumberText(double value);

} // namespace varnelle
