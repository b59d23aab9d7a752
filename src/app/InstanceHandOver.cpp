#include "app/InstanceHandOver.h"

#include "platform/FilePath.h"
#include "platform/Log.h"
#include "platform/defaults/UserDefaults.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace varnelle {

namespace {
const QByteArray magic = QByteArrayLiteral("VARNELLE-OPEN/1\n");
const QByteArray confirmation = QByteArrayLiteral("OK\n");
constexpr int readTimeLimitMs = 5000;

quint32 readU32(const QByteArray &data, qsizetype offset)
{
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData() + offset);
    return (quint32(bytes[0]) << 24) | (quint32(bytes[1]) << 16) | (quint32(bytes[2]) << 8) | quint32(bytes[3]);
}

void appendU32(QByteArray &data, quint32 value)
{
    data.append(char(value >> 24)).append(char(value >> 16)).append(char(value >> 8)).append(char(value));
}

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
    // The settings file names the settings folder, so test runs and other folders get their own socket.
    const QByteArray folder = QCryptographicHash::hash(UserDefaults::standard().filePath().toUtf8(), QCryptographicHash::Sha256)
                                  .toHex()
                                  .left(16);
    return QStringLiteral("varnelle-%1-%2").arg(geteuid()).arg(QString::fromLatin1(folder));
}

QByteArray handover::encode(const QStringList &paths)
{
    QByteArray message = magic;
    appendU32(message, quint32(paths.size()));
    for (const QString &path : paths) {
        const QByteArray bytes = nativePath(path);
        appendU32(message, quint32(bytes.size()));
        message.append(bytes);
    }
    return message;
}

std::optional<QStringList> handover::decode(const QByteArray &message, bool *complete)
{
    if (complete)
        *complete = false;
    if (message.size() > maximumMessageSize)
        return std::nullopt;
    const qsizetype head = std::min(message.size(), magic.size());
    if (message.left(head) != magic.left(head))
        return std::nullopt;
    if (message.size() < magic.size() + 4)
        return QStringList(); // not complete yet
    const quint32 count = readU32(message, magic.size());
    if (count > maximumPathCount)
        return std::nullopt;
    QStringList paths;
    qsizetype offset = magic.size() + 4;
    for (quint32 i = 0; i < count; ++i) {
        if (message.size() < offset + 4)
            return QStringList();
        const quint32 length = readU32(message, offset);
        offset += 4;
        if (length == 0 || length > maximumPathLength)
            return std::nullopt;
        if (message.size() < offset + qsizetype(length))
            return QStringList();
        const QByteArray bytes = message.mid(offset, length);
        offset += length;
        if (bytes.contains('\0') || !bytes.startsWith('/'))
            return std::nullopt;
        paths << pathFromNative(bytes);
    }
    if (offset != message.size())
        return std::nullopt; // trailing bytes: not a message of ours
    if (complete)
        *complete = true;
    return paths;
}

bool handover::sendToRunningInstance(const QStringList &paths, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(encode(paths));
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray reply;
    while (reply.size() < confirmation.size()) {
        if (!socket.waitForReadyRead(timeoutMs))
            break;
        reply += socket.readAll();
    }
    return reply.startsWith(confirmation);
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
            const std::optional<QStringList> paths = handover::decode(*buffer, &complete);
            if (!paths) {
                systemLog(QStringLiteral("Refused a malformed hand-over"));
                socket->setProperty("handled", true);
                socket->abort();
                return;
            }
            if (!complete)
                return;
            socket->setProperty("handled", true);
            socket->write(confirmation);
            socket->flush();
            socket->disconnectFromServer();
            emit filesReceived(*paths);
        });
    }
}

} // namespace varnelle
