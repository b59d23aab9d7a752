#pragma once

#include "news/JsonNewsFeed.h"
#include "platform/Date.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace varnelle {

// Why a fetched feed was not taken. The texts are those logged.
struct RemoteFetchValidationError {
    enum class Kind { badStatus, invalidURL, nonHTTPResponse, missingData, decodeFailure, tooLarge };

    Kind kind = Kind::invalidURL;
    int code = 0; // badStatus only

    QString description() const;
    bool operator==(const RemoteFetchValidationError &other) const
    {
        return kind == other.kind && (kind != Kind::badStatus || code == other.code);
    }
};

// Keeps the direct-sale news feed up to date. Three copies exist: the one shipped with the program, the
// central copy in the news folder that the maker's programs share, and the maker's web server's. At
// launch the newer of the shipped and the central copy wins; the central copy is refreshed from the
// server when it has grown old, at most about once a week. Nothing is written unless a whole document
// decoded, and the central copy is replaced atomically, so a failed, refused or interrupted fetch leaves
// it as it was. Main thread: network completions arrive there too.
class CentralDatabaseManager : public std::enable_shared_from_this<CentralDatabaseManager> {
public:
    using Completion = std::function<void(std::optional<JsonNewsFeed>)>;

    static constexpr double backgroundTimeoutSeconds = 60;
    static constexpr double immediateTimeoutSeconds = 10;
    // No feed is anywhere near this large; a bigger answer is refused unread.
    static constexpr qint64 maximumFeedBytes = 1024 * 1024;

    // Empty arguments mean the shared news folder and the shipped resource "news/news-database.json".
    explicit CentralDatabaseManager(const QString &directory = QString(), const QString &shippedFeedPath = QString());

    std::optional<QString> userAgent;

    QString directoryURL() const { return m_directory; }
    QString databaseURL() const;
    QString metadataURL() const;

    // The current time for staleness, cooldown and the fetch date; the system clock unless replaced.
    void setClock(std::function<Date()> now) { m_now = std::move(now); }
    // Replaces the remote address (tests); none means the environment's or the built-in one.
    void setRemoteFeedURLOverride(std::optional<QUrl> url) { m_remoteOverride = std::move(url); }
    // Shortens the network time-outs (tests).
    void setTimeoutScale(double scale) { m_timeoutScale = scale; }

    // The feed to use now; may copy the shipped feed over the central one.
    std::optional<JsonNewsFeed> loadDatabase();
    // Starts a background refresh when the central copy is stale and the last fetch is a week old.
    // `finished`, for tests, runs once the decision or the fetch is over.
    void fetchRemoteIfNeeded(std::function<void()> finished = {});
    // Fetches at once; the completion gets the central copy after the refresh (none when there is none),
    // on the main thread, exactly once.
    void fetchRemote(Completion completion);

    // "NEWS_REMOTE_FEED_URL" when it is an allowed address, else the built-in address.
    static std::optional<QUrl> remoteFeedURL();
    // Trimmed text that parses as an https address with a host (http only for this computer).
    static std::optional<QUrl> makeRemoteFeedURL(const std::optional<QString> &text);
    // Status 200 with a body that decodes; otherwise the reason.
    static std::optional<JsonNewsFeed> parseRemoteFeed(const QByteArray &data, int httpStatus,
                                                       RemoteFetchValidationError *error);

    bool isDatabaseStale(const JsonNewsFeed &feed) const;
    bool isFetchCooldownExpired() const;
    void saveLastFetchDate(Date date) const;

private:
    struct FetchOutcome {
        std::optional<JsonNewsFeed> feed;
        QByteArray bytes;
    };
    std::optional<QUrl> effectiveRemoteURL() const;
    std::optional<JsonNewsFeed> readCentral() const;
    // Runs the GET; the completion gets the validated feed, or none after logging why.
    void startFetch(double timeoutSeconds, std::function<void(FetchOutcome)> completion);
    // Replaces the central copy with `bytes` when `fetched` is newer; true when it did.
    bool replaceCentralIfNewer(const JsonNewsFeed &fetched, const QByteArray &bytes) const;

    QString m_directory;
    QString m_shippedPath;
    std::function<Date()> m_now;
    std::optional<QUrl> m_remoteOverride;
    double m_timeoutScale = 1;
};

} // namespace varnelle
