/*
 * Listens on a port the system picks, gathers a request up to the blank line that ends its
 * headers, records it, then answers from the table of routes. The handlers set up in the
 * constructor pass a finished request to serve(), which looks up the path recorded last, so
 * recording has to come first. Everything runs from the event loop.
 */
#include "NewsTestServer.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

namespace varnelle::test {

NewsTestServer::NewsTestServer()
{
    EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            // A request may arrive in several pieces, so the handler's calls on one socket share
            // this buffer.
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                *buffer += socket->readAll();
                if (!buffer->contains("\r\n\r\n"))
                    return;
                const QList<QByteArray> lines = buffer->left(buffer->indexOf("\r\n\r\n")).split('\n');
                const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
                paths << QString::fromUtf8(request.value(1));
                for (const QByteArray &line : lines)
                    if (line.toLower().startsWith("user-agent:"))
                        userAgents << QString::fromUtf8(line.mid(11).trimmed());
                buffer->clear();
                serve(socket);
            });
        }
    });
}

NewsTestServer::~NewsTestServer()
{
    // Aborting a socket that is still connected fires its disconnected handler, which needs hungUp
    // to exist still.
    for (QTcpSocket *socket : m_held)
        socket->abort();
}

QUrl NewsTestServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}

void NewsTestServer::serve(QTcpSocket *socket)
{
    const QString path = paths.last();
    // The key is the whole request target, query included; an unregistered one gets a 404.
    const Route route = m_routes.value(path, Route{404, "<html><body>not here</body></html>", false});
    if (route.hang) {
        m_held << socket;
        connect(socket, &QTcpSocket::disconnected, this, [this] { ++hungUp; });
        return;
    }
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(route.status) + " Status\r\n";
    if (!route.location.isEmpty())
        answer += "Location: " + route.location + "\r\n";
    answer += "Content-Type: text/html; charset=utf-8\r\nContent-Length: " + QByteArray::number(route.body.size())
              + "\r\nConnection: close\r\n\r\n";
    answer += route.body;
    socket->write(answer);
    // A large answer may leave in several writes, so the connection closes once nothing is left to
    // send.
    connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
        if (socket->bytesToWrite() == 0)
            socket->disconnectFromHost();
    });
}

} // namespace varnelle::test
