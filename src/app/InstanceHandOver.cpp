#include "app/InstanceHandOver.h"

#include "platform/FilePath.h"
#include "platform/Log.h"
#include "platform/defaults/UserDefaults.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace varnelle {

namespace {
constexpr int readTimeLimitMs = 5000;

// Only a process of the same user may hand files over.
bool peerIsSameUser(QLocalSocket *socket)
{
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == geteuid();
}
} // namespace

QString handover::serverName()
{
    return serverNameForSettingsFile(UserDefaults::standard().filePath());
}

bool handover::sendToRunningInstance(const QStringList &paths, int timeoutMs)
{
    return send(serverName(), encode(paths), timeoutMs);
}

InstanceServer::InstanceServer(QObject *parent) : QObject(parent), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceServer::accept);
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::listen()
{
    const QString name = handover::serverName();
    if (m_server->listen(name))
        return true;
    if (m_server->serverError() != QAbstractSocket::AddressInUseError)
        return false;
    // A socket file is there: either another instance listens, or one ended without removing it.
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(1000))
        return false;
    QLocalServer::removeServer(name);
    return m_server->listen(name);
}

void InstanceServer::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(socket)) {
            systemLog(QStringLiteral("Refused a hand-over from another user"));
            socket->abort();
            continue;
        }
        // A sender that stops half-way is dropped.
        QPointer<QLocalSocket> guard(socket);
        QTimer::singleShot(readTimeLimitMs, socket, [guard] {
            if (guard && guard->property("handled").isNull())
                guard->abort();
        });
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            if (!socket->property("handled").isNull())
                return;
            buffer->append(socket->readAll());
            bool complete = false;
            const std::optional<handover::Message> message = handover::decodeMessage(*buffer, &complete);
            if (!message) {
                systemLog(QStringLiteral("Refused a malformed hand-over"));
                socket->setProperty("handled", true);
                socket->abort();
                return;
            }
            if (!complete)
                return;
            socket->setProperty("handled", true);
            socket->write(handover::confirmation);
            socket->flush();
            socket->disconnectFromServer();
            if (message->kind == handover::MessageKind::dropletRun)
                emit dropletRunReceived(message->paths.first(), message->paths.mid(1));
            else
                emit filesReceived(message->paths);
        });
    }
}

} // namespace varnelle
