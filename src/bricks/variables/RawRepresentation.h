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

} // namespace varnelle
