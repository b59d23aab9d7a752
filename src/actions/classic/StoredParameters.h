#pragma once

#include <QString>

#include <optional>

namespace varnelle {

class BaseAction;

// A stored whole-number parameter of an action, read strictly: nullopt when it is absent or holds no whole
// number (a text, a fraction), so that a hand-edited settings file cannot pass for a valid choice.
std::optional<qint64> storedIntegerParameter(const BaseAction &action, const QString &key);

} // namespace varnelle
