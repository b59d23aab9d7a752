#pragma once

#include <cstdint>

namespace varnelle {

// How the advanced date and time action describes dates in item names. Raw values are stored in
// settings: keep them.

// Whether an item-name pattern holds a date and a time or a date only.
enum class EmbeddedDatePatternMode : std::int64_t { dateAndTime = 0, dateOnly = 1 };
// Whether months in item names are numbers or names from a comma-separated list.
enum class EmbeddedDateMonthsMode : std::int64_t { numeric = 0, listOfNames = 1 };
// The clock in which times in item names are written.
enum class EmbeddedDateTimeMode : std::int64_t { clock24 = 0, clock12 = 1 };

} // namespace varnelle
