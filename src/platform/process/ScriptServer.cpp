#include "platform/process/ScriptServer.h"

#include "platform/process/Deadline.h"
#include "platform/process/PersistentProcess.h"
#include "platform/process/RewriteHandshake.h"

#include <QFileInfo>

#include <algorithm>

#include <unistd.h>

namespace varnelle {

namespace {

using Clock = SteadyClock;
using Now = SteadyNow;

constexpr int maxReadSliceMs = 100;
// The writer's own errors are short; anything longer is not a reply of ours.
constexpr qsizetype maxMessageLength = 1 << 20;

QByteArray perlEnvironment()
{
    return qgetenv("PERL5LIB") + '\0' + qgetenv("PERL5OPT");
}


QByteArray requestBytes(const QString &name, const QList<QByteArray> &arguments)
{
    QByteArray request = QByteArray::number(arguments.size() + 1) + '\n' + name.toUtf8() + '\0';
    for (const QByteArray &argument : arguments)
        request += argument + '\0';
    return request;
}

} // namespace

ScriptServer::ScriptServer(QString serverScript) : m_serverScript(std::move(serverScript)) {}

ScriptServer::~ScriptServer() = default;

bool ScriptServer::ensureRunning(QString *error)
{
    const QByteArray environment = perlEnvironment();
    if (m_process && m_process->isRunning() && environment == m_environment)
        return true;
    m_process.reset();
    if (!QFileInfo(m_serverScript).isFile()) {
        *error = QStringLiteral("script not found: %1").arg(m_serverScript);
        return false;
    }
    auto process = std::make_unique<PersistentProcess>(ScriptRunner::perlProgram(), QStringList{m_serverScript},
                                                       QFileInfo(m_serverScript).absolutePath());
    if (!process->start()) {
        *error = process->errorString();
        return false;
    }
    m_process = std::move(process);
    m_environment = environment;
    return true;
}

std::int64_t ScriptServer::processId()
{
    std::lock_guard lock(m_mutex);
    return m_process && m_process->isRunning() ? m_process->processId() : 0;
}

void ScriptServer::stop()
{
    std::lock_guard lock(m_mutex);
    m_process.reset();
}

ScriptResult ScriptServer::run(const QString &name, const QList<QByteArray> &arguments,
                               const ScriptRunOptions &options)
{
    std::lock_guard lock(m_mutex);
    ScriptResult result;
    if (!ensureRunning(&result.errorString))
        return result;
    result.started = true;
    if (!options.rewrittenFile.isEmpty())
        RewriteHandshake::removeLeftoversBeside(options.rewrittenFile);

    const Now now = options.clock ? options.clock : Now([] { return Clock::now(); });
    const Clock::time_point deadline = now() + options.timeLimit;
    const std::function<bool()> inTime = [&] { return remainingMs(deadline, now) > 0; };
    RewriteHandshake rewrite(options.rewrittenFile, options.beforeReplacing);

    // The reply: the script's lines, then "done <status> <length>\n" and that many bytes of message.
    bool done = false;
    bool garbled = false;
    qsizetype messageLength = -1;
    qsizetype consumed = 0;
    const auto isComplete = [&](const QByteArray &buffer, qsizetype) {
        for (;;) {
            if (messageLength >= 0) {
                if (buffer.size() - consumed < messageLength)
                    return false;
                result.output.append(buffer.mid(consumed, messageLength));
                done = true;
                return true;
            }
            const qsizetype end = buffer.indexOf('\n', consumed);
            if (end < 0)
                return false;
            const QByteArray line = buffer.mid(consumed, end - consumed);
            consumed = end + 1;
            if (line.startsWith("done ")) {
                const QList<QByteArray> fields = line.split(' ');
                bool statusOk = false, lengthOk = false;
                const int status = fields.value(1).toInt(&statusOk);
                const qsizetype length = fields.value(2).toLongLong(&lengthOk);
                if (fields.size() != 3 || !statusOk || !lengthOk || length < 0 || length > maxMessageLength) {
                    garbled = true;
                    return true;
                }
                result.exitStatus = status;
                messageLength = length;
                continue;
            }
            std::optional<QByteArray> answer;
            if (rewrite.hear(line, inTime, &answer)) {
                if (answer)
                    m_process->write(*answer, std::max(1, remainingMs(deadline, now)));
            } else if (options.mergeStandardOutput) {
                result.output.append(line).append('\n');
            }
        }
    };

    QByteArray buffer;
    PersistentProcess::ReadResult read = PersistentProcess::ReadResult::failed;
    const QByteArray request = requestBytes(name, arguments);
    bool sent = m_process->write(request, std::max(1, remainingMs(deadline, now)));
    if (!sent) {
        // The writer ended after it was last seen running and never had the request: a fresh one gets it.
        m_process.reset();
        sent = ensureRunning(&result.errorString)
               && m_process->write(request, std::max(1, remainingMs(deadline, now)));
        if (!m_process) {
            result.started = false;
            return result;
        }
    }
    if (sent) {
        // In short slices, so that a clock moved on by a test is noticed.
        do {
            read = m_process->readUntil(buffer, isComplete, std::min(remainingMs(deadline, now), maxReadSliceMs));
        } while (read == PersistentProcess::ReadResult::timedOut && inTime());
    }
    if (read == PersistentProcess::ReadResult::complete && done && !garbled)
        return result;

    // The writer did not answer as it should: it is ended, and whatever it was doing with it.
    const QString script = QFileInfo(m_serverScript).fileName();
    if (read == PersistentProcess::ReadResult::timedOut) {
        result.timedOut = true;
        result.errorString = QStringLiteral("%1 did not finish %2 within %3 s and was ended")
                                 .arg(script, name)
                                 .arg(double(options.timeLimit.count()) / 1000.0);
    } else if (garbled) {
        result.errorString = QStringLiteral("%1 answered %2 with something that is not a reply").arg(script, name);
    } else {
        result.errorString = QStringLiteral("%1 ended while it ran %2").arg(script, name);
    }
    result.signalled = !garbled;
    result.exitStatus = -1;
    m_process->terminate(childTerminateGraceMs);
    m_process.reset();
    // The writer is reaped: the name it gave is no one's any more, and a file left under it is its own.
    if (!rewrite.temporaryFile().isEmpty())
        ::unlink(rewrite.temporaryFile().constData());
    return result;
}

} // namespace varnelle
