#pragma once

#include <QString>
#include <QVariantList>

#include <optional>

namespace varnelle {

// A small typed view of a store of user settings, so that code keeping counters, dates and flags
// can run against the real user defaults or an in-memory store.
class DefaultsStorageAPI {
public:
    virtual ~DefaultsStorageAPI() = default;

    virtual void registerDefault(double value, const QString &key) = 0;
    virtual void store(double value, const QString &key) = 0;
    virtual double getTimeInterval(const QString &key) const = 0;
    virtual void registerDefault(qint64 value, const QString &key) = 0;
    virtual void store(qint64 value, const QString &key) = 0;
    virtual qint64 getInteger(const QString &key) const = 0;
    virtual void registerDefault(bool value, const QString &key) = 0;
    virtual void store(bool value, const QString &key) = 0;
    virtual bool getBoolean(const QString &key) const = 0;
    virtual void registerDefault(const QVariantList &value, const QString &key) = 0;
    virtual std::optional<QVariantList> getArray(const QString &key) const = 0;
    virtual void store(const QVariantList &value, const QString &key) = 0;
    virtual bool defined(const QString &key) const = 0;

    // An int literal is an integer, not a time interval or a flag.
    void registerDefault(int value, const QString &key) { registerDefault(qint64(value), key); }
    void store(int value, const QString &key) { store(qint64(value), key); }
};

} // namespace varnelle
