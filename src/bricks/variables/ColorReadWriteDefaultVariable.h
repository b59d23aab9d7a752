#pragma once

#include "bricks/variables/VariableTypes.h"

#include <QColor>
#include <QString>

#include <optional>

namespace varnelle {

class UserDefaults;

// Stores a colour in the user defaults as data under the key.
void setColor(UserDefaults &defaults, const QColor &color, const QString &key);
// The colour stored as data under the key; absent when there is none or the data is no colour.
std::optional<QColor> colorForKey(const UserDefaults &defaults, const QString &key);

// A colour kept in memory and saved to the user defaults on every write. Created from the stored
// colour when there is one. It registers nothing and does not observe the key: a colour written
// to the key by someone else is not seen. A write calls the listeners first, then stores.
class ColorReadWriteDefaultVariable : public ReadWriteVariableType<QColor> {
public:
    // defaults: the standard user defaults when null.
    ColorReadWriteDefaultVariable(const QString &storageKey, const QColor &initialValue, UserDefaults *defaults = nullptr);

    QColor value() const override { return m_privateValue; }
    void setValue(const QColor &value) override;
    void addHotListener(Listener<QColor> listener) override;
    void addColdListener(Listener<QColor> listener) override;

    const QString &storageKey() const { return m_storageKey; }

private:
    QString m_storageKey;
    UserDefaults *m_defaults;
    ChangeListeners<QColor> m_changeListeners;
    QColor m_privateValue;
};

} // namespace varnelle
