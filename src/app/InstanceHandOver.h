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

// Droplet runs that arrived over the socket, each run by a new process of this program, one at a time:
// a flood of messages starts at most one process, later runs wait their turn (at most `maximumWaiting`).
// A run beyond that, one identical to a run already waiting, and one whose droplet settings file cannot
// be used are refused with the reason, which goes back to the droplet, before anything is started.
class DropletRunQueue : public QObject {
    Q_OBJECT
public:
    // Starts the process for one run; its process id, or nullopt when it could not be started (the
    // starter tells the user).
    using Starter = std::function<std::optional<qint64>(const QString &settingsPath, const QStringList &files)>;
    static constexpr int maximumWaiting = 16;

    // Without a starter (not yet: the program is still starting) runs are taken and wait for one.
    explicit DropletRunQueue(Starter starter = {}, QObject *parent = nullptr);
    ~DropletRunQueue() override;

    void setStarter(Starter starter);
    // True when the run was started or queued; else false with the reason, for the user, in *refusal.
    // Without files (the droplet opened for editing) the process starts at once and is not waited for.
    bool enqueue(const QString &settingsPath, const QStringList &files, QString *refusal = nullptr);
    bool isRunning() const { return m_running; }
    qsizetype waitingCount() const { return m_waiting.size(); }
    // A droplet's run that this process does itself: the runs handed over meanwhile wait for its end.
    void beginRunOfThisProcess();
    void endRunOfThisProcess();
    // No run is going and none waits.
    bool isIdle() const { return !m_running && m_waiting.isEmpty(); }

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
    // Droplets opened for editing before there was a starter.
    QList<Run> m_heldEdits;
    bool m_running = false;
    bool m_runOfThisProcess = false;
    int m_pidfd = -1;
    QObject *m_watcher = nullptr;
};

// The running instance's end: a plain AF_UNIX stream socket watched by notifiers on the main thread, so
// that the main program needs no network library. Every read is non-blocking; a sender that stalls is
// dropped after a time limit, one of another user at once. Every whole message is answered: confirmed,
// or for a droplet run that is not taken, refused with the reason.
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
    // Why the last listen() did not listen: the socket is taken, or why it cannot be made (logged then).
    QString notListeningReason() const { return m_notListeningReason; }
    // How long a sender may take to hand its whole message over.
    static constexpr int readTimeLimitMs = 5000;
    // An instance listens before its start-up has made what takes the messages: until
    // deliverHeldMessages(), files to open are confirmed and kept, in the order they came, instead of
    // being signalled (droplet runs go to dropletRuns(), which waits for its starter). Call before listen().
    void holdMessages() { m_holding = true; }
    // Signals the kept messages in order; later ones are signalled as they come.
    void deliverHeldMessages();
    // A program started for droplet runs has no window to take files to open: a later launch is refused,
    // so that it starts a window of its own.
    void refuseFilesToOpen() { m_takesFiles = false; }
    // The droplet runs handed over; the answer to each is whether this queue took it.
    DropletRunQueue &dropletRuns() { return *m_dropletRuns; }

signals:
    void filesReceived(const QStringList &paths);

private:
    void accept();
    void close();
    // The answer to a whole message.
    QByteArray take(const handover::Message &message, bool *deliver);

    int m_listener = -1;
    QSocketNotifier *m_acceptor = nullptr;
    // The socket file this server made, to remove when it ends, and only if it is still that file.
    QByteArray m_path;
    QString m_notListeningReason;
    quint64 m_device = 0;
    quint64 m_inode = 0;
    bool m_holding = false;
    bool m_takesFiles = true;
    QList<QStringList> m_held;
    DropletRunQueue *m_dropletRuns;
};

} // namespace varnelle
