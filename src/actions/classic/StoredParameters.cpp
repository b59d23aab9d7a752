/*
 * Turns a stored parameter of varying type into a whole number, with the conversion chosen by the
 * type the value actually holds.
 */
#include "actions/classic/StoredParameters.h"

#include "core/actions/BaseAction.h"

#include <cmath>

namespace varnelle {

std::optional<qint64> storedIntegerParameter(const BaseAction &action, const QString &key)
{
    const QVariant value = action.parameterValueForKey(key);
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // Infinity equals its own floor, so it needs the separate finite test. 3.0 gives 3 and 2.5
        // gives nothing; up to 1e15 a double holds whole numbers exactly, so the cast loses
        // nothing.
        if (!std::isfinite(d) || d != std::floor(d) || std::abs(d) > 1e15)
            return std::nullopt;
        return qint64(d);
    }
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    default: {
        if (!value.isValid())
            return std::nullopt;
        bool ok = false;
        const qint64 number = value.toLongLong(&ok);
        return ok ? std::optional<qint64>(number) : std::nullopt;
    }
    }
}

} // namespace varnelle
