#include "platform/process/ScriptRunner.h"

#include "platform/Errors.h"
#include "platform/FilePath.h"
#include "platform/Log.h"
#include "platform/files/DirectoryWalker.h"
#include "platform/process/ChildLaunch.h"
#include "platform/process/Deadline.h"
#include "platform/process/RewriteHandshake.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace varnelle {

namespace {

using Clock = SteadyClock;

constexpr int maxPollSliceMs = 100;


using Now = SteadyNow;


enum class Wait { ended, stillRunning, lost };

// How the child ended, learnt without reaping it: until it is reaped its process id cannot be given to
// another process, so the temporary file named after it is still the child's own.
struct Ending {
    bool exited = false;
    int code = -1; // exit status, or the signal that ended it
};

// Waits for the child to end until the deadline. `lost`: someone else reaped it (a program that ignores
// SIGCHLD), so how it ended is unknown.
Wait waitBefore(pid_t pid, Clock::time_point deadline, const Now &now, Ending *ending)
{
    for (;;) {
        siginfo_t info {};
        const int done = ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (done == 0 && info.si_pid == pid) {
            ending->exited = info.si_code == CLD_EXITED;
            ending->code = info.si_status;
            return Wait::ended;
        }
        if (done < 0 && errno != EINTR)
            return Wait::lost;
        const int left = remainingMs(deadline, now);
        if (left == 0)
            return Wait::stillRunning;
        ::poll(nullptr, 0, left < 5 ? left : 5);
    }
}

} // namespace

std::chrono::milliseconds ScriptRunner::timeLimitForFileSize(std::int64_t bytes)
{
    const std::int64_t perSecond = 4LL * 1024 * 1024;
    const std::int64_t extraSeconds = bytes > 0 ? bytes / perSecond : 0;
    return std::chrono::minutes(2) + std::chrono::seconds(extraSeconds);
}

QString ScriptRunner::perlProgram()
{
    static const QString program = [] {
        const QString found = QStandardPaths::findExecutable(QStringLiteral("perl"));
        return found.isEmpty() ? QStringLiteral("/usr/bin/perl") : found;
    }();
    return program;
}

QByteArray ScriptRunner::temporaryFileFor(const QByteArray &file, std::int64_t processId)
{
    return RewriteHandshake::folderOf(file) + "/.varnelle-" + QByteArray::number(processId) + ".tmp";
}

ScriptResult ScriptRunner::run(const QString &scriptPath, const QList<QByteArray> &arguments,
                               const ScriptRunOptions &options)
{
    ScriptResult result;
    const QByteArray script = nativePath(scriptPath);
    struct stat scriptStatus {};
    if (script.isEmpty() || ::stat(script.constData(), &scriptStatus) != 0 || !S_ISREG(scriptStatus.st_mode)) {
        result.errorString = QStringLiteral("script not found: %1").arg(scriptPath);
        return result;
    }

    if (!options.rewrittenFile.isEmpty())
        RewriteHandshake::removeLeftoversBeside(options.rewrittenFile);

    const QString interpreterPath = options.interpreter.isEmpty() ? perlProgram() : options.interpreter;
    const QByteArray interpreter = nativePath(interpreterPath);
    ChildLaunch launch;
    launch.program = interpreter;
    launch.workingDirectory = nativePath(options.workingDirectory);
    if (launch.workingDirectory.isEmpty()) {
        const qsizetype slash = script.lastIndexOf('/');
        launch.workingDirectory = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : script.left(slash);
    }
    launch.arguments.reserve(arguments.size() + 2);
    launch.arguments << interpreter << script << arguments;

    // With a handshake the script's standard output carries its "ready", and its standard input our
    // answer: a socket, so that answering a script that is gone cannot raise SIGPIPE here.
    const bool handshake = bool(options.beforeReplacing) && !options.rewrittenFile.isEmpty();
    int nullDevice = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    int outputPipe[2] = {-1, -1};
    int replyPipe[2] = {-1, -1};
    int answerSocket[2] = {-1, -1};
    const auto closeOne = [](int &fd) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    };
    if (nullDevice < 0 || ::pipe2(outputPipe, O_CLOEXEC) != 0
        || (handshake
            && (::pipe2(replyPipe, O_CLOEXEC) != 0
                || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, answerSocket) != 0))) {
        result.errorString = QStringLiteral("cannot create pipes: %1").arg(errnoText(errno));
        for (int *fd : {&nullDevice, &outputPipe[0], &outputPipe[1], &replyPipe[0], &replyPipe[1],
                        &answerSocket[0], &answerSocket[1]})
            closeOne(*fd);
        return result;
    }
    launch.standardInput = handshake ? answerSocket[1] : nullDevice;
    launch.standardOutput = handshake ? replyPipe[1] : options.mergeStandardOutput ? outputPipe[1] : nullDevice;
    launch.standardError = outputPipe[1];
    // Always said, so that a value inherited from our own environment cannot make a script wait.
    const QByteArray variable(RewriteHandshake::environmentVariable);
    launch.environment << (handshake ? variable + "=1" : variable);

    // The script ends with this program, however it ends.
    int error = 0;
    const pid_t pid = launchChildEndingWithUs(launch, &error);
    for (int *fd : {&nullDevice, &outputPipe[1], &replyPipe[1], &answerSocket[1]})
        closeOne(*fd);
    if (pid == 0) {
        result.errorString = QStringLiteral("could not start %1 for %2: %3")
                                 .arg(interpreterPath, QFileInfo(scriptPath).fileName(), errnoText(error));
        closeOne(outputPipe[0]);
        closeOne(replyPipe[0]);
        closeOne(answerSocket[0]);
        return result;
    }
    result.started = true;

    const Now now = options.clock ? options.clock : Now([] { return Clock::now(); });
    const Clock::time_point deadline = now() + options.timeLimit;

    // What the script says on its standard output with a handshake: the protocol's lines (answered while
    // `mayAnswer`), anything else is output.
    RewriteHandshake rewrite(options.rewrittenFile, options.beforeReplacing);
    QByteArray replyLine;
    const std::function<bool()> inTime = [&] { return remainingMs(deadline, now) > 0; };
    const auto hear = [&](const char *data, ssize_t size, bool mayAnswer) {
        replyLine.append(data, size);
        for (qsizetype end = replyLine.indexOf('\n'); end >= 0; end = replyLine.indexOf('\n')) {
            const QByteArray line = replyLine.left(end);
            replyLine.remove(0, end + 1);
            std::optional<QByteArray> answer;
            if (rewrite.hear(line, mayAnswer ? inTime : std::function<bool()>(), &answer)) {
                // A script that is gone needs no answer; the send fails quietly then.
                while (answer && ::send(answerSocket[0], answer->constData(), size_t(answer->size()), MSG_NOSIGNAL) < 0
                       && errno == EINTR) {
                }
            } else if (options.mergeStandardOutput) {
                result.output.append(line).append('\n');
            }
        }
    };

    // Drain the output until the script closes it (normally: it exited) or the time is up.
    char buffer[16384];
    bool outputOpen = true;
    bool replyOpen = replyPipe[0] >= 0;
    while (outputOpen || replyOpen) {
        const int left = remainingMs(deadline, now);
        if (left == 0)
            break;
        struct pollfd descriptors[2] {};
        nfds_t count = 0;
        if (outputOpen)
            descriptors[count++] = {outputPipe[0], POLLIN, 0};
        if (replyOpen)
            descriptors[count++] = {replyPipe[0], POLLIN, 0};
        // In short slices, so that a clock moved on by a test is noticed.
        const int ready = ::poll(descriptors, count, std::min(left, maxPollSliceMs));
        if (ready == 0 || (ready < 0 && errno == EINTR))
            continue;
        if (ready < 0)
            break;
        for (nfds_t i = 0; i < count; ++i) {
            if (descriptors[i].revents == 0)
                continue;
            const bool isOutput = descriptors[i].fd == outputPipe[0];
            const ssize_t got = ::read(descriptors[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                if (isOutput)
                    result.output.append(buffer, got);
                else
                    hear(buffer, got, true);
            } else if (got == 0 || errno != EINTR) {
                (isOutput ? outputOpen : replyOpen) = false;
            }
        }
    }
    // A script still waiting for an answer reads the end of its input, and removes its new file.
    closeOne(answerSocket[0]);

    Ending ending;
    Wait wait = waitBefore(pid, deadline, now, &ending);
    if (wait == Wait::stillRunning) {
        result.timedOut = true;
        result.errorString = QStringLiteral("%1 did not finish within %2 s and was ended")
                                 .arg(QFileInfo(scriptPath).fileName())
                                 .arg(double(options.timeLimit.count()) / 1000.0);
        ::kill(pid, SIGTERM);
        wait = waitBefore(pid, now() + std::chrono::milliseconds(childTerminateGraceMs), now, &ending);
        if (wait == Wait::stillRunning) {
            ::kill(pid, SIGKILL);
            wait = waitBefore(pid, Clock::time_point::max(), now, &ending);
        }
    }

    // Whatever is still buffered (a timed-out script's last words), without waiting for more.
    for (const bool isOutput : {true, false}) {
        int &fd = isOutput ? outputPipe[0] : replyPipe[0];
        if (fd < 0)
            continue;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0) {
                if (isOutput)
                    result.output.append(buffer, got);
                else
                    hear(buffer, got, false);
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            break;
        }
        closeOne(fd);
    }
    if (options.mergeStandardOutput)
        result.output.append(replyLine);

    if (wait == Wait::lost) {
        if (result.errorString.isEmpty())
            result.errorString = QStringLiteral("%1 ended, but how is unknown").arg(QFileInfo(scriptPath).fileName());
    } else if (ending.exited) {
        result.exitStatus = ending.code;
    } else {
        result.signalled = true;
        if (result.errorString.isEmpty())
            result.errorString =
                QStringLiteral("%1 was ended by signal %2").arg(QFileInfo(scriptPath).fileName()).arg(ending.code);
    }

    // A script that was ended from outside could not remove its temporary file. The child is not reaped
    // yet, so the name is still its own. A script asked for the handshake names it; one that was not (or
    // was ended before it could) says nothing, and its file is named after its process id.
    if ((result.timedOut || result.signalled || wait == Wait::lost) && !options.rewrittenFile.isEmpty()) {
        const QByteArray named = rewrite.temporaryFile();
        ::unlink((named.isEmpty() ? temporaryFileFor(options.rewrittenFile, pid) : named).constData());
    }
    if (wait != Wait::lost) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    return result;
}

} // namespace varnelle
