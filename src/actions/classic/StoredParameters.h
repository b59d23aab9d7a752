#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace varnelle {

class BaseAction;

// A stored whole-number parameter of an action, read strictly: nullopt when it is absent or holds no whole
// number (a text, a fraction), so that a hand-edited settings file cannot pass for a valid choice.
std::optional<qint64> storedIntegerParameter(const BaseAction &action, const QString &key);

// A stored on/off parameter: a truth value, a whole number (0 is off) or the texts "YES", "NO", "true" and
// "false" (any case). `absent` when the key is missing; nullopt for anything else.
std::optional<bool> storedFlagParameter(const BaseAction &action, const QString &key, bool absent);
// The same; a value that is neither on nor off fails the item at `path` with a message naming the setting.
std::optional<bool> storedFlagOrReport(const BaseAction &action, const char *key, bool absent, const QString &path,
                                       QVariantMap &output);

} // namespace varnelle
