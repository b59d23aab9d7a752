#pragma once

#include <optional>

namespace varnelle {

// How a type converts to and from a raw value (usually an enumeration and its stored number).
// Specialise for each type used with a raw-representable variable:
//
//   template <> struct RawRepresentation<SortMode> {
//       using RawValue = qint64;
//       static RawValue rawValue(SortMode mode);
//       static std::optional<SortMode> fromRawValue(RawValue raw); // absent for a raw value that names no case
//   };
template <typename T> struct RawRepresentation;

// The case of an enumeration whose cases are the whole numbers `first` to `last`; none outside them.
template <typename E, typename Raw> std::optional<E> enumerationCase(Raw raw, Raw first, Raw last)
{
    if (raw < first || raw > last)
        return std::nullopt;
    return E(raw);
}

} // namespace varnelle
