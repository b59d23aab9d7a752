#pragma once

#include "shell/defaults/DefaultsStorageAPI.h"

#include <QVariant>

#include <functional>

namespace varnelle {

class UserDefaults;

// The defaults-storage view of the standard user defaults. Reads convert as the original platform's
// defaults do: numbers across kinds (an integer read of 2.7 is 2, a Boolean read of a nonzero number
// is true), and text by its leading number ("42" reads as 42, " 2.5x" as 2.5) or, for a Boolean, by
// its first letter or digit ("YES", "true" and "1" are true). A missing key, and text that begins
// with no number, read as 0, 0 and false; getArray() answers absent for anything but a list.
class StandardUserDefaultsStorage final : public DefaultsStorageAPI {
public:
    using SyncStore = std::function<void(const std::function<void(UserDefaults &)> &)>;
    using AccessStore = std::function<QVariant(const std::function<QVariant(UserDefaults &)> &)>;

    StandardUserDefaultsStorage(SyncStore syncStore, AccessStore accessStore);
    // The one instance, over UserDefaults::standard().
    static StandardUserDefaultsStorage &shared();

    using DefaultsStorageAPI::registerDefault;
    using DefaultsStorageAPI::store;

    void registerDefault(double value, const QString &key) override;
    void store(double value, const QString &key) override;
    double getTimeInterval(const QString &key) const override;
    void registerDefault(qint64 value, const QString &key) override;
    void store(qint64 value, const QString &key) override;
    qint64 getInteger(const QString &key) const override;
    void registerDefault(bool value, const QString &key) override;
    void store(bool value, const QString &key) override;
    bool getBoolean(const QString &key) const override;
    void registerDefault(const QVariantList &value, const QString &key) override;
    std::optional<QVariantList> getArray(const QString &key) const override;
    void store(const QVariantList &value, const QString &key) override;
    bool defined(const QString &key) const override;

private:
    void registerValue(const QVariant &value, const QString &key);
    void storeValue(const QVariant &value, const QString &key);
    QVariant read(const QString &key) const;

    SyncStore m_syncStore;
    AccessStore m_accessStore;
};

// The conversions of the standard store's numeric reads, shared with the logging switch.
double defaultsDoubleValue(const QVariant &value);
qint64 defaultsIntegerValue(const QVariant &value);
bool defaultsBoolValue(const QVariant &value);

} // namespace varnelle
