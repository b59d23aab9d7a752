#pragma once

#include <QString>

#include <cmath>
#include <limits>
#include <optional>

namespace varnelle {

// The text of a number as the readers file it: plain digits for a whole number, otherwise the shortest
// decimal text that reads back as the same number (exponent form for very small or large magnitudes).
QString readerNumberText(double value);

// The whole part of a number read from a file when `Integer` (a signed type) holds it; nothing otherwise.
// A file's numbers can be anything a float or a double holds, and converting one the type cannot hold is
// undefined.
template <typename Integer>
std::optional<Integer> readerWholeNumber(double value)
{
    static_assert(std::numeric_limits<Integer>::is_signed);
    // 2^31 or 2^63: exact as a double, unlike the largest value of the type.
    const double limit = std::ldexp(1.0, std::numeric_limits<Integer>::digits);
    // Not a number fails both comparisons.
    if (!(value > -limit - 1 && value < limit))
        return std::nullopt;
    return static_cast<Integer>(value);
}

} // namespace varnelle
