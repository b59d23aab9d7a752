#include "platform/defaults/UserDefaults.h"

#include "platform/BuildSettings.h"
#include "platform/FilePath.h"
#include "platform/Log.h"
#include "platform/defaults/PropertyList.h"
#include "platform/defaults/PropertyListValue.h"
#include "platform/files/LockedFile.h"
#include "platform/files/ReadableFile.h"
#include "platform/plain/SettingsDomain.h"
#include "platform/plain/SmallFile.h"
#include "platform/queues/Queues.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnelle {

namespace {

// What a read of the domain file found.
struct FileContents {
    bool exists = false;
    bool readable = true; // false: the file is there but could not be read; it must not be replaced
    bool damaged = false;
    QByteArray bytes;
    QVariantMap values;
};

// A settings file is never larger than this; a larger one is set aside like a damaged one.
constexpr qint64 maximumSettingsFileSize = plain::maximumSettingsFileSize;

// A file that another program is writing in place (`cat good.plist > file`, an editor's save) does not
// parse while it is being written. One that does not parse while the program runs is read again once it
// has been left alone this long, and set aside only when it still does not parse then.
constexpr int settleMilliseconds = 1000;

// Whether the file changed (its contents or its status) within the settle time.
bool changedLately(const QString &filePath)
{
    struct stat status {};
    if (::stat(nativePath(filePath).constData(), &status) != 0)
        return false;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto milliseconds = [](const struct timespec &time) { return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000; };
    const qint64 latest = std::max(milliseconds(status.st_mtim), milliseconds(status.st_ctim));
    return milliseconds(now) - latest < settleMilliseconds;
}

// The problems the user is to hear of, each once per file and kind in a run. Those found before anyone
// listens wait for the handler.
struct StoreProblems {
    std::mutex mutex;
    std::function<void(const UserDefaults::StoreProblem &)> handler;
    QList<UserDefaults::StoreProblem> waiting;
    QSet<QString> reported;

    static StoreProblems &shared()
    {
        static StoreProblems *instance = new StoreProblems; // outlives every store
        return *instance;
    }
};

void deliverStoreProblem(std::function<void(const UserDefaults::StoreProblem &)> handler,
                         const UserDefaults::StoreProblem &problem)
{
    runOnMainThreadAsync([handler = std::move(handler), problem] { handler(problem); });
}

void reportStoreProblem(const UserDefaults::StoreProblem &problem)
{
    StoreProblems &problems = StoreProblems::shared();
    std::lock_guard lock(problems.mutex);
    const QString id = QString::number(int(problem.kind)) + QLatin1Char(':') + problem.filePath;
    if (problems.reported.contains(id))
        return;
    problems.reported.insert(id);
    if (problems.handler)
        deliverStoreProblem(problems.handler, problem);
    else
        problems.waiting.append(problem);
}

} // namespace

void UserDefaults::setProblemHandler(std::function<void(const StoreProblem &)> handler)
{
    StoreProblems &problems = StoreProblems::shared();
    std::lock_guard lock(problems.mutex);
    problems.handler = std::move(handler);
    if (!problems.handler)
        return;
    for (const StoreProblem &problem : std::exchange(problems.waiting, {}))
        deliverStoreProblem(problems.handler, problem);
}

struct UserDefaults::Private {
    QString filePath;
    QString lockPath;
    QString folder;

    mutable std::mutex mutex;
    QVariantMap stored;     // the file as last read, with this process's pending changes applied
    QVariantMap registered; // in memory only
    // Changes made here and not yet in the file: a value, or absent for a removal.
    std::map<QString, std::optional<QVariant>> pending;
    QByteArray lastFileBytes;
    QVariantMap lastFileValues; // what lastFileBytes holds, so that the same bytes are not parsed again
    bool lastFileExists = false;
    bool reportedUnreadable = false;
    // A file that did not parse while the program runs waits to settle (see settleMilliseconds). Only a
    // store whose file is watched waits: it has the main thread's timer to look again.
    bool canWaitForSettling = false;
    bool settling = false;

    KeyValueObserverList observers;
    QFileSystemWatcher *watcher = nullptr; // main thread only
    QTimer *settleTimer = nullptr;         // main thread only

    QVariant effective(const QString &key, const QVariantMap &storedValues) const
    {
        const auto it = storedValues.constFind(key);
        if (it != storedValues.constEnd())
            return it.value();
        return registered.value(key);
    }

    FileContents readFile()
    {
        FileContents contents;
        // Only a regular file is read, and only so much of it: a pipe at the path would block every read,
        // a device would be read until memory runs out.
        SmallFileRead read = readSmallRegularFile(filePath, maximumSettingsFileSize);
        if (read.outcome == SmallFileRead::Outcome::missing)
            return contents;
        contents.exists = true;
        if (read.outcome == SmallFileRead::Outcome::notRegularFile || read.outcome == SmallFileRead::Outcome::unreadable) {
            contents.readable = false;
            if (!reportedUnreadable) {
                systemLog(QStringLiteral("Cannot read the settings file %1: %2").arg(filePath, read.reason));
                reportedUnreadable = true;
            }
            reportStoreProblem({UserDefaults::StoreProblem::Kind::cannotSave, filePath, read.reason});
            return contents;
        }
        reportedUnreadable = false;
        if (read.outcome == SmallFileRead::Outcome::tooLarge) {
            contents.damaged = true;
            return contents;
        }
        contents.bytes = std::move(read.bytes);
        // The file as this store last read or wrote it: its values are known.
        if (lastFileExists && contents.bytes == lastFileBytes) {
            contents.values = lastFileValues;
            return contents;
        }
        const std::optional<QVariant> root = propertyListFromData(contents.bytes);
        if (!root || root->typeId() != QMetaType::QVariantMap) {
            contents.damaged = true;
            return contents;
        }
        contents.values = root->toMap();
        return contents;
    }

    // A file that did not parse was moved out of the way, kept for the user to look at.
    void reportSetAside(const plain::SetAside &result)
    {
        systemLog(pathFromNative(plain::setAsideLogLine(nativePath(filePath).toStdString(), result)));
        if (result.moved)
            reportStoreProblem({UserDefaults::StoreProblem::Kind::setAside, filePath, pathFromNative(result.target)});
        else
            reportStoreProblem({UserDefaults::StoreProblem::Kind::cannotSave, filePath, errnoText(result.error)});
    }

    // The read sequence the droplet program's reader shares: a damaged file is read again under the lock
    // and set aside; the store then goes on as if there were no file. With `mayWait`, a damaged file that
    // changed lately is not set aside but answered as damaged, and the store waits for it to settle.
    FileContents readFileSettingDamageAside(bool haveLock, bool mayWait = false)
    {
        FileContents contents;
        bool waiting = false;
        const std::optional<plain::SetAside> result =
            plain::readSettingAsideDamaged(nativePath(filePath).toStdString(), haveLock, [&] {
                contents = readFile();
                waiting = contents.damaged && mayWait && canWaitForSettling && (settling || changedLately(filePath));
                return contents.damaged && !waiting;
            });
        if (waiting) {
            if (!settling)
                systemLog(QStringLiteral("The settings file %1 changed and cannot be read yet; it is read again once "
                                         "it has settled")
                              .arg(filePath));
            settling = true;
        }
        if (!result)
            return contents;
        reportSetAside(*result);
        return {};
    }

    QVariantMap withPending(QVariantMap values) const
    {
        for (const auto &[key, value] : pending) {
            if (value)
                values.insert(key, *value);
            else
                values.remove(key);
        }
        return values;
    }

    // Keys whose answer differs between two sets of stored values.
    QStringList changedKeys(const QVariantMap &before, const QVariantMap &after) const
    {
        QStringList keys;
        auto consider = [&](const QString &key) {
            if (before.contains(key) == after.contains(key)
                && propertyListValuesEqual(before.value(key), after.value(key)))
                return;
            if (!propertyListValuesEqual(effective(key, before), effective(key, after)))
                keys.append(key);
        };
        for (auto it = before.constBegin(); it != before.constEnd(); ++it)
            consider(it.key());
        for (auto it = after.constBegin(); it != after.constEnd(); ++it)
            if (!before.contains(it.key()))
                consider(it.key());
        return keys;
    }

    // Takes in what other processes wrote. Caller holds the mutex. A file that does not parse and changed
    // lately is left for later (`settling`); with `settled`, one that still does not parse is set aside.
    QStringList reloadLocked(bool settled = false)
    {
        FileContents contents = readFile();
        if (contents.exists == lastFileExists && contents.bytes == lastFileBytes && !contents.damaged) {
            settling = false;
            return {};
        }
        if (!contents.readable)
            return {};
        if (contents.damaged) {
            if (settled)
                settling = false;
            contents = readFileSettingDamageAside(false, !settled);
            if (contents.damaged)
                return {};
        }
        settling = false;
        lastFileExists = contents.exists;
        lastFileBytes = contents.bytes;
        lastFileValues = contents.values;
        const QVariantMap next = withPending(contents.values);
        const QStringList keys = changedKeys(stored, next);
        stored = next;
        return keys;
    }

    // Writes the pending changes: under the lock, over what the file holds now. Caller holds the
    // mutex. Keys that other processes changed meanwhile are added to *externalKeys. With `mayWait`, a
    // file being written by another program right now is left to settle and the changes wait for it.
    bool flushLocked(QStringList *externalKeys, bool mayWait = true)
    {
        if (pending.empty())
            return true;
        FileLock lock(lockPath);
        if (!lock.isLocked()) {
            systemLog(QStringLiteral("Cannot lock the settings file %1: %2").arg(lockPath, errnoText(lock.error())));
            reportStoreProblem({UserDefaults::StoreProblem::Kind::cannotSave, filePath, errnoText(lock.error())});
            return false;
        }
        FileContents contents = readFileSettingDamageAside(true, mayWait);
        if (contents.damaged)
            return true; // settling: written once the file has settled
        if (!contents.readable) {
            systemLog(QStringLiteral("The settings were not saved: %1 cannot be read, and replacing it would lose "
                                     "what it holds")
                          .arg(filePath));
            return false;
        }
        const QVariantMap merged = withPending(contents.values);
        if (externalKeys)
            *externalKeys += changedKeys(stored, merged);
        stored = merged;
        lastFileExists = contents.exists;
        lastFileBytes = contents.bytes;
        lastFileValues = contents.values;

        const QByteArray xml = xmlPropertyListData(merged);
        if (xml.isEmpty()) {
            systemLog(QStringLiteral("The settings for %1 could not be turned into a property list").arg(filePath));
            return false;
        }
        // A change that leaves the file as it is (a value set again, as every start does with some)
        // costs no write and no flush to the disk.
        if (contents.exists && !contents.damaged && xml == contents.bytes) {
            pending.clear();
            return true;
        }
        removeStaleTemporaryFiles(filePath);
        const int error = replaceFileAtomically(filePath, xml);
        if (error != 0) {
            systemLog(QStringLiteral("Cannot save the settings to %1: %2").arg(filePath, errnoText(error)));
            reportStoreProblem({UserDefaults::StoreProblem::Kind::cannotSave, filePath, errnoText(error)});
            return false;
        }
        pending.clear();
        lastFileExists = true;
        lastFileBytes = xml;
        lastFileValues = merged;
        return true;
    }
};

UserDefaults &UserDefaults::standard()
{
    static UserDefaults &instance = forDomain(QString::fromUtf8(build::appId));
    return instance;
}

UserDefaults &UserDefaults::forDomain(const QString &domain)
{
    if (!plain::isDomainName(nativePath(domain).toStdString()))
        qFatal("UserDefaults: \"%s\" is not a usable settings domain name", qUtf8Printable(domain));
    static std::mutex mutex;
    static QHash<QString, UserDefaults *> *domains = new QHash<QString, UserDefaults *>();
    std::lock_guard lock(mutex);
    UserDefaults *&instance = (*domains)[domain];
    if (!instance)
        instance = new UserDefaults(domainFilePath(domain)); // kept for the whole run
    return *instance;
}

QString UserDefaults::domainFilePath(const QString &domain)
{
    return pathFromNative(plain::domainFilePath(nativePath(domain).toStdString()));
}

UserDefaults::UserDefaults(const QString &filePath, QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    d->filePath = QFileInfo(filePath).absoluteFilePath();
    d->lockPath = lockPathFor(d->filePath);
    d->folder = QFileInfo(d->filePath).absolutePath();
    const plain::DomainFolder folder = plain::prepareDomainFolder(nativePath(d->filePath).toStdString());
    if (!folder.made) {
        systemLog(pathFromNative(plain::folderLogLine(folder)));
        reportStoreProblem({StoreProblem::Kind::cannotSave, d->filePath, QStringLiteral("its folder cannot be created")});
    } else if (folder.lockError != 0) {
        // Found now rather than at the first change, so that the user hears of it before changing anything.
        reportStoreProblem({StoreProblem::Kind::cannotSave, d->filePath, errnoText(folder.lockError)});
    }

    {
        std::lock_guard lock(d->mutex);
        const FileContents contents = d->readFileSettingDamageAside(false);
        d->stored = contents.values;
        d->lastFileExists = contents.exists;
        d->lastFileBytes = contents.bytes;
        d->lastFileValues = contents.values;
    }

    // Notifications and the watcher belong to the main thread.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    if (!parent && thread() != app->thread())
        moveToThread(app->thread());
    if (thread() == QThread::currentThread())
        startWatching();
    else
        runOnMainThreadAsync([self = QPointer<UserDefaults>(this)] {
            if (self)
                self->startWatching();
        });
}

UserDefaults::~UserDefaults()
{
    std::lock_guard lock(d->mutex);
    d->flushLocked(nullptr, false);
}

QString UserDefaults::filePath() const
{
    return d->filePath;
}

void UserDefaults::startWatching()
{
    d->settleTimer = new QTimer(this);
    d->settleTimer->setSingleShot(true);
    d->settleTimer->setInterval(settleMilliseconds);
    connect(d->settleTimer, &QTimer::timeout, this, [this] { settle(); });
    {
        std::lock_guard lock(d->mutex);
        d->canWaitForSettling = true;
    }
    d->watcher = new QFileSystemWatcher(this);
    d->watcher->addPath(d->folder);
    if (QFileInfo::exists(d->filePath))
        d->watcher->addPath(d->filePath);
    connect(d->watcher, &QFileSystemWatcher::directoryChanged, this, [this] { fileSystemChanged(); });
    connect(d->watcher, &QFileSystemWatcher::fileChanged, this, [this] { fileSystemChanged(); });
    // Whatever changed between the first read and now.
    fileSystemChanged();
}

void UserDefaults::fileSystemChanged()
{
    // A file replaced by a rename is a new file: watch it again.
    if (d->watcher && !d->watcher->files().contains(d->filePath) && QFileInfo::exists(d->filePath))
        d->watcher->addPath(d->filePath);
    QStringList keys;
    bool settling = false;
    {
        std::lock_guard lock(d->mutex);
        keys = d->reloadLocked();
        settling = d->settling;
        // Changes that waited for the file to settle.
        if (!settling && !d->pending.empty()) {
            QStringList external;
            d->flushLocked(&external);
            for (const QString &key : external)
                if (!keys.contains(key))
                    keys.append(key);
            settling = d->settling;
        }
    }
    if (settling)
        d->settleTimer->start(); // again from now: it is still being written
    notifyKeys(keys);
}

void UserDefaults::settle()
{
    QStringList keys;
    {
        std::lock_guard lock(d->mutex);
        if (!d->settling)
            return;
        if (changedLately(d->filePath)) {
            d->settleTimer->start();
            return;
        }
        keys = d->reloadLocked(true);
        QStringList external;
        d->flushLocked(&external, false);
        for (const QString &key : external)
            if (!keys.contains(key))
                keys.append(key);
    }
    notifyKeys(keys);
}

void UserDefaults::waitForSettling()
{
    if (isMainThread()) {
        if (d->settleTimer && !d->settleTimer->isActive())
            d->settleTimer->start();
        return;
    }
    QMetaObject::invokeMethod(this, [this] { waitForSettling(); }, Qt::QueuedConnection);
}

void UserDefaults::notifyKeys(const QStringList &keys)
{
    if (keys.isEmpty())
        return;
    if (!QCoreApplication::instance() || isMainThread()) {
        deliver(keys);
        return;
    }
    // Dropped by Qt should this store be gone by then.
    QMetaObject::invokeMethod(this, [this, keys] { deliver(keys); }, Qt::QueuedConnection);
}

void UserDefaults::deliver(const QStringList &keys)
{
    for (const QString &key : keys) {
        d->observers.notify(this, key);
        emit valueChanged(key);
    }
}

void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    QStringList keys;
    {
        std::lock_guard lock(d->mutex);
        for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it) {
            const QVariant value = normalizedPropertyListValue(it.value());
            if (!value.isValid()) {
                systemLog(QStringLiteral("The default for \"%1\" is not a property-list value; it was not registered")
                              .arg(it.key()));
                continue;
            }
            const QVariant before = d->effective(it.key(), d->stored);
            d->registered.insert(it.key(), value);
            if (!d->stored.contains(it.key()) && !propertyListValuesEqual(before, value))
                keys.append(it.key());
        }
    }
    notifyKeys(keys);
}

QVariant UserDefaults::registeredObject(const QString &key) const
{
    std::lock_guard lock(d->mutex);
    return d->registered.value(key);
}

QVariant UserDefaults::object(const QString &key) const
{
    std::lock_guard lock(d->mutex);
    return d->effective(key, d->stored);
}

QVariant UserDefaults::storedObject(const QString &key) const
{
    std::lock_guard lock(d->mutex);
    return d->stored.value(key);
}

bool UserDefaults::contains(const QString &key) const
{
    std::lock_guard lock(d->mutex);
    return d->stored.contains(key) || d->registered.contains(key);
}

QVariantMap UserDefaults::dictionaryRepresentation() const
{
    std::lock_guard lock(d->mutex);
    QVariantMap all = d->registered;
    for (auto it = d->stored.constBegin(); it != d->stored.constEnd(); ++it)
        all.insert(it.key(), it.value());
    return all;
}

std::optional<QString> UserDefaults::string(const QString &key) const
{
    return propertyListValueAs<QString>(object(key));
}

std::optional<qint64> UserDefaults::integer(const QString &key) const
{
    return propertyListValueAs<qint64>(object(key));
}

std::optional<double> UserDefaults::doubleValue(const QString &key) const
{
    return propertyListValueAs<double>(object(key));
}

std::optional<bool> UserDefaults::boolean(const QString &key) const
{
    return propertyListValueAs<bool>(object(key));
}

std::optional<QVariantList> UserDefaults::array(const QString &key) const
{
    return propertyListValueAs<QVariantList>(object(key));
}

std::optional<QVariantMap> UserDefaults::dictionary(const QString &key) const
{
    return propertyListValueAs<QVariantMap>(object(key));
}

std::optional<QByteArray> UserDefaults::data(const QString &key) const
{
    return propertyListValueAs<QByteArray>(object(key));
}

std::optional<QDateTime> UserDefaults::date(const QString &key) const
{
    return propertyListValueAs<QDateTime>(object(key));
}

bool UserDefaults::setValue(const QString &key, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return setValues({}, {key});
    return setValues({{key, value}});
}

bool UserDefaults::removeObject(const QString &key)
{
    return setValues({}, {key});
}

bool UserDefaults::setValues(const QVariantMap &values, const QStringList &removedKeys)
{
    QVariantMap normalized;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const QVariant value = normalizedPropertyListValue(it.value());
        if (!value.isValid() || !isStorableText(it.key())) {
            systemLog(QStringLiteral("The value for \"%1\" is not a property-list value; the settings were not changed")
                          .arg(it.key()));
            return false;
        }
        normalized.insert(it.key(), value);
    }
    QStringList keys;
    bool ok = true;
    bool settling = false;
    {
        std::lock_guard lock(d->mutex);
        for (auto it = normalized.constBegin(); it != normalized.constEnd(); ++it) {
            d->stored.insert(it.key(), it.value());
            d->pending[it.key()] = it.value();
            keys.append(it.key());
        }
        for (const QString &key : removedKeys) {
            d->stored.remove(key);
            d->pending[key] = std::nullopt;
            keys.append(key);
        }
        QStringList external;
        ok = d->flushLocked(&external);
        for (const QString &key : external)
            if (!keys.contains(key))
                keys.append(key);
        settling = d->settling;
    }
    if (settling)
        waitForSettling();
    notifyKeys(keys);
    return ok;
}

bool UserDefaults::synchronize()
{
    QStringList keys;
    bool ok = true;
    bool settling = false;
    {
        std::lock_guard lock(d->mutex);
        ok = d->flushLocked(&keys);
        for (const QString &key : d->reloadLocked())
            if (!keys.contains(key))
                keys.append(key);
        settling = d->settling;
    }
    if (settling)
        waitForSettling();
    notifyKeys(keys);
    return ok;
}

KeyValueObservation UserDefaults::observeKey(const QString &key, KeyValueChangeCallback callback)
{
    return d->observers.add(key, std::move(callback));
}

bool UserDefaults::isPropertyListValue(const QVariant &value)
{
    return normalizedPropertyListValue(value).isValid();
}

} // namespace varnelle
