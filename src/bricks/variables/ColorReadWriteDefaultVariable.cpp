#include "bricks/variables/ColorReadWriteDefaultVariable.h"

#include "platform/defaults/UserDefaults.h"

#include <QDataStream>
#include <QIODevice>

namespace varnelle {

namespace {
// The stream format is pinned so that a colour saved by one build reads in the next.
constexpr QDataStream::Version kColorStreamVersion = QDataStream::Qt_6_0;
} // namespace

void setColor(UserDefaults &defaults, const QColor &color, const QString &key)
{
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    stream.setVersion(kColorStreamVersion);
    stream << color;
    if (stream.status() != QDataStream::Ok)
        return;
    defaults.setValue(key, data);
}

std::optional<QColor> colorForKey(const UserDefaults &defaults, const QString &key)
{
    const std::optional<QByteArray> data = defaults.data(key);
    if (!data || data->isEmpty())
        return std::nullopt;
    QDataStream stream(*data);
    stream.setVersion(kColorStreamVersion);
    QColor color;
    stream >> color;
    if (stream.status() != QDataStream::Ok || !stream.atEnd() || !color.isValid())
        return std::nullopt;
    return color;
}

ColorReadWriteDefaultVariable::ColorReadWriteDefaultVariable(const QString &storageKey, const QColor &initialValue,
                                                             UserDefaults *defaults)
    : m_storageKey(storageKey), m_defaults(defaults ? defaults : &UserDefaults::standard()), m_privateValue(initialValue)
{
    if (std::optional<QColor> stored = colorForKey(*m_defaults, m_storageKey))
        m_privateValue = *stored;
}

void ColorReadWriteDefaultVariable::setValue(const QColor &value)
{
    m_privateValue = value;
    // The pass gets a copy: a listener that writes the variable again must not change what the later
    // listeners of this pass are told.
    const QColor written = m_privateValue;
    m_changeListeners.notify(written);
    // What the variable holds now (a nested write's colour, if any) is what the defaults keep.
    setColor(*m_defaults, m_privateValue, m_storageKey);
}

void ColorReadWriteDefaultVariable::addHotListener(Listener<QColor> listener)
{
    m_changeListeners.append(listener);
    listener(m_privateValue);
}

void ColorReadWriteDefaultVariable::addColdListener(Listener<QColor> listener)
{
    m_changeListeners.append(std::move(listener));
}

} // namespace varnelle
