#include "platform/process/ScriptServer.h"

#include "platform/process/Deadline.h"
#include "platform/process/PersistentProcess.h"
#include "platform/process/RewriteHandshake.h"

#include <QFileInfo>

#include <algorithm>
#include <mutex>

#include <csignal>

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

// A writer not at work ends when its input ends. One still loading ends once it has loaded, which takes
// a second or two on a busy machine; it gets no signal meanwhile, since Perl compiling code cannot always
// run the writer's signal handlers and then prints a panic. One that has not ended by then is killed.
constexpr int idleWriterEndGraceMs = 10000;

// All are told first, so that they end side by side.
void endIdle(std::vector<std::unique_ptr<PersistentProcess>> processes)
{
    for (const auto &process : processes)
        if (process)
            process->closeInput();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(idleWriterEndGraceMs);
    for (const auto &process : processes)
        if (process)
            process->finish(remainingMs(deadline));
}

} // namespace

ScriptServer::ScriptServer(QString serverScript, int writerCount) : m_serverScript(std::move(serverScript))
{
    setWriterCount(writerCount);
}

ScriptServer::~ScriptServer()
{
    stop();
}

void ScriptServer::setWriterCount(int count)
{
    std::unique_lock lock(m_mutex);
    m_released.wait(lock, [this] {
        return std::none_of(m_writers.begin(), m_writers.end(), [](const auto &writer) { return writer->busy; });
    });
    std::vector<std::unique_ptr<Writer>> ended;
    while (m_writers.size() > size_t(std::max(1, count))) {
        ended.push_back(std::move(m_writers.back()));
        m_writers.pop_back();
    }
    while (m_writers.size() < size_t(std::max(1, count)))
        m_writers.push_back(std::make_unique<Writer>());
    m_released.notify_all();
    lock.unlock();
    // Ended outside the lock: an ending writer may take a moment.
    std::vector<std::unique_ptr<PersistentProcess>> processes;
    for (const auto &writer : ended)
        processes.push_back(std::move(writer->process));
    endIdle(std::move(processes));
}

int ScriptServer::writerCount()
{
    std::lock_guard lock(m_mutex);
    return int(m_writers.size());
}

std::unique_ptr<PersistentProcess> ScriptServer::replaceProcess(Writer &writer,
                                                                std::unique_ptr<PersistentProcess> process)
{
    std::lock_guard lock(m_mutex);
    std::unique_ptr<PersistentProcess> old = std::move(writer.process);
    writer.process = std::move(process);
    writer.processId = writer.process ? writer.process->processId() : 0;
    return old;
}

bool ScriptServer::ensureRunning(Writer &writer, QString *error)
{
    const QByteArray environment = perlEnvironment();
    if (writer.process && writer.process->isRunning() && environment == writer.environment)
        return true;
    // What writers of a program killed earlier left behind goes before this program's writers begin.
    static std::once_flag leftovers;
    std::call_once(leftovers, [] { RewriteHandshake::removeLeftoversOfEarlierRuns(); });
    // One still running is idle and started under another Perl environment.
    std::vector<std::unique_ptr<PersistentProcess>> old;
    old.push_back(replaceProcess(writer, nullptr));
    endIdle(std::move(old));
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
    writer.environment = environment;
    replaceProcess(writer, std::move(process));
    return true;
}

bool ScriptServer::start()
{
    // Only idle writers are looked at; each is taken for the moment it is started, as a request would.
    std::vector<Writer *> idle;
    {
        std::lock_guard lock(m_mutex);
        for (const auto &writer : m_writers) {
            if (!writer->busy) {
                writer->busy = true;
                idle.push_back(writer.get());
            }
        }
    }
    bool any = false;
    for (Writer *writer : idle) {
        QString error;
        any = ensureRunning(*writer, &error) || any;
    }
    {
        std::lock_guard lock(m_mutex);
        for (Writer *writer : idle)
            writer->busy = false;
        for (const auto &writer : m_writers)
            any = any || writer->processId > 0;
    }
    m_released.notify_all();
    return any;
}

std::int64_t ScriptServer::processId()
{
    const std::vector<std::int64_t> ids = processIds();
    return ids.empty() ? 0 : ids.front();
}

std::vector<std::int64_t> ScriptServer::processIds()
{
    std::lock_guard lock(m_mutex);
    std::vector<std::int64_t> ids;
    for (const auto &writer : m_writers)
        if (writer->processId > 0 && (::kill(pid_t(writer->processId), 0) == 0))
            ids.push_back(writer->processId);
    return ids;
}

void ScriptServer::stop()
{
    std::vector<std::unique_ptr<PersistentProcess>> ended;
    {
        std::unique_lock lock(m_mutex);
        m_released.wait(lock, [this] {
            return std::none_of(m_writers.begin(), m_writers.end(), [](const auto &writer) { return writer->busy; });
        });
        for (const auto &writer : m_writers) {
            ended.push_back(std::move(writer->process));
            writer->processId = 0;
        }
    }
    endIdle(std::move(ended));
}

ScriptResult ScriptServer::run(const QString &name, const QList<QByteArray> &arguments,
                               const ScriptRunOptions &options)
{
    Writer *writer = nullptr;
    {
        std::unique_lock lock(m_mutex);
        m_released.wait(lock, [&] {
            if (!options.rewrittenFile.isEmpty() && m_filesAtWork.count(options.rewrittenFile))
                return false;
            // A writer already loaded is preferred to one that is yet to start.
            for (const auto &candidate : m_writers) {
                if (!candidate->busy && (!writer || (!writer->processId && candidate->processId)))
                    writer = candidate.get();
            }
            return writer != nullptr;
        });
        writer->busy = true;
        if (!options.rewrittenFile.isEmpty())
            m_filesAtWork.insert(options.rewrittenFile);
    }
    const ScriptResult result = serve(*writer, name, arguments, options);
    {
        std::lock_guard lock(m_mutex);
        writer->busy = false;
        if (!options.rewrittenFile.isEmpty())
            m_filesAtWork.erase(options.rewrittenFile);
    }
    m_released.notify_all();
    return result;
}

ScriptResult ScriptServer::serve(Writer &writer, const QString &name, const QList<QByteArray> &arguments,
                                 const ScriptRunOptions &options)
{
    ScriptResult result;
    if (!ensureRunning(writer, &result.errorString))
        return result;
    PersistentProcess *process = writer.process.get();
    result.started = true;
    if (!options.rewrittenFile.isEmpty())
        RewriteHandshake::removeLeftoversBeside(options.rewrittenFile);

    const Now now = options.clock ? options.clock : Now([] { return Clock::now(); });
    Clock::time_point deadline = now() + options.timeLimit;
    const std::function<bool()> inTime = [&] { return remainingMs(deadline, now) > 0; };
    const std::function<bool()> *gate = CommitGate::current();
    RewriteHandshake rewrite(options.rewrittenFile, [&](const QByteArray &temporaryFile) {
        // The new file is finished first: only the commit itself waits at the gate.
        if (!options.beforeReplacing || !options.beforeReplacing(temporaryFile))
            return false;
        if (!gate)
            return true;
        // The writer idles while the commit is held back; its time limit is for its own work.
        const Clock::time_point held = now();
        const bool open = (*gate)();
        deadline += now() - held;
        return open;
    });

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
                    process->write(*answer, std::max(1, remainingMs(deadline, now)));
            } else if (options.mergeStandardOutput) {
                result.output.append(line).append('\n');
            }
        }
    };

    QByteArray buffer;
    PersistentProcess::ReadResult read = PersistentProcess::ReadResult::failed;
    const QByteArray request = requestBytes(name, arguments);
    bool sent = process->write(request, std::max(1, remainingMs(deadline, now)));
    if (!sent) {
        // The writer ended after it was last seen running and never had the request: a fresh one gets it.
        replaceProcess(writer, nullptr);
        sent = ensureRunning(writer, &result.errorString)
               && writer.process->write(request, std::max(1, remainingMs(deadline, now)));
        process = writer.process.get();
        if (!process) {
            result.started = false;
            return result;
        }
    }
    if (sent) {
        // In short slices, so that a clock moved on by a test is noticed.
        do {
            read = process->readUntil(buffer, isComplete, std::min(remainingMs(deadline, now), maxReadSliceMs));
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
    process->terminate(childTerminateGraceMs);
    replaceProcess(writer, nullptr);
    // The writer is reaped: the name it gave is no one's any more, and a file left under it is its own.
    if (!rewrite.temporaryFile().isEmpty())
        ::unlink(rewrite.temporaryFile().constData());
    return result;
}

} // namespace varnelle
