#include "news/NewsDownload.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace varnelle {

namespace news_addresses {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

bool isAllowedFeedAddress(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHost(url.host()));
}

bool isAllowedPageAddress(const QUrl &url, const QString &domain)
{
    if (!isAllowedFeedAddress(url))
        return false;
    if (isLoopbackHost(url.host()))
        return true;
    const QString host = url.host().toLower();
    const QString d = domain.toLower();
    return !d.isEmpty() && (host == d || host.endsWith(QLatin1Char('.') + d));
}

} // namespace news_addresses

QNetworkAccessManager &NewsDownload::networkAccessManager()
{
    static QNetworkAccessManager *manager = [] {
        auto *m = new QNetworkAccessManager(QCoreApplication::instance());
        m->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
        return m;
    }();
    return *manager;
}

NewsDownload::NewsDownload(qint64 maximumBytes, AddressCheck redirectAllowed, Completion completion)
    : m_maximumBytes(maximumBytes), m_redirectAllowed(std::move(redirectAllowed)), m_completion(std::move(completion)),
      m_timeout(new QTimer(this))
{
    m_timeout->setSingleShot(true);
}

NewsDownload::~NewsDownload()
{
    releaseReply();
}

void NewsDownload::releaseReply()
{
    m_timeout->stop();
    if (QNetworkReply *reply = std::exchange(m_reply, nullptr)) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

QPointer<NewsDownload> NewsDownload::start(const QUrl &url, const std::optional<QString> &userAgent,
                                           double timeoutSeconds, qint64 maximumBytes, AddressCheck redirectAllowed,
                                           Completion completion)
{
    // Owned by the access manager as well as by itself: one whose own deletion never comes (no event loop
    // runs again) still goes, and aborts its reply, before the manager and its network thread do.
    auto *download = new NewsDownload(maximumBytes, std::move(redirectAllowed), std::move(completion));
    download->setParent(&networkAccessManager());
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    if (userAgent)
        request.setHeader(QNetworkRequest::UserAgentHeader, *userAgent);
    download->m_reply = networkAccessManager().get(request);
    QNetworkReply *reply = download->m_reply;
    // The network thread holds at most this much that has not been read here yet, whatever the transfer
    // encoding; without a bound it would take in a whole endless body before the size check below ran.
    reply->setReadBufferSize(readBufferBytes);

    // The time-out counts from the last sign of progress, as a request's time-out interval does.
    const int timeoutMs = int(std::clamp(timeoutSeconds * 1000.0, 1.0, 24.0 * 3600 * 1000));
    connect(download->m_timeout, &QTimer::timeout, download, [download] {
        download->m_endedBy = NewsDownloadResult::Outcome::timedOut;
        download->m_reply->abort();
    });
    download->m_timeout->start(timeoutMs);
    connect(reply, &QNetworkReply::redirected, download, [download](const QUrl &target) {
        if (download->m_redirectAllowed && download->m_redirectAllowed(target)) {
            emit download->m_reply->redirectAllowed();
            return;
        }
        download->m_endedBy = NewsDownloadResult::Outcome::refusedRedirect;
        download->m_reply->abort();
    });
    connect(reply, &QNetworkReply::readyRead, download, [download, timeoutMs] {
        if (download->m_endedBy)
            return;
        download->m_timeout->start(timeoutMs);
        // Never more than one byte past the limit is taken in.
        download->m_body += download->m_reply->read(download->m_maximumBytes + 1 - download->m_body.size());
        if (download->m_body.size() > download->m_maximumBytes)
            download->endTooLarge();
    });
    // A declared length or the count received so far past the limit ends it at once, before the bytes are read.
    connect(reply, &QNetworkReply::downloadProgress, download, [download](qint64 received, qint64 total) {
        if (!download->m_endedBy && (received > download->m_maximumBytes || total > download->m_maximumBytes))
            download->endTooLarge();
    });
    connect(reply, &QNetworkReply::finished, download, &NewsDownload::replyFinished);
    return download;
}

void NewsDownload::endTooLarge()
{
    m_endedBy = NewsDownloadResult::Outcome::tooLarge;
    m_body.clear();
    m_body.squeeze();
    m_reply->abort();
}

void NewsDownload::cancel()
{
    m_done = true;
    m_completion = nullptr;
    // The transfer stops now, not when the deferred deletion comes round.
    releaseReply();
    deleteLater();
}

void NewsDownload::replyFinished()
{
    m_timeout->stop();
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->deleteLater();
    NewsDownloadResult result;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (m_endedBy) {
        result.outcome = *m_endedBy;
        switch (*m_endedBy) {
        case NewsDownloadResult::Outcome::timedOut: result.errorText = QStringLiteral("The request timed out."); break;
        case NewsDownloadResult::Outcome::tooLarge:
            result.errorText = QStringLiteral("the response is larger than %1 bytes").arg(m_maximumBytes);
            break;
        default: result.errorText = QStringLiteral("redirected to an address that is not allowed"); break;
        }
    } else if (status.isValid()) {
        // An HTTP answer, whatever its status: the body of an error page is kept as well.
        m_body += reply->read(m_maximumBytes + 1 - m_body.size());
        if (m_body.size() > m_maximumBytes) {
            result.outcome = NewsDownloadResult::Outcome::tooLarge;
            result.errorText = QStringLiteral("the response is larger than %1 bytes").arg(m_maximumBytes);
        } else {
            result.outcome = NewsDownloadResult::Outcome::finished;
            result.httpStatus = status.toInt();
            result.body = m_body;
        }
    } else if (reply->error() == QNetworkReply::NoError) {
        // A response without HTTP (a file or data address).
        result.outcome = NewsDownloadResult::Outcome::finished;
        m_body += reply->read(m_maximumBytes + 1 - m_body.size());
        if (m_body.size() > m_maximumBytes) {
            result.outcome = NewsDownloadResult::Outcome::tooLarge;
            result.errorText = QStringLiteral("the response is larger than %1 bytes").arg(m_maximumBytes);
        } else {
            result.body = m_body;
        }
    } else {
        result.outcome = NewsDownloadResult::Outcome::transportError;
        result.errorText = reply->errorString();
    }
    m_body.clear();
    finish(std::move(result));
}

void NewsDownload::finish(NewsDownloadResult result)
{
    if (m_done)
        return;
    m_done = true;
    Completion completion = std::move(m_completion);
    deleteLater();
    if (completion)
        completion(result);
}

} // namespace varnelle
