#include "app/InstanceHandOver.h"

#include "droplet/DropletSettings.h"
#include "platform/FilePath.h"
#include "platform/Log.h"
#include "platform/defaults/UserDefaults.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>


namespace varnelle {

namespace {
constexpr int readTimeLimitMs = 5000;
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
    if (name.isEmpty())
        return false; // no private folder for the socket (logged)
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
        // Only a process of the same user may hand files over.
        if (!handover::peerIsSameUser(socket->socketDescriptor())) {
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

DropletRunQueue::DropletRunQueue(Starter starter, QObject *parent) : QObject(parent), m_starter(std::move(starter))
{
}

DropletRunQueue::~DropletRunQueue()
{
    if (m_pidfd >= 0)
        ::close(m_pidfd);
}

bool DropletRunQueue::enqueue(const QString &settingsPath, const QStringList &files)
{
    QString error;
    if (!droplet::handOverFromSettingsFile(settingsPath, files, &error)) {
        systemLog(QStringLiteral("Refused a droplet run handed over the socket: %1").arg(error));
        return false;
    }
    const Run run{settingsPath, files};
    if (m_waiting.contains(run)) {
        systemLog(QStringLiteral("Ignored a droplet run of \"%1\" that is already waiting").arg(settingsPath));
        return false;
    }
    if (m_waiting.size() >= maximumWaiting) {
        systemLog(QStringLiteral("Refused a droplet run of \"%1\": %2 runs are already waiting")
                      .arg(settingsPath)
                      .arg(maximumWaiting));
        return false;
    }
    m_waiting.append(run);
    if (!m_running)
        startNext();
    return true;
}

void DropletRunQueue::startNext()
{
    while (!m_running && !m_waiting.isEmpty()) {
        const Run run = m_waiting.takeFirst();
        const std::optional<qint64> pid = m_starter ? m_starter(run.settingsPath, run.files) : std::nullopt;
        if (!pid) {
            emit runEnded();
            continue;
        }
        m_running = true;
        watch(*pid);
    }
}

void DropletRunQueue::watch(qint64 pid)
{
    // The process was started detached, so it is not our child to wait for: a process descriptor tells
    // when it ends; where the kernel has none, its id is looked at once a second.
    m_pidfd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (m_pidfd >= 0) {
        auto *notifier = new QSocketNotifier(qintptr(m_pidfd), QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &DropletRunQueue::ended);
        m_watcher = notifier;
        return;
    }
    if (errno == ESRCH) {
        QMetaObject::invokeMethod(this, &DropletRunQueue::ended, Qt::QueuedConnection);
        return;
    }
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, pid] {
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            ended();
    });
    timer->start(1000);
    m_watcher = timer;
}

void DropletRunQueue::ended()
{
    if (!m_running)
        return;
    if (m_watcher) {
        if (auto *notifier = qobject_cast<QSocketNotifier *>(m_watcher))
            notifier->setEnabled(false);
        m_watcher->deleteLater();
        m_watcher = nullptr;
    }
    if (m_pidfd >= 0) {
        ::close(m_pidfd);
        m_pidfd = -1;
    }
    m_running = false;
    startNext();
    emit runEnded();
}

} // namespace varnelle
