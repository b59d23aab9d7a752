/*
 * Tells which known applications are present and when each was last seen, from either of two
 * stores. FilePresenceStore joins a log of dates in presence.json with what a scan of desktop
 * entries and preference files found; the scan's result is held in memory under a mutex and adds
 * to knownApps(), not to lastSeen(). Until a scan has finished, knownApps() answers from the log
 * alone. UserDefaultsPresenceStore instead keeps one date per identifier in a settings domain,
 * under a shared key prefix.
 */
#include "news/AppPresenceStore.h"

#include "news/CompanyProduct.h"
#include "news/NewsFolders.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/queues/Queues.h"
#include "shell/app/StartupInstrumentation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThreadPool>

namespace varnelle {

// What the background scan shares with the store; the scan keeps it only weakly.
struct FilePresenceStore::Shared {
    QString preferencesDirectory;
    Scanner scanner;
    // Guards directSignalResults alone. The two fields above are set in the constructor, before a
    // scan can start, and are only read afterwards, so scans use them without locking.
    std::mutex mutex;
    // Without a value until the first scan finishes; an empty set means that a scan ran and found
    // nothing.
    std::optional<QSet<QString>> directSignalResults;
};

namespace {

// Names at the top level of a folder, hidden ones left out; empty when it cannot be listed.
QStringList topLevelNames(const QString &folder, QDir::Filters filters)
{
    return QDir(folder).entryList(filters | QDir::NoDotAndDotDot, QDir::Name);
}

bool isDesktopEntry(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // The first group must be the desktop entry; comments and blank lines may come before it.
    while (!file.atEnd()) {
        // The limit bounds how much of a file without line breaks is read at once; trimming also
        // removes the line end, so the comparison below can be exact.
        const QByteArray line = file.readLine(4096).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        return line == "[Desktop Entry]";
    }
    return false;
}

} // namespace

QStringList ApplicationScanner::applicationFolders()
{
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

// Matches by file name first and by content second. An identifier present in several folders is
// reported once, since the result is a set.
QSet<QString> ApplicationScanner::scanInstalledApps(const QSet<QString> &knownBundleIDs, const QStringList &folders)
{
    QSet<QString> found;
    const QString suffix = QStringLiteral(".desktop");
    for (const QString &folder : folders) {
        for (const QString &name : topLevelNames(folder, QDir::Files)) {
            if (!name.endsWith(suffix))
                continue;
            // "org.example.app.desktop" gives "org.example.app". The set lookup comes before
            // isDesktopEntry(), so only files with a known name are opened.
            const QString identifier = name.chopped(suffix.size());
            if (knownBundleIDs.contains(identifier) && isDesktopEntry(QDir(folder).filePath(name)))
                found.insert(identifier);
        }
    }
    return found;
}

FilePresenceStore::FilePresenceStore(const QString &directory, const QString &preferencesDirectory,
                                     Scanner applicationScanner)
    : m_shared(std::make_shared<Shared>()),
      m_now(&Date::now),
      m_presenceLog(QDir(directory.isEmpty() ? defaultDirectoryURL() : directory)
                        .filePath(QStringLiteral("presence.json")),
                    QStringLiteral("AppPresenceStore"), news_store_json::decodeDateMap, news_store_json::encodeDateMap)
{
    makeFolder(directory.isEmpty() ? defaultDirectoryURL() : directory);
    m_shared->preferencesDirectory = preferencesDirectory.isEmpty() ? defaultPreferencesDirectoryURL()
                                                                    : preferencesDirectory;
    // An empty scanner is replaced by the search for installed applications, so scan() can call it
    // without a check. Passing one in replaces only that half; the look at the preferences folder
    // still takes place.
    m_shared->scanner = applicationScanner ? std::move(applicationScanner) : Scanner([] {
        return ApplicationScanner::scanInstalledApps(company_products::allBundleIDs());
    });
    m_presenceLog.value();
}

FilePresenceStore::~FilePresenceStore() = default;

QString FilePresenceStore::defaultDirectoryURL()
{
    return defaultSharedNewsFolder();
}

QString FilePresenceStore::defaultPreferencesDirectoryURL()
{
    // The domain name serves only to obtain a path: absolutePath() drops the file name and keeps
    // the folder.
    return QFileInfo(UserDefaults::domainFilePath(QStringLiteral("domain"))).absolutePath();
}

void FilePresenceStore::recordPresence(const QString &bundleID)
{
    // The time is taken before the update, so the entry carries the moment of the call. Inserting
    // replaces an earlier date of the same identifier.
    const Date now = m_now();
    m_presenceLog.update([bundleID, now](DateMap &log) { log.insert(bundleID, now); }, true);
}

QSet<QString> FilePresenceStore::knownApps()
{
    QSet<QString> known;
    const DateMap &log = m_presenceLog.value();
    for (auto it = log.begin(); it != log.end(); ++it)
        known.insert(it.key());
    // A scan on a pool thread may be storing its result right now; the lock is held only while
    // that set is merged.
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->directSignalResults)
        known.unite(*m_shared->directSignalResults);
    return known;
}

// An application known only through the scan has no date, so this can be empty for an identifier
// that knownApps() lists.
std::optional<Date> FilePresenceStore::lastSeen(const QString &bundleID)
{
    const DateMap &log = m_presenceLog.value();
    const auto it = log.constFind(bundleID);
    if (it == log.constEnd())
        return std::nullopt;
    return *it;
}

namespace {
// Both the direct and the background scan end up here. The folder listing and the scanner run
// without the lock, so knownApps() waits only for the final assignment.
void scan(FilePresenceStore::Scanner scanner, const QString &preferencesDirectory, std::mutex &mutex,
          std::optional<QSet<QString>> &result)
{
    const double started = StartupInstrumentation::begin(QStringLiteral("FilePresenceStore.performDirectPresenceScan"));
    QSet<QString> found = scanner();
    // Only the name counts, not what kind of item bears it: "org.example.app" is present when
    // "org.example.app.plist" is listed. One listing turned into a set spares a file check for
    // each identifier.
    const QStringList names = topLevelNames(preferencesDirectory, QDir::Files | QDir::Dirs | QDir::System);
    const QSet<QString> present(names.begin(), names.end());
    for (const QString &identifier : company_products::allBundleIDs())
        if (present.contains(identifier + QStringLiteral(".plist")))
            found.insert(identifier);
    {
        std::lock_guard lock(mutex);
        // The whole set is replaced, so an application gone since the previous scan drops out
        // unless the log still has it.
        result = std::move(found);
    }
    StartupInstrumentation::end(QStringLiteral("FilePresenceStore.performDirectPresenceScan"), started);
}
} // namespace

// Runs on the calling thread; knownApps() includes the result as soon as this returns.
void FilePresenceStore::performDirectPresenceScan()
{
    scan(m_shared->scanner, m_shared->preferencesDirectory, m_shared->mutex, m_shared->directSignalResults);
}

void FilePresenceStore::performDirectPresenceScanAsync()
{
    // If the store is gone before the task starts, the lock fails and nothing is scanned. Once it
    // succeeds, the strong pointer keeps the mutex and the result alive until the scan ends, even
    // if the store is destroyed meanwhile.
    std::weak_ptr<Shared> weak = m_shared;
    startOnThreadPool(*QThreadPool::globalInstance(), [weak] {
        if (const std::shared_ptr<Shared> shared = weak.lock())
            scan(shared->scanner, shared->preferencesDirectory, shared->mutex, shared->directSignalResults);
    });
}

// Gives null for a name that cannot serve as a domain, so callers must check the result.
std::unique_ptr<UserDefaultsPresenceStore> UserDefaultsPresenceStore::create(const QString &suiteName)
{
    if (!isUsableDomainName(suiteName))
        return nullptr;
    return std::make_unique<UserDefaultsPresenceStore>(UserDefaults::forDomain(suiteName));
}

UserDefaultsPresenceStore::UserDefaultsPresenceStore(UserDefaults &defaults) : m_defaults(defaults), m_now(&Date::now)
{
}

void UserDefaultsPresenceStore::recordPresence(const QString &bundleID)
{
    // The identifier is appended directly to the prefix; knownApps() and lastSeen() rely on the
    // same form.
    m_defaults.setValue(QLatin1String(news_store_keys::lastSeen) + bundleID, m_now().toQDateTime());
}

QSet<QString> UserDefaultsPresenceStore::knownApps()
{
    m_defaults.synchronize(); // takes in the programs that recorded themselves since
    QSet<QString> known;
    const QString prefix = QLatin1String(news_store_keys::lastSeen);
    // The dictionary may hold other settings too, so keys are filtered by the prefix, which is
    // then cut off to leave the identifier.
    const QVariantMap all = m_defaults.dictionaryRepresentation();
    for (auto it = all.begin(); it != all.end(); ++it)
        if (it.key().startsWith(prefix))
            known.insert(it.key().mid(prefix.size()));
    return known;
}

std::optional<Date> UserDefaultsPresenceStore::lastSeen(const QString &bundleID)
{
    const QVariant value = m_defaults.storedObject(QLatin1String(news_store_keys::lastSeen) + bundleID);
    // Covers a missing key as well as a value of another type. knownApps() looks at keys alone, so
    // it can still list such an identifier.
    if (value.typeId() != QMetaType::QDateTime)
        return std::nullopt;
    return Date::fromQDateTime(value.toDateTime());
}

} // namespace varnelle
