#pragma once

#include "platform/Date.h"
#include "shell/text/Versions.h"

#include <QString>

#include <compare>
#include <optional>

namespace varnelle {

// A calendar day, held as midnight UTC at its start; written yyyy-MM-dd.
struct JsonDateOnly {
    Date date;

    // Exactly four-digit year, two-digit month and two-digit day joined by "-", read in UTC.
    static std::optional<JsonDateOnly> fromString(const QString &text);
    QString description() const;

    auto operator<=>(const JsonDateOnly &) const = default;
};

} // namespace varnelle
