#pragma once

#include "platform/Date.h"

#include <QString>

#include <cstdint>
#include <variant>

namespace varnelle {

// One value a reader files in the metadata store: a text, a date or an integer, under a store key.
struct ReaderValue {
    QString key;
    std::variant<QString, Date, std::int64_t> value;
    bool operator==(const ReaderValue &) const = default;
};

} // namespace varnelle
