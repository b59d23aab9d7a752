#pragma once

#include "droplet/HandOverMessage.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

class QSocketNotifier;

namespace varnelle {

// One running Varnelle per user and settings folder: a second launch hands its files to the running
// one over a local socket and exits, and a droplet hands over its run. The message format is shared
// with the droplet program (droplet/HandOverMessage.h); the receiver checks who sent it (same user
// only) and what it holds before anything reaches the file list.
namespace handover {
// The socket name of this program's settings folder.
QString serverName();
// Sends the paths to a running instance; true when it confirmed them.
bool sendToRunningInstance(const QStringList &paths, int timeoutMs = 5000);
} // namespace handover

// The running instance's end: a plain AF_UNIX stream socket watched by notifiers on the main thread, so
// that the main program needs no network library. Every read is non-blocking; a sender that stalls is
// dropped after a time limit, one of another user at once.
class InstanceServer : public QObject {
    Q_OBJECT
public:
    explicit InstanceServer(QObject *parent = nullptr);
    ~InstanceServer() override;
    // Starts listening; false when another instance already listens (or the socket cannot be made).
    // A socket file that no process answers on is left over from an instance that died: it is replaced.
    // Instances starting at once take turns through a lock file beside the socket ("<socket>.lock").
    bool listen();
    bool isListening() const { return m_listener >= 0; }
    // How long a sender may take to hand its whole message over.
    static constexpr int readTimeLimitMs = 5000;
    // An instance listens before its start-up has made what takes the messages: until
    // deliverHeldMessages(), whole messages are confirmed and kept, in the order they came, instead of
    // being signalled. Call before listen().
    void holdMessages() { m_holding = true; }
    // Signals the kept messages in order; later ones are signalled as they come.
    void deliverHeldMessages();

signals:
    void filesReceived(const QStringList &paths);
    // A droplet's run: its settings file and its files (none: the droplet is to be edited).
    void dropletRunReceived(const QString &settingsPath, const QStringList &files);

private:
    void accept();
    void close();
    void deliver(const handover::Message &message);

    int m_listener = -1;
    QSocketNotifier *m_acceptor = nullptr;
    // The socket file this server made, to remove when it ends, and only if it is still that file.
    QByteArray m_path;
    quint64 m_device = 0;
    quint64 m_inode = 0;
    bool m_holding = false;
    QList<handover::Message> m_held;
};

// Droplet runs that arrived over the socket, each run by a new process of this program, one at a time:
// a flood of messages starts at most one process, later runs wait their turn (at most `maximumWaiting`;
// beyond that, and for a run identical to one already waiting, a log line and nothing else). A run whose
// droplet settings file cannot be used is refused with a log line before anything is started: the
// droplet program checked it before sending, so such a message did not come from a droplet.
class DropletRunQueue : public QObject {
    Q_OBJECT
public:
    // Starts the process for one run; its process id, or nullopt when it could not be started (the
    // starter tells the user).
    using Starter = std::function<std::optional<qint64>(const QString &settingsPath, const QStringList &files)>;
    static constexpr int maximumWaiting = 16;

    explicit DropletRunQueue(Starter starter, QObject *parent = nullptr);
    ~DropletRunQueue() override;

    // True when the run was started or queued. Without files (the droplet opened for editing) the
    // process starts at once and is not waited for.
    bool enqueue(const QString &settingsPath, const QStringList &files);
    bool isRunning() const { return m_running; }
    qsizetype waitingCount() const { return m_waiting.size(); }

signals:
    // A started process ended (or could not be started); the next run, if any, has been started.
    void runEnded();

private:
    struct Run {
        QString settingsPath;
        QStringList files;
        bool operator==(const Run &) const = default;
    };
    void startNext();
    void watch(qint64 pid);
    void ended();

    Starter m_starter;
    QList<Run> m_waiting;
    bool m_running = false;
    int m_pidfd = -1;
    QObject *m_watcher = nullptr;
};

} // namespace varnelle
