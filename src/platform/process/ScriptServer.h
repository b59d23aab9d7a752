#pragma once

#include "platform/process/ScriptRunner.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>

namespace varnelle {

class PersistentProcess;

// A long-lived Perl process that has loaded what the writer scripts need once and runs them on request,
// one at a time (resources/scripts/writer.pl): each request is one run of one script on one file, with
// the arguments, exit status and rewrite handshake (RewriteHandshake) that the script has when started
// on its own, at a fraction of the cost, since nothing is loaded again.
//
// The process is started on the first request and kept. A request that does not end within its time
// limit has the process ended (TERM, then KILL) and the temporary file it named removed; a process that
// dies during a request fails only that request. Either way the next request starts a fresh process.
// A change of Perl's own search path or options in our environment (PERL5LIB, PERL5OPT) takes effect at
// the next request, which then starts a fresh process too. The process ends with this program.
//
// Thread-safe: requests from several threads wait for each other.
class ScriptServer {
public:
    // `serverScript`: the writer's path.
    explicit ScriptServer(QString serverScript);
    ~ScriptServer();
    ScriptServer(const ScriptServer &) = delete;
    ScriptServer &operator=(const ScriptServer &) = delete;

    // Runs the script `name` with `arguments` (the file first). Uses timeLimit, rewrittenFile,
    // beforeReplacing, mergeStandardOutput and clock of the options. result.output holds the script's
    // message (and other standard output when merged); started is false when no writer could be started.
    ScriptResult run(const QString &name, const QList<QByteArray> &arguments, const ScriptRunOptions &options);

    // The process id of the writer at work, 0 when none runs. For tests that end it from outside.
    std::int64_t processId();
    // Ends the writer (the next request starts a fresh one).
    void stop();

private:
    bool ensureRunning(QString *error);

    QString m_serverScript;
    std::mutex m_mutex;
    std::unique_ptr<PersistentProcess> m_process;
    QByteArray m_environment; // PERL5LIB and PERL5OPT when the process was started
};

} // namespace varnelle
