#pragma once

// Lists of actions as the settings, droplets and hand-overs store them.

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace varnelle::test {

// One entry: the action's name and, when given, its parameter list.
inline QVariantMap actionEntry(const QVariant &name, const QVariant &parameters = QVariant())
{
    QVariantMap entry{{QStringLiteral("action name"), name}};
    if (parameters.isValid())
        entry.insert(QStringLiteral("action parameter list"), parameters);
    return entry;
}

// The stored list of these entries.
inline QVariantMap compositeOf(const QVariantList &entries)
{
    return {{QStringLiteral("composite actions array"), entries}};
}

// The stored list of one action with its parameters.
inline QVariantMap compositeOfOne(const QString &action, const QVariantMap &parameters)
{
    return compositeOf({actionEntry(action, parameters)});
}

} // namespace varnelle::test
