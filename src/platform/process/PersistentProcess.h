#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace varnelle {

// A long-running child process spoken to over its standard input and output: write a request, read
// until the reply is complete. Started from an argument vector (never a shell) with the inherited
// environment; its standard error goes where ours goes.
//
// Every wait has a time limit. A child that has died never stops this program: writing to it
// reports failure instead of raising SIGPIPE. The kernel sends the child SIGTERM when this program
// ends, however it ends, and a child that ignores it still sees its input end and can stop by itself.
//
// One object is used by one thread at a time; different objects may be used from different threads.
class PersistentProcess {
public:
    // A program name without a slash is looked up in PATH.
    PersistentProcess(QString program, QStringList arguments, QString workingDirectory = {});
    // Ends the child when it is still running.
    ~PersistentProcess();
    PersistentProcess(const PersistentProcess &) = delete;
    PersistentProcess &operator=(const PersistentProcess &) = delete;

    // Starts the child; false (with errorString()) when it cannot be started. Restarting a started
    // object ends the old child first.
    bool start();
    QString errorString() const { return m_errorString; }
    const QString &program() const { return m_program; }

    // Whether the child is started and has not exited (an exited child is reaped here).
    bool isRunning();
    // The child's process id, or 0 when none is running.
    qint64 processId() const { return m_pid; }

    // Writes all bytes to the child's standard input. False when the child is gone, its input is
    // closed, or the bytes could not be written within the time limit.
    bool write(const QByteArray &bytes, int timeoutMs);

    enum class ReadResult {
        complete,    // isComplete said so
        endOfOutput, // the child closed its output (usually: it exited)
        timedOut,    // nothing completed the reply within the time limit
        failed,      // no child, or a read error
    };
    // Appends what the child writes to `buffer` until isComplete(buffer, firstNewByte) answers true,
    // where firstNewByte is the index of the first byte that arrived with this chunk.
    ReadResult readUntil(QByteArray &buffer, const std::function<bool(const QByteArray &, qsizetype)> &isComplete,
                         int timeoutMs);

    // Asks the child to end (SIGTERM), waits up to graceMs, then kills it; reaps it either way.
    void terminate(int graceMs = 500);

    // Ends a child that is not at work the orderly way: closes its input, which a child that reads
    // requests until its input ends takes as the request to end, and waits until graceMs from now for it
    // to exit. One still running then is killed with SIGKILL, which runs none of its own handlers; reaps
    // it either way. No signal reaches a child that ends in time: one still starting (a Perl program
    // compiling) cannot always run its signal handlers at that moment, and says so on standard error.
    void finish(int graceMs);
    // finish()'s first step alone: several children told this way end side by side.
    void closeInput();

private:
    void closeDescriptors();
    // Reaps the child once it has exited, waiting up to graceMs; false when it is still running then.
    bool reapWithin(int graceMs);
    void killAndReap();

    QString m_program;
    QStringList m_arguments;
    QString m_workingDirectory;
    QString m_errorString;
    qint64 m_pid = 0;
    int m_input = -1;  // our end of the child's standard input (a socket, so writes can refuse SIGPIPE)
    int m_output = -1; // our end of the child's standard output
};

} // namespace varnelle
