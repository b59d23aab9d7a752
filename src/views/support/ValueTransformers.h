#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

namespace varnelle {

// A named value transformer for bindings: a stateless function from a model value to what a control
// shows, with an optional reverse. An invalid QVariant stands for "nothing".
struct ValueTransformer {
    QString name;
    std::function<QVariant(const QVariant &)> transformedValue;
    std::function<QVariant(const QVariant &)> reverseTransformedValue; // empty when not reversible
    bool allowsReverseTransformation() const { return bool(reverseTransformedValue); }
};

// Registers the eight transformers under their names, in order (once; later calls do nothing).
void registerValueTransformers();
// The transformer registered under the name; nullptr when there is none.
const ValueTransformer *valueTransformerForName(const QString &name);
// The registered names, in registration order.
QStringList registeredValueTransformerNames();

} // namespace varnelle
