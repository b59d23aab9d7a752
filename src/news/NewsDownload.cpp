#include "news/NewsDownload.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>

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
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

QPointer<NewsDownload> NewsDownload::start(const QUrl &url, const std::optional<QString> &userAgent,
                                           double timeoutSeconds, qint64 maximumBytes, AddressCheck redirectAllowed,
                                           Completion completion)
{
    auto *download = new NewsDownload(maximumBytes, std::move(redirectAllowed), std::move(completion));
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    if (userAgent)
        request.setHeader(QNetworkRequest::UserAgentHeader, *userAgent);
    download->m_reply = networkAccessManager().get(request);
    QNetworkReply *reply = download->m_reply;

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
        download->m_timeout->start(timeoutMs);
        download->m_body += download->m_reply->readAll();
        if (download->m_body.size() > download->m_maximumBytes && !download->m_endedBy) {
            download->m_endedBy = NewsDownloadResult::Outcome::tooLarge;
            download->m_body.clear();
            download->m_reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, download, &NewsDownload::replyFinished);
    return download;
}

void NewsDownload::cancel()
{
    m_done = true;
    m_completion = nullptr;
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
        m_body += reply->readAll();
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
        result.body = m_body + reply->readAll();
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
