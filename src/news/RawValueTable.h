#pragma once

#include <QString>

#include <array>
#include <optional>
#include <utility>

namespace varnelle {

// The stored texts of an enumeration, kept in one table per type: case to text and back (exact text).
template <typename Enum, size_t N>
using RawValueTable = std::array<std::pair<Enum, const char *>, N>;

template <typename Enum, size_t N>
QString rawValueIn(const RawValueTable<Enum, N> &table, Enum value)
{
    for (const auto &[candidate, text] : table)
        if (candidate == value)
            return QString::fromUtf8(text);
    return {};
}

template <typename Enum, size_t N>
std::optional<Enum> caseForRawValueIn(const RawValueTable<Enum, N> &table, const QString &text)
{
    for (const auto &[candidate, raw] : table)
        if (text == QLatin1String(raw))
            return candidate;
    return std::nullopt;
}

} // namespace varnelle
