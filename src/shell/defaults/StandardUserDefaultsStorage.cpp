#include "shell/defaults/StandardUserDefaultsStorage.h"

#include "platform/defaults/PropertyListValue.h"
#include "platform/defaults/UserDefaults.h"

#include <cmath>
#include <limits>

namespace varnelle {

double defaultsDoubleValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::LongLong:
        return value.toDouble();
    case QMetaType::Bool:
        return value.toBool() ? 1.0 : 0.0;
    default:
        return 0.0;
    }
}

qint64 defaultsIntegerValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::Double: {
        const double number = std::trunc(value.toDouble());
        // NaN and numbers beyond the integers read as 0 rather than as whatever a cast makes of them.
        if (!(number >= -9223372036854775808.0 && number < 9223372036854775808.0))
            return 0;
        return qint64(number);
    }
    default:
        return 0;
    }
}

bool defaultsBoolValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
        return value.toLongLong() != 0;
    case QMetaType::Double:
        return value.toDouble() != 0.0 && !std::isnan(value.toDouble());
    default:
        return false;
    }
}

StandardUserDefaultsStorage::StandardUserDefaultsStorage(SyncStore syncStore, AccessStore accessStore)
    : m_syncStore(std::move(syncStore)), m_accessStore(std::move(accessStore))
{
}

StandardUserDefaultsStorage &StandardUserDefaultsStorage::shared()
{
    static StandardUserDefaultsStorage *instance = new StandardUserDefaultsStorage(
        [](const std::function<void(UserDefaults &)> &action) { action(UserDefaults::standard()); },
        [](const std::function<QVariant(UserDefaults &)> &access) { return access(UserDefaults::standard()); });
    return *instance;
}

void StandardUserDefaultsStorage::registerValue(const QVariant &value, const QString &key)
{
    m_syncStore([&](UserDefaults &defaults) { defaults.registerDefaults({{key, value}}); });
}

void StandardUserDefaultsStorage::storeValue(const QVariant &value, const QString &key)
{
    m_syncStore([&](UserDefaults &defaults) { defaults.setValue(key, value); });
}

QVariant StandardUserDefaultsStorage::read(const QString &key) const
{
    return m_accessStore([&](UserDefaults &defaults) { return defaults.object(key); });
}

void StandardUserDefaultsStorage::registerDefault(double value, const QString &key)
{
    registerValue(value, key);
}

void StandardUserDefaultsStorage::store(double value, const QString &key)
{
    storeValue(value, key);
}

double StandardUserDefaultsStorage::getTimeInterval(const QString &key) const
{
    return defaultsDoubleValue(read(key));
}

void StandardUserDefaultsStorage::registerDefault(qint64 value, const QString &key)
{
    registerValue(value, key);
}

void StandardUserDefaultsStorage::store(qint64 value, const QString &key)
{
    storeValue(value, key);
}

qint64 StandardUserDefaultsStorage::getInteger(const QString &key) const
{
    return defaultsIntegerValue(read(key));
}

void StandardUserDefaultsStorage::registerDefault(bool value, const QString &key)
{
    registerValue(value, key);
}

void StandardUserDefaultsStorage::store(bool value, const QString &key)
{
    storeValue(value, key);
}

bool StandardUserDefaultsStorage::getBoolean(const QString &key) const
{
    return defaultsBoolValue(read(key));
}

void StandardUserDefaultsStorage::registerDefault(const QVariantList &value, const QString &key)
{
    registerValue(value, key);
}

std::optional<QVariantList> StandardUserDefaultsStorage::getArray(const QString &key) const
{
    return propertyListValueAs<QVariantList>(read(key));
}

void StandardUserDefaultsStorage::store(const QVariantList &value, const QString &key)
{
    storeValue(value, key);
}

bool StandardUserDefaultsStorage::defined(const QString &key) const
{
    return m_accessStore([&](UserDefaults &defaults) { return QVariant(defaults.contains(key)); }).toBool();
}

} // namespace varnelle
