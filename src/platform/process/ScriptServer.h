#pragma once

#include "platform/process/ScriptRunner.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace varnelle {

class PersistentProcess;

// Long-lived Perl processes that have loaded what the writer scripts need once and run them on request
// (resources/scripts/writer.pl): each request is one run of one script on one file, with the arguments,
// exit status and rewrite handshake (RewriteHandshake) that the script has when started on its own, at a
// fraction of the cost, since nothing is loaded again.
//
// Up to writerCount() writers serve requests side by side, one request each; a request waits for a free
// writer, and for any other request on the same file to end, so two rewrites of one file never overlap.
// A writer is started by start() or by the first request it gets, and kept. A request that does not end
// within its time limit has its writer ended (TERM, then KILL) and the temporary file it named removed; a
// writer that dies during a request fails only that request. Either way that writer's next request starts
// a fresh process. A change of Perl's own search path or options in our environment (PERL5LIB, PERL5OPT)
// takes effect at a writer's next request, which then starts a fresh process too. The time a rewrite
// spends held back by a CommitGate does not count against its limit. A writer not at work is ended by the
// end of its input, never by TERM (one that has not ended 10 s later is killed); all end with this program.
//
// Thread-safe.
class ScriptServer {
public:
    // `serverScript`: the writer's path.
    explicit ScriptServer(QString serverScript, int writerCount = 1);
    ~ScriptServer();
    ScriptServer(const ScriptServer &) = delete;
    ScriptServer &operator=(const ScriptServer &) = delete;

    // How many writers may serve at once (at least one). A change waits for the requests at work;
    // writers beyond the new count are ended.
    void setWriterCount(int count);
    int writerCount();

    // Starts every writer that is not running, without waiting for any to load, so that the first
    // requests of a run find them ready. False when none could be started.
    bool start();

    // Runs the script `name` with `arguments` (the file first). Uses timeLimit, rewrittenFile,
    // beforeReplacing, mergeStandardOutput and clock of the options. result.output holds the script's
    // message (and other standard output when merged); started is false when no writer could be started.
    ScriptResult run(const QString &name, const QList<QByteArray> &arguments, const ScriptRunOptions &options);

    // The process id of a running writer (the first), 0 when none runs. For tests that end it from outside.
    std::int64_t processId();
    // The process ids of every running writer.
    std::vector<std::int64_t> processIds();
    // Ends every writer, once the requests at work have ended (the next request starts a fresh one): each
    // is told by the end of its input and given time to end by itself, also one that is still loading.
    void stop();

private:
    struct Writer {
        std::unique_ptr<PersistentProcess> process;
        QByteArray environment; // PERL5LIB and PERL5OPT when the process was started
        std::int64_t processId = 0;
        bool busy = false;
    };

    bool ensureRunning(Writer &writer, QString *error);
    // Installs (or, with null, removes) a writer's process; the table's readers see it only under the lock.
    // Answers the process it replaced, which ends (TERM, then KILL) when dropped.
    std::unique_ptr<PersistentProcess> replaceProcess(Writer &writer, std::unique_ptr<PersistentProcess> process);
    ScriptResult serve(Writer &writer, const QString &name, const QList<QByteArray> &arguments,
                       const ScriptRunOptions &options);

    QString m_serverScript;
    std::mutex m_mutex;
    std::condition_variable m_released;
    std::vector<std::unique_ptr<Writer>> m_writers;
    std::set<QByteArray> m_filesAtWork;
};

} // namespace varnelle
