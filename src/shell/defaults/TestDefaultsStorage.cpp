/*
 * Holds settings in a QVariantMap whose entries keep the type they were written with, and a read
 * accepts only that exact type. Registered defaults and stored values share this one map, so a
 * default counts as defined and a later store overwrites it.
 */
#include "shell/defaults/TestDefaultsStorage.h"

namespace varnelle {

bool TestDefaultsStorage::defined(const QString &key) const
{
    return m_defaultsDictionary.contains(key);
}

void TestDefaultsStorage::registerDefault(double value, const QString &key)
{
    // A value of another type also blocks the default: after store(true, key), registering 2.0
    // leaves the flag, and getTimeInterval(key) answers -1.
    if (!m_defaultsDictionary.contains(key))
        m_defaultsDictionary.insert(key, value);
}

void TestDefaultsStorage::registerDefault(qint64 value, const QString &key)
{
    if (!m_defaultsDictionary.contains(key))
        m_defaultsDictionary.insert(key, value);
}

void TestDefaultsStorage::registerDefault(bool value, const QString &key)
{
    if (!m_defaultsDictionary.contains(key))
        m_defaultsDictionary.insert(key, value);
}

void TestDefaultsStorage::store(double value, const QString &key)
{
    m_defaultsDictionary.insert(key, value);
}

void TestDefaultsStorage::store(qint64 value, const QString &key)
{
    m_defaultsDictionary.insert(key, value);
}

void TestDefaultsStorage::store(bool value, const QString &key)
{
    m_defaultsDictionary.insert(key, value);
}

double TestDefaultsStorage::getTimeInterval(const QString &key) const
{
    const QVariant value = m_defaultsDictionary.value(key);
    // An integer 5 is held as LongLong and gives -1 here, where StandardUserDefaultsStorage would
    // give 5.0.
    return value.typeId() == QMetaType::Double ? value.toDouble() : -1.0;
}

qint64 TestDefaultsStorage::getInteger(const QString &key) const
{
    const QVariant value = m_defaultsDictionary.value(key);
    return value.typeId() == QMetaType::LongLong ? value.toLongLong() : -1;
}

bool TestDefaultsStorage::getBoolean(const QString &key) const
{
    const QVariant value = m_defaultsDictionary.value(key);
    return value.typeId() == QMetaType::Bool && value.toBool();
}

std::optional<QVariantList> TestDefaultsStorage::getArray(const QString &key) const
{
    const QVariant value = m_defaultsDictionary.value(key);
    // A missing key yields an invalid QVariant, which fails the type test, so the caller gets an
    // optional that holds an empty list.
    return value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList{};
}

void TestDefaultsStorage::registerDefault(const QVariantList &value, const QString &key)
{
    m_defaultsDictionary.insert(key, value);
}

void TestDefaultsStorage::store(const QVariantList &value, const QString &key)
{
    m_defaultsDictionary.insert(key, value);
}

} // namespace varnelle
