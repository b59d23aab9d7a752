#pragma once

#include "platform/Date.h"

#include <QString>

#include <variant>

namespace varnelle {

// One value a reader files in the metadata store: a text or a date, under a store key.
struct ReaderValue {
    QString key;
    std::variant<QString, Date> value;
    bool operator==(const ReaderValue &) const = default;
};

} // namespace varnelle
