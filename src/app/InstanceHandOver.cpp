#include "app/InstanceHandOver.h"

#include "droplet/DropletSettings.h"
#include "droplet/core/HandOverWire.h"
#include "platform/plain/LocalSocket.h"
#include "platform/AppText.h"
#include "platform/Errors.h"
#include "platform/FilePath.h"
#include "platform/Log.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/files/LockedFile.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>


namespace varnelle {

QString handover::serverName()
{
    return serverNameForSettingsFile(UserDefaults::standard().filePath());
}

bool handover::sendToRunningInstance(const QStringList &paths, int timeoutMs)
{
    return send(serverName(), encode(paths), timeoutMs);
}

namespace {
// One accepted sender: its bytes are gathered as they arrive until they make a whole message (or
// cannot become one), within the time limit. Deleting it closes the connection.
class HandOverConnection : public QObject {
public:
    HandOverConnection(int descriptor, QObject *parent)
        : QObject(parent), m_descriptor(descriptor),
          m_notifier(new QSocketNotifier(qintptr(descriptor), QSocketNotifier::Read, this))
    {
        QTimer::singleShot(InstanceServer::readTimeLimitMs, this, [this] {
            systemLog(QStringLiteral("Dropped a hand-over that was not complete within %1 ms")
                          .arg(InstanceServer::readTimeLimitMs));
            finish();
        });
    }
    ~HandOverConnection() override
    {
        m_notifier->setEnabled(false);
        plain::closeDescriptor(m_descriptor);
    }

    // Reads what has arrived: the whole message once there is one, nullopt while more is to come or
    // when the connection ended (then it is finished).
    std::optional<handover::Message> read()
    {
        const plain::ReceiveOutcome outcome =
            plain::receiveAvailable(m_descriptor, m_buffer, std::size_t(handover::maximumMessageSize));
        if (outcome == plain::ReceiveOutcome::ended) {
            // The sender went away (or the connection failed): no one reads an answer, and a launch that
            // stopped waiting for it starts on its own with its files.
            finish();
            return std::nullopt;
        }
        bool complete = false;
        std::optional<handover::Message> message =
            handover::decodeMessage(QByteArray::fromRawData(m_buffer.data(), qsizetype(m_buffer.size())), &complete);
        if (!message) {
            systemLog(QStringLiteral("Refused a malformed hand-over"));
            finish();
            return std::nullopt;
        }
        if (!complete) {
            // A sender that has stopped writing adds nothing more to it.
            if (outcome == plain::ReceiveOutcome::doneSending)
                finish();
            return std::nullopt;
        }
        return message;
    }

    // Answers a whole message and ends the connection.
    void answer(const QByteArray &bytes)
    {
        plain::sendAnswer(m_descriptor, std::string_view(bytes.constData(), std::size_t(bytes.size())));
        finish();
    }

    QSocketNotifier *notifier() const { return m_notifier; }

private:
    // Further events of this connection are ignored; it closes when control is back in the event loop,
    // since this may run inside its notifier's signal.
    void finish()
    {
        m_notifier->setEnabled(false);
        deleteLater();
    }

    int m_descriptor;
    QSocketNotifier *m_notifier;
    std::string m_buffer;
};

} // namespace

InstanceServer::InstanceServer(QObject *parent) : QObject(parent), m_dropletRuns(new DropletRunQueue({}, this))
{
}

InstanceServer::~InstanceServer()
{
    close();
}

void InstanceServer::close()
{
    if (m_listener < 0)
        return;
    delete m_acceptor;
    m_acceptor = nullptr;
    plain::closeDescriptor(m_listener);
    m_listener = -1;
    // Under the start lock, so that a starting instance's new file is not taken for this one's.
    const FileLock startLock(lockPathFor(pathFromNative(m_path)));
    plain::removeSocketFileIfSame(m_path.toStdString(), m_device, m_inode);
    m_path.clear();
}

bool InstanceServer::listen()
{
    close();
    const QString name = handover::serverName();
    if (name.isEmpty()) {
        m_notListeningReason = QStringLiteral("there is no private folder for the local socket (see the log)");
        return false;
    }
    const QByteArray path = nativePath(name);
    // Probing, replacing a dead socket file and listening on the new one happen under a lock beside the
    // socket: two instances starting at once against a dead file would otherwise each remove the other's
    // new file, and both listen on sockets no sender can reach. The second one in sees a live socket.
    // Without the lock (it cannot be made) the start goes on as it would have without it.
    const FileLock startLock(lockPathFor(name));
    const plain::LocalListen listening = plain::listenOnLocalSocket(path.toStdString());
    if (listening.outcome == plain::LocalListen::Outcome::taken) {
        m_notListeningReason = QStringLiteral("the local socket %1 is taken").arg(name);
        return false;
    }
    if (listening.outcome != plain::LocalListen::Outcome::listening) {
        m_notListeningReason =
            QStringLiteral("the local socket %1 cannot be made: %2").arg(name, pathFromNative(listening.problem));
        systemLog(QStringLiteral("Not listening for hand-overs: %1").arg(m_notListeningReason));
        return false;
    }
    m_notListeningReason.clear();
    m_listener = listening.descriptor;
    m_device = listening.device;
    m_inode = listening.inode;
    m_path = path;
    m_acceptor = new QSocketNotifier(qintptr(m_listener), QSocketNotifier::Read, this);
    connect(m_acceptor, &QSocketNotifier::activated, this, &InstanceServer::accept);
    return true;
}

void InstanceServer::accept()
{
    for (;;) {
        int otherUsers = 0;
        std::string problem;
        const int descriptor = plain::acceptLocalPeer(m_listener, &otherUsers, &problem);
        // Only a process of the same user may hand files over.
        for (int i = 0; i < otherUsers; ++i)
            systemLog(QStringLiteral("Refused a hand-over from another user"));
        if (descriptor < 0) {
            if (!problem.empty())
                systemLog(QStringLiteral("A hand-over could not be accepted: %1").arg(QString::fromStdString(problem)));
            return;
        }
        auto *connection = new HandOverConnection(descriptor, this);
        connect(connection->notifier(), &QSocketNotifier::activated, connection, [this, connection] {
            const std::optional<handover::Message> message = connection->read();
            if (!message)
                return;
            bool deliver = false;
            connection->answer(take(*message, &deliver));
            if (!deliver)
                return;
            if (m_holding)
                m_held.append(message->paths);
            else
                emit filesReceived(message->paths);
        });
    }
}

void InstanceServer::deliverHeldMessages()
{
    // A receiver may start an event loop (an alert), in which more messages come: they queue behind.
    while (!m_held.isEmpty())
        emit filesReceived(m_held.takeFirst());
    m_holding = false;
}

QByteArray InstanceServer::take(const handover::Message &message, bool *deliver)
{
    const QByteArray confirmed(handover::confirmation.data(), qsizetype(handover::confirmation.size()));
    const QByteArray refused(handover::wire::refusal.data(), qsizetype(handover::wire::refusal.size()));
    *deliver = false;
    if (message.kind == handover::MessageKind::dropletRun) {
        // The droplet is told only now, once the run is queued, or why it is not.
        QString refusal;
        if (m_dropletRuns->enqueue(message.paths.first(), message.paths.mid(1), &refusal))
            return confirmed;
        return refused + refusal.toUtf8().left(qsizetype(handover::wire::maximumRefusalSize));
    }
    if (!m_takesFiles) {
        ov_log("refused files to open: this program runs droplets only");
        return refused + QByteArrayLiteral("This program runs droplets only.");
    }
    *deliver = true;
    return confirmed;
}

DropletRunQueue::DropletRunQueue(Starter starter, QObject *parent) : QObject(parent), m_starter(std::move(starter))
{
}

void DropletRunQueue::setStarter(Starter starter)
{
    m_starter = std::move(starter);
    if (!m_starter)
        return;
    for (const Run &edit : std::exchange(m_heldEdits, {}))
        m_starter(edit.settingsPath, edit.files);
    startNext();
}

DropletRunQueue::~DropletRunQueue()
{
    if (m_pidfd >= 0)
        ::close(m_pidfd);
}

bool DropletRunQueue::enqueue(const QString &settingsPath, const QStringList &files, QString *refusal)
{
    const auto refuse = [&](const QString &reason) {
        systemLog(QStringLiteral("Refused a droplet run of \"%1\" handed over the socket: %2").arg(settingsPath, reason));
        if (refusal)
            *refusal = reason;
        return false;
    };
    QString error;
    if (!droplet::handOverFromSettingsFile(settingsPath, files, &error))
        return refuse(error);
    const Run run{settingsPath, files};
    if (files.isEmpty()) {
        // Editing a droplet is no run: its window stays open as long as the user likes, so it neither
        // waits for a run nor holds the runs after it back.
        if (!m_starter) {
            m_heldEdits.append(run);
            return true;
        }
        if (m_starter(settingsPath, files))
            return true;
        return refuse(varnelle::tr("The droplet could not be opened for editing."));
    }
    if (m_waiting.contains(run))
        return refuse(varnelle::tr("The same files are already waiting to be processed by this droplet."));
    if (m_waiting.size() >= maximumWaiting)
        return refuse(varnelle::tr("%1 droplet runs are already waiting. Drop the files again once they have been processed.")
                          .arg(maximumWaiting));
    m_waiting.append(run);
    if (!m_running)
        startNext();
    return true;
}

void DropletRunQueue::beginRunOfThisProcess()
{
    m_running = m_runOfThisProcess = true;
}

void DropletRunQueue::endRunOfThisProcess()
{
    if (!std::exchange(m_runOfThisProcess, false))
        return;
    m_running = false;
    startNext();
    emit runEnded();
}

void DropletRunQueue::startNext()
{
    while (m_starter && !m_running && !m_waiting.isEmpty()) {
        const Run run = m_waiting.takeFirst();
        const std::optional<qint64> pid = m_starter(run.settingsPath, run.files);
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
