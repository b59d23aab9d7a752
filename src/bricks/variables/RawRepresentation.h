#pragma once

#include <QtGlobal>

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

// The representation of an enumeration whose cases are the whole numbers `First` to `Last`, stored as a
// 64-bit number; a stored number outside them names no case:
//
//   template <> struct RawRepresentation<Mode> : EnumerationRepresentation<Mode, 0, 3> {};
template <typename E, long long First, long long Last> struct EnumerationRepresentation {
    using RawValue = qint64;
    static RawValue rawValue(E value) { return RawValue(value); }
    static std::optional<E> fromRawValue(RawValue raw) { return enumerationCase<E, RawValue>(raw, First, Last); }
};

// The representation of a type that only wraps a stored 64-bit number (`W{raw}`, `w.rawValue`); every
// number is one.
template <typename W> struct WrapperRepresentation {
    using RawValue = qint64;
    static RawValue rawValue(W value) { return value.rawValue; }
    static std::optional<W> fromRawValue(RawValue raw) { return W{raw}; }
};

} // namespace varnelle
