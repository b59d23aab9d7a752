// The network module: the program's network work on Qt Network, loaded by NetworkModule at the first use.
// It links Qt only, and shares with the program nothing but NetworkBackend.h.

#include "platform/net/NetworkBackend.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <vector>

namespace varnelle::net {

namespace {

// Wraps one reply. Qt's signals reach the handlers through connections whose context is the reply,
// so they end with it at the latest; the calls the program makes go through the guarded pointer,
// and the reading ones answer with empty values once the reply is gone.
class QtHttpGet final : public HttpGet {
public:
    QtHttpGet(QNetworkReply *reply, HttpGetHandlers handlers) : m_reply(reply)
    {
        // The connections hold the handlers, so that a handler may destroy this object while it runs.
        auto h = std::make_shared<HttpGetHandlers>(std::move(handlers));
        m_connections.push_back(QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, h](const QUrl &to) {
            if (h->redirectAllowed && h->redirectAllowed(to))
                emit reply->redirectAllowed();
            else
                reply->abort();
        }));
        if (h->readyRead)
            m_connections.push_back(QObject::connect(reply, &QNetworkReply::readyRead, reply, [h] { h->readyRead(); }));
        if (h->progress)
            m_connections.push_back(QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                                                     [h](qint64 received, qint64 total) { h->progress(received, total); }));
        m_connections.push_back(QObject::connect(reply, &QNetworkReply::finished, reply, [h] {
            if (h->finished)
                h->finished();
        }));
    }

    ~QtHttpGet() override
    {
        // Disconnecting comes first: abort() emits finished at once, and the handlers must not run
        // for an object being destroyed.
        for (const QMetaObject::Connection &connection : m_connections)
            QObject::disconnect(connection);
        if (m_reply) {
            m_reply->abort();
            // Not deleted outright, because this destructor may be running inside one of the
            // reply's own signals.
            m_reply->deleteLater();
        }
    }

    QByteArray read(qint64 maximum) override { return m_reply ? m_reply->read(maximum) : QByteArray(); }
    QByteArray readAll() override { return m_reply ? m_reply->readAll() : QByteArray(); }
    void abort() override
    {
        if (m_reply)
            m_reply->abort();
    }
    std::optional<int> httpStatus() const override
    {
        // The attribute is an invalid variant until an HTTP response has arrived, and stays so for
        // file and data addresses.
        const QVariant status = m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute) : QVariant();
        return status.isValid() ? std::optional<int>(status.toInt()) : std::nullopt;
    }
    // A transfer still running has no error yet either, so a true answer tells something only
    // after finished.
    bool succeeded() const override { return m_reply && m_reply->error() == QNetworkReply::NoError; }
    QString errorText() const override
    {
        return m_reply ? m_reply->errorString() : QStringLiteral("The transfer was ended when the program quit.");
    }

private:
    // The access manager deletes its replies when it goes at the program's end.
    QPointer<QNetworkReply> m_reply;
    std::vector<QMetaObject::Connection> m_connections;
};

Reachability reachabilityOf(QNetworkInformation::Reachability reachability)
{
    switch (reachability) {
    case QNetworkInformation::Reachability::Online: return Reachability::online;
    case QNetworkInformation::Reachability::Unknown: return Reachability::unknown;
    default: return Reachability::offline;
    }
}

class QtNetworkBackend final : public NetworkBackend {
public:
    std::unique_ptr<HttpGet> get(const HttpGetRequest &request, HttpGetHandlers handlers) override
    {
        QNetworkRequest r(request.url);
        if (request.bypassCache) {
            // Each direction needs its own attribute: AlwaysNetwork stops the answer coming from a
            // cache, the second one stops the reply being saved to it.
            r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
            r.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        }
        if (request.userAgent)
            r.setHeader(QNetworkRequest::UserAgentHeader, *request.userAgent);
        r.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       request.redirects == HttpGetRequest::Redirects::askEach
                           ? QNetworkRequest::UserVerifiedRedirectPolicy
                           : QNetworkRequest::NoLessSafeRedirectPolicy);
        if (request.transferTimeoutMs > 0)
            r.setTransferTimeout(request.transferTimeoutMs);
        QNetworkReply *reply = manager().get(r);
        // Set only once the reply exists, since the buffer size belongs to the reply; when the
        // buffer is full, Qt stops reading from the network until read() makes room.
        if (request.readBufferBytes > 0)
            reply->setReadBufferSize(request.readBufferBytes);
        return std::make_unique<QtHttpGet>(reply, std::move(handlers));
    }

    Reachability watchReachability(std::function<void(Reachability)> changed) override
    {
        // Qt keeps one information object per process, so a backend loaded earlier is used as it
        // is. When none offers reachability, instance() stays null, the answer is unknown and
        // `changed` is not connected.
        if (!QNetworkInformation::instance())
            QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
        QNetworkInformation *information = QNetworkInformation::instance();
        if (!information)
            return Reachability::unknown;
        if (changed) {
            // Each call with a handler adds a connection and replaces none, so two calls mean two
            // notices at each change.
            QObject::connect(information, &QNetworkInformation::reachabilityChanged, information,
                             [changed](QNetworkInformation::Reachability r) { changed(reachabilityOf(r)); });
        }
        return reachabilityOf(information->reachability());
    }

private:
    // One manager for the process, made at the first request; it goes with the application object (and is
    // made again should a later one ask).
    QNetworkAccessManager &manager()
    {
        // The pointer clears itself when the application object deletes the manager, which is what
        // makes this test true again.
        if (!m_manager)
            m_manager = new QNetworkAccessManager(QCoreApplication::instance());
        return *m_manager;
    }

    QPointer<QNetworkAccessManager> m_manager;
};

} // namespace

} // namespace varnelle::net

extern "C" Q_DECL_EXPORT varnelle::net::NetworkBackend *varnelle_network_backend(int version)
{
    // Made at the first call, whatever version is asked for, and handed out by address; the caller
    // does not own it.
    static varnelle::net::QtNetworkBackend backend;
    return version == varnelle::net::interfaceVersion ? &backend : nullptr;
}
