#pragma once

#include "news/NewsImpressionStore.h"
#include "news/SharedStoreFile.h"
#include "platform/Date.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace varnelle {

class UserDefaults;

// Which of the maker's programs are known to be present on this computer.
class AppPresenceStore {
public:
    virtual ~AppPresenceStore() = default;

    // Notes that the program ran now.
    virtual void recordPresence(const QString &bundleID) = 0;
    virtual QSet<QString> knownApps() = 0;
    virtual std::optional<Date> lastSeen(const QString &bundleID) = 0;
};

// Finds the maker's installed programs: the freedesktop stand-in for application bundles is a desktop
// entry, whose file name without ".desktop" is the program's identifier.
class ApplicationScanner {
public:
    ApplicationScanner() = delete;

    // The folders of desktop entries: the user's own first, then the system's ($XDG_DATA_HOME and
    // $XDG_DATA_DIRS, each + "applications").
    static QStringList applicationFolders();
    // Identifiers of `knownBundleIDs` with a desktop entry ("[Desktop Entry]" group) at the top level
    // of one of the folders; subfolders, hidden files and unreadable entries are skipped.
    static QSet<QString> scanInstalledApps(const QSet<QString> &knownBundleIDs,
                                           const QStringList &folders = applicationFolders());
};

// The direct-sale store: "presence.json" in the shared news folder (merged under its lock at every
// write, so programs starting together keep each other's entries), widened by a scan of the installed
// programs and of the settings domains in the settings folder.
class FilePresenceStore : public AppPresenceStore {
public:
    using Scanner = std::function<QSet<QString>()>;

    // Empty folders mean the defaults; no scanner means ApplicationScanner over the product table.
    explicit FilePresenceStore(const QString &directory = QString(), const QString &preferencesDirectory = QString(),
                               Scanner applicationScanner = {});
    ~FilePresenceStore() override;

    static QString defaultDirectoryURL();
    // The settings folder: where each program's settings domain "<identifier>.plist" lives.
    static QString defaultPreferencesDirectoryURL();
    void setClock(std::function<Date()> now) { m_now = std::move(now); }

    void recordPresence(const QString &bundleID) override;
    QSet<QString> knownApps() override;
    std::optional<Date> lastSeen(const QString &bundleID) override;

    // The scan on the calling thread; replaces the scan result.
    void performDirectPresenceScan();
    // The scan on a background thread of low priority; does nothing once the store is gone.
    void performDirectPresenceScanAsync();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    std::function<Date()> m_now;
    SharedJsonValue<DateMap> m_presenceLog;
};

// The App Store store: "news.lastSeen.<identifier>" keys in the application group's settings domain.
class UserDefaultsPresenceStore : public AppPresenceStore {
public:
    static std::unique_ptr<UserDefaultsPresenceStore> create(const QString &suiteName);
    explicit UserDefaultsPresenceStore(UserDefaults &defaults);

    void setClock(std::function<Date()> now) { m_now = std::move(now); }

    void recordPresence(const QString &bundleID) override;
    QSet<QString> knownApps() override;
    std::optional<Date> lastSeen(const QString &bundleID) override;

private:
    UserDefaults &m_defaults;
    std::function<Date()> m_now;
};

} // namespace varnelle
