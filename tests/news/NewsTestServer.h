#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace varnelle::test {

// A tiny HTTP/1.1 server on the loopback address for the news tests: each path answers with a fixed
// status and body, or never answers. It records the request paths and user agents it saw.
class NewsTestServer : public QObject {
    Q_OBJECT
public:
    struct Route {
        Route(int status = 200, QByteArray body = {}, bool hang = false, QByteArray location = {})
            : status(status), body(std::move(body)), hang(hang), location(std::move(location))
        {
        }
        int status = 200;
        QByteArray body;
        bool hang = false; // accept the request and never answer
        QByteArray location; // a "Location" header, for redirects
    };

    NewsTestServer();
    ~NewsTestServer() override;

    void route(const QString &path, Route route) { m_routes.insert(path, std::move(route)); }
    QUrl url(const QString &path) const;

    QStringList paths;
    QStringList userAgents;
    int hungUp = 0; // held (never answered) connections the client closed

private:
    void serve(QTcpSocket *socket);

    QTcpServer m_server;
    QHash<QString, Route> m_routes;
    QList<QTcpSocket *> m_held;
};

} // namespace varnelle::test
