/*
 * Chooses between the feed shipped with the program and the central copy on disk, and refreshes
 * that copy from the server. loadDatabase decodes both files and, when the shipped one wins,
 * writes its bytes over the central copy. Both fetch methods go through startFetch, which
 * downloads, validates with parseRemoteFeed and records the fetch date, then hands feed and bytes
 * back for replaceCentralIfNewer to compare and store. That step never creates a missing file, so
 * loadDatabase has to run first for a refresh to have something to replace. Fetching calls
 * shared_from_this, so the manager must be owned by a shared_ptr.
 */
#include "news/CentralDatabaseManager.h"

#include "news/NewsDays.h"
#include "news/NewsDownload.h"
#include "news/NewsFolders.h"
#include "news/NewsSettings.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/files/LockedFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <cmath>

namespace varnelle {

namespace {

const QString databaseFileName = QStringLiteral("news-database.json");
const QString metadataFileName = QStringLiteral("news-fetch-metadata.json");
const QString lastFetchDateKey = QStringLiteral("last_fetch_date");

void logCentral(const QString &text)
{
    systemLog(QStringLiteral("CentralDatabaseManager: ") + text);
}

// A file that is missing, cannot be opened or exceeds the limit gives none. An empty file gives an
// empty array, which is still a value, so callers leave it to the decoder to refuse it.
std::optional<QByteArray> readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A feed is never near this size; a bigger file is not read into memory.
    if (file.size() > CentralDatabaseManager::maximumFeedBytes)
        return std::nullopt;
    return file.readAll();
}

// Keeps the raw bytes beside the decoded feed so that a copy is written exactly as it was read,
// not encoded again.
struct DecodedFile {
    JsonNewsFeed feed;
    QByteArray bytes;
};

std::optional<DecodedFile> decodeFile(const QString &path)
{
    const std::optional<QByteArray> bytes = readFile(path);
    if (!bytes)
        return std::nullopt;
    std::optional<JsonNewsFeed> feed = JsonNewsFeed::decode(*bytes);
    if (!feed)
        return std::nullopt;
    return DecodedFile{std::move(*feed), *bytes};
}

// Whether `candidate` should replace `current`: it is dated and `current` is undated or strictly older.
bool isNewer(const JsonNewsFeed &candidate, const std::optional<JsonNewsFeed> &current)
{
    // An undated candidate never wins, not even when there is no current feed. Equal dates give
    // false too, so the same feed is not written again at each launch.
    if (!candidate.databaseDate)
        return false;
    return !current || !current->databaseDate || *current->databaseDate < *candidate.databaseDate;
}

// Writes under the file's lock, so programs of the maker writing at once never interleave.
bool writeAtomically(const QString &path, const QByteArray &bytes)
{
    // The lock is a local object, held until the function returns, so it covers the whole
    // replacement.
    FileLock lock(lockPathFor(path));
    return replaceFileAtomically(path, bytes) == 0;
}

// Gives UTC text without fractional seconds, the only form isFetchCooldownExpired accepts when
// reading it back.
QString isoDate(Date date)
{
    return date.toQDateTime().toUTC().toString(Qt::ISODate);
}

} // namespace

QString RemoteFetchValidationError::description() const
{
    switch (kind) {
    case Kind::badStatus: return QStringLiteral("remote fetch returned HTTP %1").arg(code);
    case Kind::invalidURL: return QStringLiteral("remote feed URL is invalid");
    case Kind::nonHTTPResponse: return QStringLiteral("remote fetch returned a non-http response");
    case Kind::missingData: return QStringLiteral("remote fetch returned no data");
    case Kind::decodeFailure: return QStringLiteral("failed to decode remote feed");
    case Kind::tooLarge:
        return QStringLiteral("remote fetch returned more than %1 bytes").arg(CentralDatabaseManager::maximumFeedBytes);
    }
    // Reached only if kind holds a value outside the enum; a new kind needs its own case above or
    // it is logged as empty text.
    return {};
}

CentralDatabaseManager::CentralDatabaseManager(const QString &directory, const QString &shippedFeedPath)
    : m_directory(directory.isEmpty() ? defaultSharedNewsFolder() : directory),
      m_shippedPath(shippedFeedPath.isEmpty() ? resourcePath(QStringLiteral("news/news-database.json")) : shippedFeedPath),
      m_now([] { return Date::now(); })
{
    // The database, the metadata and their locks are all created in this folder, so it is made
    // before any method can write.
    makeFolder(m_directory);
}

QString CentralDatabaseManager::databaseURL() const
{
    return QDir(m_directory).filePath(databaseFileName);
}

QString CentralDatabaseManager::metadataURL() const
{
    return QDir(m_directory).filePath(metadataFileName);
}

// Missing and undecodable files both come back as none. loadDatabase then restores the shipped
// feed, while replaceCentralIfNewer refuses to write.
std::optional<JsonNewsFeed> CentralDatabaseManager::readCentral() const
{
    if (!QFileInfo::exists(databaseURL()))
        return std::nullopt;
    std::optional<DecodedFile> central = decodeFile(databaseURL());
    if (!central)
        return std::nullopt;
    return std::move(central->feed);
}

std::optional<JsonNewsFeed> CentralDatabaseManager::loadDatabase()
{
    std::optional<DecodedFile> shipped = m_shippedPath.isEmpty() ? std::nullopt : decodeFile(m_shippedPath);
    std::optional<JsonNewsFeed> central = readCentral();
    // Without a usable shipped feed the central copy is returned whatever its age, and the result
    // may be none.
    if (!shipped)
        return central;
    // With no readable central copy the shipped feed is taken even if it is undated, because
    // isNewer is not asked. With both present, the central copy wins a tie.
    if (!central || isNewer(shipped->feed, central)) {
        writeAtomically(databaseURL(), shipped->bytes); // a failure only means the next launch copies again
        return std::move(shipped->feed);
    }
    return central;
}

// Counts whole days: a feed 14 days old is still fresh, one of 15 days is stale. An undated feed
// is stale, but a dated one for which no day count can be made is treated as fresh.
bool CentralDatabaseManager::isDatabaseStale(const JsonNewsFeed &feed) const
{
    if (!feed.databaseDate)
        return true;
    const std::optional<qint64> days = wholeDaysBetween(feed.databaseDate->date, m_now());
    return days && *days > 14;
}

// Six whole days since the last fetch still block a new one, seven allow it. Whatever prevents
// reading the date (no file, bad JSON, wrong type, bad format) counts as expired, so a damaged
// metadata file cannot stop refreshes for good; the next successful fetch overwrites it.
bool CentralDatabaseManager::isFetchCooldownExpired() const
{
    const std::optional<QByteArray> bytes = readFile(metadataURL());
    if (!bytes)
        return true;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    // Asking a document that is not an object gives an empty object and so an undefined value,
    // which lets the check of the document's type follow in the next condition.
    const QJsonValue value = document.object().value(lastFetchDateKey);
    if (!document.isObject() || !value.isString())
        return true;
    const QDateTime last = QDateTime::fromString(value.toString(), Qt::ISODate);
    // The stored form is the internet date-time in UTC without fractional seconds.
    if (!last.isValid() || value.toString().contains(QLatin1Char('.')))
        return true;
    const std::optional<qint64> days = wholeDaysBetween(Date::fromQDateTime(last), m_now());
    return !days || *days > 6;
}

void CentralDatabaseManager::saveLastFetchDate(Date date) const
{
    QJsonObject object;
    // Rounds down to a whole second, so the stored time is never later than the fetch itself.
    object.insert(lastFetchDateKey, isoDate(Date(std::floor(date.secondsSinceReferenceDate))));
    writeAtomically(metadataURL(), QJsonDocument(object).toJson(QJsonDocument::Indented));
}

std::optional<QUrl> CentralDatabaseManager::makeRemoteFeedURL(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Strict mode makes malformed text an invalid URL, where Qt's tolerant mode would try to
    // repair it and could yield an address other than the one written.
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!news_addresses::isAllowedFeedAddress(url))
        return std::nullopt;
    return url;
}

std::optional<QUrl> CentralDatabaseManager::remoteFeedURL()
{
    // A variable that is set but refused falls through to the built-in address instead of turning
    // fetching off.
    if (qEnvironmentVariableIsSet("NEWS_REMOTE_FEED_URL")) {
        if (auto url = makeRemoteFeedURL(qEnvironmentVariable("NEWS_REMOTE_FEED_URL")))
            return url;
    }
    return makeRemoteFeedURL(QStringLiteral("https://%1/News/news-database.json")
                                 .arg(QString::fromUtf8(news_settings::newsFeedHost)));
}

std::optional<QUrl> CentralDatabaseManager::effectiveRemoteURL() const
{
    // The override passes the same address check. If it is refused the result is none, with no
    // fallback to the environment or the built-in address.
    if (m_remoteOverride)
        return makeRemoteFeedURL(m_remoteOverride->toString());
    return remoteFeedURL();
}

std::optional<JsonNewsFeed> CentralDatabaseManager::parseRemoteFeed(const QByteArray &data, int httpStatus,
                                                                    RemoteFetchValidationError *error)
{
    auto fail = [error](RemoteFetchValidationError::Kind kind, int code = 0) -> std::optional<JsonNewsFeed> {
        if (error)
            *error = {kind, code};
        return std::nullopt;
    };
    // The order of the checks decides the reason reported: a 404 with an empty body is badStatus,
    // not missingData. Only 200 is accepted, so other success codes fail as well. A body of
    // exactly maximumFeedBytes still passes. On success `error` is left untouched, and it may be
    // null.
    if (httpStatus <= 0)
        return fail(RemoteFetchValidationError::Kind::nonHTTPResponse);
    if (httpStatus != 200)
        return fail(RemoteFetchValidationError::Kind::badStatus, httpStatus);
    if (data.isEmpty())
        return fail(RemoteFetchValidationError::Kind::missingData);
    if (data.size() > maximumFeedBytes)
        return fail(RemoteFetchValidationError::Kind::tooLarge);
    std::optional<JsonNewsFeed> feed = JsonNewsFeed::decode(data);
    if (!feed)
        return fail(RemoteFetchValidationError::Kind::decodeFailure);
    return feed;
}

void CentralDatabaseManager::startFetch(double timeoutSeconds, std::function<void(FetchOutcome)> completion)
{
    const std::optional<QUrl> url = effectiveRemoteURL();
    // Here the completion runs before startFetch returns; callers must not rely on it arriving
    // later.
    if (!url) {
        logCentral(RemoteFetchValidationError{RemoteFetchValidationError::Kind::invalidURL}.description());
        completion({});
        return;
    }
    // The manager stays alive until its fetch has ended.
    std::shared_ptr<CentralDatabaseManager> keep = shared_from_this();
    NewsDownload::start(*url, userAgent, timeoutSeconds * m_timeoutScale, maximumFeedBytes,
                        news_addresses::isAllowedFeedAddress,
                        [keep, completion](const NewsDownloadResult &result) {
                            RemoteFetchValidationError error;
                            std::optional<JsonNewsFeed> feed;
                            switch (result.outcome) {
                            // Finished means only that an answer arrived; an error status such as
                            // 404 is sorted out by parseRemoteFeed.
                            case NewsDownloadResult::Outcome::finished:
                                feed = parseRemoteFeed(result.body, result.httpStatus, &error);
                                if (!feed)
                                    logCentral(error.description());
                                break;
                            case NewsDownloadResult::Outcome::tooLarge:
                                logCentral(RemoteFetchValidationError{RemoteFetchValidationError::Kind::tooLarge}.description());
                                break;
                            default: logCentral(QStringLiteral("fetch failed: ") + result.errorText); break;
                            }
                            // Every kind of failure ends here with no feed. The fetch date is not
                            // saved, so a failed attempt does not start the cooldown and the next
                            // call may try again.
                            if (!feed) {
                                completion({});
                                return;
                            }
                            // Saved for any valid feed, before it is compared with the central
                            // copy. If the server's feed is no newer, the central copy stays
                            // stale, and without this date it would be downloaded again at every
                            // launch.
                            keep->saveLastFetchDate(keep->m_now());
                            completion({std::move(feed), result.body});
                        });
}

bool CentralDatabaseManager::replaceCentralIfNewer(const JsonNewsFeed &fetched, const QByteArray &bytes) const
{
    // A missing central copy is only ever made from the shipped feed, at launch.
    if (!QFileInfo::exists(databaseURL()))
        return false;
    // Held over both the reading and the replacing, so another program cannot store a newer feed
    // between the comparison and the write. The file is replaced directly, since writeAtomically
    // would take this same lock again.
    FileLock lock(lockPathFor(databaseURL()));
    std::optional<JsonNewsFeed> central = readCentral();
    if (!central || !isNewer(fetched, central))
        return false;
    return replaceFileAtomically(databaseURL(), bytes) == 0;
}

void CentralDatabaseManager::fetchRemoteIfNeeded(std::function<void()> finished)
{
    auto done = [finished] {
        if (finished)
            finished();
    };
    const std::optional<JsonNewsFeed> central = readCentral();
    // A missing or undecodable central copy means no fetch, because replaceCentralIfNewer would
    // refuse the result anyway. The cooldown matters when the server's own feed is older than 14
    // days: the copy then stays stale after each refresh.
    if (!central || !isDatabaseStale(*central) || !isFetchCooldownExpired()) {
        done();
        return;
    }
    std::shared_ptr<CentralDatabaseManager> self = shared_from_this();
    startFetch(backgroundTimeoutSeconds, [self, done](FetchOutcome outcome) {
        // databaseDate can be dereferenced here because a true result means isNewer found the
        // fetched feed dated.
        if (outcome.feed && self->replaceCentralIfNewer(*outcome.feed, outcome.bytes))
            logCentral(QStringLiteral("updated central from remote (date: %1)").arg(outcome.feed->databaseDate->description()));
        done();
    });
}

void CentralDatabaseManager::fetchRemote(Completion completion)
{
    std::shared_ptr<CentralDatabaseManager> self = shared_from_this();
    // Checked before startFetch, which would report a bad address by completing at once with
    // nothing. Here the completion is queued instead, so it runs from the event loop after this
    // method has returned, and it receives what loadDatabase gives, possibly the shipped feed.
    if (!effectiveRemoteURL()) {
        logCentral(RemoteFetchValidationError{RemoteFetchValidationError::Kind::invalidURL}.description());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self, completion] { completion(self->loadDatabase()); }, Qt::QueuedConnection);
        return;
    }
    startFetch(immediateTimeoutSeconds, [self, completion](FetchOutcome outcome) {
        // A failed fetch gives none even when a central copy exists; the caller has to fall back
        // on loadDatabase itself.
        if (!outcome.feed) {
            completion(std::nullopt);
            return;
        }
        // The result can be ignored: if the fetched feed was no newer or could not be written, the
        // read that follows still returns the central copy in place.
        self->replaceCentralIfNewer(*outcome.feed, outcome.bytes);
        completion(self->readCentral());
    });
}

} // namespace varnelle
