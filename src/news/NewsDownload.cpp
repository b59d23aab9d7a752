#include "news/NewsDownload.h"

#include "platform/net/NetworkModule.h"

#include <QCoreApplication>
#include <QTimer>

#include <arpa/inet.h>

#include <algorithm>
#include <utility>

namespace varnelle {

namespace news_addresses {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Addresses as a URL's host gives them: dotted IPv4, IPv6 without brackets.
    const QByteArray text = host.toLatin1();
    in_addr v4{};
    if (inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.constData(), &v6) != 1)
        return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6))
        return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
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

namespace {
QString redirectLoopText(int redirects)
{
    return QStringLiteral("a redirect loop: no answer after %1 redirects").arg(redirects);
}
} // namespace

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
    // Destroying the transfer aborts it and silences its handlers.
    m_reply.reset();
}

QPointer<NewsDownload> NewsDownload::start(const QUrl &url, const std::optional<QString> &userAgent,
                                           double timeoutSeconds, qint64 maximumBytes, AddressCheck redirectAllowed,
                                           Completion completion)
{
    // Owned by the application object as well as by itself: one whose own deletion never comes (no event
    // loop runs again) still goes, and aborts its transfer, when the application object does.
    auto *download = new NewsDownload(maximumBytes, std::move(redirectAllowed), std::move(completion));
    download->setParent(QCoreApplication::instance());

    QString problem;
    net::NetworkBackend *network = net::NetworkModule::backend(&problem);
    if (!network) {
        // Reported as the end of the transfer, later, as a transfer's end always is.
        QTimer::singleShot(0, download, [download, problem] {
            NewsDownloadResult result;
            result.outcome = NewsDownloadResult::Outcome::transportError;
            result.errorText = problem;
            download->finish(std::move(result));
        });
        return download;
    }

    net::HttpGetRequest request;
    request.url = url;
    request.userAgent = userAgent;
    request.bypassCache = true;
    request.redirects = net::HttpGetRequest::Redirects::askEach;
    // The network thread holds at most this much that has not been read here yet, whatever the transfer
    // encoding; without a bound it would take in a whole endless body before the size check below ran.
    request.readBufferBytes = readBufferBytes;

    // The time-out counts from the last sign of progress, as a request's time-out interval does.
    const int timeoutMs = int(std::clamp(timeoutSeconds * 1000.0, 1.0, 24.0 * 3600 * 1000));
    connect(download->m_timeout, &QTimer::timeout, download, [download] {
        download->m_endedBy = NewsDownloadResult::Outcome::timedOut;
        download->m_reply->abort();
    });

    net::HttpGetHandlers handlers;
    handlers.redirectAllowed = [download](const QUrl &target) {
        if (++download->m_redirects > maximumRedirects) {
            download->m_endedBy = NewsDownloadResult::Outcome::redirectLoop;
            return false;
        }
        if (download->m_redirectAllowed && download->m_redirectAllowed(target))
            return true;
        download->m_endedBy = NewsDownloadResult::Outcome::refusedRedirect;
        return false;
    };
    handlers.readyRead = [download, timeoutMs] {
        if (download->m_endedBy)
            return;
        download->m_timeout->start(timeoutMs);
        // Never more than one byte past the limit is taken in.
        download->m_body += download->m_reply->read(download->m_maximumBytes + 1 - download->m_body.size());
        if (download->m_body.size() > download->m_maximumBytes)
            download->endTooLarge();
    };
    // A declared length or the count received so far past the limit ends it at once, before the bytes are read.
    handlers.progress = [download](qint64 received, qint64 total) {
        if (!download->m_endedBy && (received > download->m_maximumBytes || total > download->m_maximumBytes))
            download->endTooLarge();
    };
    handlers.finished = [download] { download->replyFinished(); };
    download->m_reply = network->get(request, std::move(handlers));
    download->m_timeout->start(timeoutMs);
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
    const std::unique_ptr<net::HttpGet> reply = std::move(m_reply);
    NewsDownloadResult result;
    const std::optional<int> status = reply->httpStatus();
    if (m_endedBy) {
        result.outcome = *m_endedBy;
        switch (*m_endedBy) {
        case NewsDownloadResult::Outcome::timedOut: result.errorText = QStringLiteral("The request timed out."); break;
        case NewsDownloadResult::Outcome::tooLarge:
            result.errorText = QStringLiteral("the response is larger than %1 bytes").arg(m_maximumBytes);
            break;
        case NewsDownloadResult::Outcome::redirectLoop: result.errorText = redirectLoopText(m_redirects); break;
        default: result.errorText = QStringLiteral("redirected to an address that is not allowed"); break;
        }
    } else if (m_redirects > 0 && status && (*status < 200 || (*status >= 300 && *status < 400 && *status != 304))) {
        // Redirected and then no final answer: Qt ends an address that redirects to itself with the status of
        // no real answer (100) and no error.
        result.outcome = NewsDownloadResult::Outcome::redirectLoop;
        result.errorText = redirectLoopText(m_redirects);
    } else if (status || reply->succeeded()) {
        // An HTTP answer, whatever its status (the body of an error page is kept as well), or a response
        // without HTTP (a file or data address).
        m_body += reply->read(m_maximumBytes + 1 - m_body.size());
        if (m_body.size() > m_maximumBytes) {
            result.outcome = NewsDownloadResult::Outcome::tooLarge;
            result.errorText = QStringLiteral("the response is larger than %1 bytes").arg(m_maximumBytes);
        } else {
            result.outcome = NewsDownloadResult::Outcome::finished;
            result.httpStatus = status.value_or(0);
            result.body = m_body;
        }
    } else {
        result.outcome = NewsDownloadResult::Outcome::transportError;
        result.errorText = reply->errorText();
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
