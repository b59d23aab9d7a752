#pragma once

#include "shell/defaults/DefaultsStorageAPI.h"

#include <QVariantMap>

namespace varnelle {

// An in-memory defaults store for one thread. Reads are strict: a missing key or a value of
// another type gives -1, -1, false or an empty list (no numeric conversion).
class TestDefaultsStorage : public DefaultsStorageAPI {
public:
    TestDefaultsStorage() = default;

    QVariantMap &defaultsDictionary() { return m_defaultsDictionary; }
    const QVariantMap &defaultsDictionary() const { return m_defaultsDictionary; }
    void setDefaultsDictionary(const QVariantMap &dictionary) { m_defaultsDictionary = dictionary; }

    using DefaultsStorageAPI::registerDefault;
    using DefaultsStorageAPI::store;

    bool defined(const QString &key) const override;
    // The three scalar kinds keep a value already there; a list replaces it.
    void registerDefault(double value, const QString &key) override;
    void registerDefault(qint64 value, const QString &key) override;
    void registerDefault(bool value, const QString &key) override;
    void store(double value, const QString &key) override;
    void store(qint64 value, const QString &key) override;
    void store(bool value, const QString &key) override;
    double getTimeInterval(const QString &key) const override;
    qint64 getInteger(const QString &key) const override;
    bool getBoolean(const QString &key) const override;
    // Never absent: an empty list for a missing key or another type.
    std::optional<QVariantList> getArray(const QString &key) const override;
    void registerDefault(const QVariantList &value, const QString &key) override;
    void store(const QVariantList &value, const QString &key) override;

private:
    QVariantMap m_defaultsDictionary;
};

} // namespace varnelle
