#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace varnelle::net {
class HttpGet;
}

namespace varnelle {

// Addresses the news service reads from. Remote content is untrusted: plain http is accepted only from
// this computer (a local test server), everything else must be https.
namespace news_addresses {
// localhost, 127.0.0.0/8 or ::1.
bool isLoopbackHost(const QString &host);
// https with a host, or http on a loopback host.
bool isAllowedFeedAddress(const QUrl &url);
// An allowed feed address whose host is `domain` or a subdomain of it; a loopback http address too.
bool isAllowedPageAddress(const QUrl &url, const QString &domain);
} // namespace news_addresses

// The end of one download.
struct NewsDownloadResult {
    enum class Outcome {
        finished,        // a response arrived (any status): see httpStatus
        transportError,  // no response: errorText says why
        timedOut,        // nothing arrived for the time-out
        tooLarge,        // the body passed the size limit and was dropped
        refusedRedirect, // a redirect led to an address that is not allowed
        redirectLoop,    // redirects that led to no answer, or more than maximumRedirects: a loop
    };

    Outcome outcome = Outcome::transportError;
    int httpStatus = 0; // 0 when the response was not an HTTP response
    QByteArray body;
    QString errorText;
};

// One HTTP GET that bypasses caches, sends a user agent when given, gives up after `timeoutSeconds`
// without progress and never holds more than `maximumBytes` of body. Redirects are followed only to
// addresses that `redirectAllowed` accepts. Main thread; the completion runs there exactly once unless
// the download is cancelled first. It goes through the network module (platform/net): when that cannot be
// loaded, the download ends with a transport error that names it.
class NewsDownload : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(const NewsDownloadResult &)>;
    using AddressCheck = std::function<bool(const QUrl &)>;

    static constexpr qint64 defaultMaximumBytes = 1024 * 1024;
    // Redirects followed at most; one more ends the download as a loop.
    static constexpr int maximumRedirects = 20;
    // What the network thread may hold for a download before it is read.
    static constexpr qint64 readBufferBytes = 64 * 1024;

    // Starts the download; it deletes itself after its completion has run or after cancel().
    static QPointer<NewsDownload> start(const QUrl &url, const std::optional<QString> &userAgent, double timeoutSeconds,
                                        qint64 maximumBytes, AddressCheck redirectAllowed, Completion completion);
    ~NewsDownload() override;

    // Stops the download; the completion is not called.
    void cancel();

private:
    NewsDownload(qint64 maximumBytes, AddressCheck redirectAllowed, Completion completion);
    void finish(NewsDownloadResult result);
    void replyFinished();
    // Stops the time-out and aborts and lets go of the transfer, if it is still held.
    void releaseReply();
    // The body passed the limit: dropped, and the transfer stopped.
    void endTooLarge();

    const qint64 m_maximumBytes;
    const AddressCheck m_redirectAllowed;
    Completion m_completion;
    std::unique_ptr<net::HttpGet> m_reply;
    QTimer *m_timeout = nullptr;
    QByteArray m_body;
    std::optional<NewsDownloadResult::Outcome> m_endedBy; // why the download was aborted, when it was
    int m_redirects = 0;
    bool m_done = false;
};

} // namespace varnelle
