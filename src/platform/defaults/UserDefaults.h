#pragma once

#include "platform/defaults/KeyValueObservable.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace varnelle {

// A persistent per-user store of settings, one domain per file: an XML property list at
// $XDG_CONFIG_HOME/varnelle/<domain>.plist (~/.config when the variable is unset).
//
// Values are property-list values: QString, qint64, double, bool, QDateTime (UTC, kept to the
// second, years 1 to 9999), QByteArray, QVariantList and QVariantMap of those. Other
// integer and float types are stored as qint64 and double; anything else is refused.
//
// Reading: a key answers its stored value, else the registered default (registered defaults live
// in memory only and are never written). The typed reads answer absent when the value found is of
// another type; nothing is converted, so the text "2" is no integer and 1 is no Boolean. The one
// widening is double(), which also accepts an integer.
//
// Writing: every write goes to the file at once, atomically (a temporary file in the same folder,
// flushed to disk, renamed over the old one) under a lock held on a side file; the file is read
// again under that lock and only the keys this process set or removed are applied, so processes
// writing the same domain never lose each other's keys. When the file cannot be written the value
// stays in memory, the write answers false, and the next write tries again. A file that does not
// parse as an XML property list holding a dictionary (binary property lists, values nested too deeply,
// more values than the limit and files over 16 MiB included) is set aside (renamed with a ".damaged-<time>"
// suffix) with a log line naming it, and the store goes on with its registered defaults. While the store
// runs (its file watched on the main thread), a file that does not parse and changed within the last second
// is taken for one another program is rewriting in place: it is read again once it has been left alone for
// a second, and set aside only if it still does not parse; writes made meanwhile wait for it. The file's
// bytes are parsed once: a write over the bytes this store last read or wrote reuses their values. Only a regular file is read: anything
// else at the path (a pipe, a device), like a file that exists but cannot be read, is never replaced
// and never read from. Both are reported to the problem handler (below).
//
// Notifications (observeKey(), valueChanged()): per key, for writes made in this process and for
// changes other processes make to the file (seen through a file-system watcher on the main thread).
// Thread rule: every callback runs on the main thread. A write on the main thread notifies inside
// the write, before it returns; a write from another thread is stored at once and its notification
// is queued to the main thread. A write in this process notifies its keys every time, also when the
// value did not change; a change seen in the file notifies only the keys whose value changed.
//
// Every member function may be called from any thread.
class UserDefaults : public QObject, public KeyValueObservable {
    Q_OBJECT
public:
    // The application's own domain (build::appId). Created on first use, never destroyed.
    static UserDefaults &standard();
    // The shared store of another domain, e.g. the droplet writing into the main application's
    // domain. The name must be a plain file name (no "/", not "." or ".."). Never destroyed.
    static UserDefaults &forDomain(const QString &domain);
    // The file that holds a domain.
    static QString domainFilePath(const QString &domain);

    // A store over any property-list file, for tools and tests. Not shared.
    explicit UserDefaults(const QString &filePath, QObject *parent = nullptr);
    ~UserDefaults() override;

    QString filePath() const;

    // Registered defaults: searched after the stored values, kept in memory only. A key whose
    // answer changes because of a registration is notified.
    void registerDefaults(const QVariantMap &defaults);
    QVariant registeredObject(const QString &key) const;

    // The stored value, else the registered one; an invalid QVariant when the key has neither.
    QVariant object(const QString &key) const;
    QVariant storedObject(const QString &key) const;
    bool contains(const QString &key) const;
    // Registered defaults overlaid with the stored values.
    QVariantMap dictionaryRepresentation() const;

    std::optional<QString> string(const QString &key) const;
    std::optional<qint64> integer(const QString &key) const;
    std::optional<double> doubleValue(const QString &key) const;
    std::optional<bool> boolean(const QString &key) const;
    std::optional<QVariantList> array(const QString &key) const;
    std::optional<QVariantMap> dictionary(const QString &key) const;
    std::optional<QByteArray> data(const QString &key) const;
    std::optional<QDateTime> date(const QString &key) const;

    // An invalid (or null) QVariant removes the key. Answers false when the value is not a
    // property-list value (nothing changes) or when the file could not be written (the value is
    // kept in memory and written with the next write).
    bool setValue(const QString &key, const QVariant &value);
    bool removeObject(const QString &key);
    // Several keys in one write.
    bool setValues(const QVariantMap &values, const QStringList &removedKeys = {});
    // Writes are already on disk; this writes what an earlier failure left pending and takes in
    // the changes other processes made, notifying them as the watcher would.
    bool synchronize();

    // Callbacks run on the main thread (see the thread rule above).
    [[nodiscard]] KeyValueObservation observeKey(const QString &key, KeyValueChangeCallback callback) override;

    // True when a value can be stored (a property-list value, a date in years 1 to 9999).
    static bool isPropertyListValue(const QVariant &value);

    // What the user must hear of, beyond the log: a settings file that was set aside as damaged (the
    // settings start again from their defaults; detail: where it went), or one that cannot be saved (its
    // path, its folder or its lock cannot be used; detail: why). Each is reported once per file and kind
    // in a run, to the handler, on the main thread; problems found before a handler is set wait for it.
    struct StoreProblem {
        enum class Kind { setAside, cannotSave };
        Kind kind = Kind::setAside;
        QString filePath;
        QString detail;
    };
    static void setProblemHandler(std::function<void(const StoreProblem &)> handler);

signals:
    // On the main thread, once per notified key, after the observeKey() callbacks.
    void valueChanged(const QString &key);

private:
    struct Private;
    std::unique_ptr<Private> d;

    void startWatching();
    void fileSystemChanged();
    // A file that did not parse while it was being written: read again once it has settled.
    void settle();
    void waitForSettling();
    void notifyKeys(const QStringList &keys);
    void deliver(const QStringList &keys);
};

} // namespace varnelle
