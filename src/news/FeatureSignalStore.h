#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace varnelle {

// Feature keys that programs note once their user has used a feature: per program (by bundle
// identifier) and in one key space shared by all the maker's programs. Callable from any thread.
class FeatureSignalStore {
public:
    virtual ~FeatureSignalStore() = default;

    virtual void noteUsage(const QString &bundleID, const QString &key) = 0;
    virtual bool hasUsed(const QString &bundleID, const QString &key) = 0;
    virtual QSet<QString> usedKeys(const QString &bundleID) = 0;
    virtual void noteSharedUsage(const QString &key) = 0;
    virtual bool hasUsedShared(const QString &key) = 0;
    virtual QSet<QString> sharedKeys() = 0;
};

// One empty marker file per key, "<root>/<identifier>/<key>.signal", so that programs can note keys
// at the same time without rewriting a shared file. Each identifier's folder is read once per process.
class MarkerFileFeatureSignalStore : public FeatureSignalStore {
public:
    // The identifier under which the shared key space is kept.
    static QString sharedBundleID();

    // An empty root means the direct-sale root in the shared news folder.
    explicit MarkerFileFeatureSignalStore(const QString &directory = QString());
    // In the application group's shared folder; none when the group has no folder.
    static std::unique_ptr<MarkerFileFeatureSignalStore> forAppGroup(const QString &appGroupIdentifier);

    static QString defaultDirectoryURL();
    QString rootDirectory() const { return m_root; }

    void noteUsage(const QString &bundleID, const QString &key) override;
    bool hasUsed(const QString &bundleID, const QString &key) override;
    QSet<QString> usedKeys(const QString &bundleID) override;
    void noteSharedUsage(const QString &key) override;
    bool hasUsedShared(const QString &key) override;
    QSet<QString> sharedKeys() override;

    // A name as a single file name: letters, marks, digits, ".", "_" and "-" stay, anything else is
    // "%XX" per UTF-8 byte, and so is a leading "." (a hidden name would be skipped when read back,
    // and "." or ".." would name another folder).
    static QString encodeName(const QString &name);
    // None when the name holds a broken escape or the bytes are no UTF-8.
    static std::optional<QString> decodeName(const QString &fileName);

private:
    QSet<QString> &keysLocked(const QString &bundleID);
    bool persistMarker(const QString &bundleID, const QString &key);

    QString m_root;
    std::mutex m_mutex;
    QHash<QString, QSet<QString>> m_cachedKeysByBundleID;
};

} // namespace varnelle
