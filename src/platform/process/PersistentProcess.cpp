/*
 * Runs a child with a socket as its input and a pipe as its output. Our ends are non-blocking, so
 * write and readUntil try first and poll only for the time left. The process id and the two
 * descriptors are the shared state: start sets them, and ending the child or finding it gone
 * resets them. A successful start has to come before any exchange.
 */
#include "platform/process/PersistentProcess.h"

#include "platform/FilePath.h"
#include "platform/Log.h"
#include "platform/process/ChildLaunch.h"
#include "platform/process/Deadline.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace varnelle {

namespace {

using Clock = SteadyClock;


// The -1 makes a second close harmless and is what write and readUntil test for a closed end.
void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

PersistentProcess::PersistentProcess(QString program, QStringList arguments, QString workingDirectory)
    : m_program(std::move(program)), m_arguments(std::move(arguments)), m_workingDirectory(std::move(workingDirectory))
{
}

PersistentProcess::~PersistentProcess()
{
    terminate(200);
}

bool PersistentProcess::start()
{
    // Besides ending an old child, this closes its descriptors, which would leak when the members
    // are overwritten below.
    terminate();
    m_errorString.clear();

    // The -1 values let the error path close just what was made, for example the socket pair when
    // only the pipe failed.
    int inputPair[2] = {-1, -1};
    int outputPipe[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, inputPair) != 0
        || ::pipe2(outputPipe, O_CLOEXEC) != 0) {
        m_errorString = QStringLiteral("cannot create pipes: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        for (int fd : {inputPair[0], inputPair[1], outputPipe[0], outputPipe[1]})
            if (fd >= 0)
                ::close(fd);
        return false;
    }
    // The child only reads its input; we only write it.
    ::shutdown(inputPair[0], SHUT_RD);

    ChildLaunch launch;
    launch.program = nativePath(m_program);
    launch.arguments.reserve(m_arguments.size() + 1);
    launch.arguments << launch.program;
    // An argument may be a path: it keeps its exact bytes (any other text is plain UTF-8).
    for (const QString &argument : m_arguments)
        launch.arguments << nativePath(argument);
    launch.workingDirectory = nativePath(m_workingDirectory);
    launch.standardInput = inputPair[1];
    launch.standardOutput = outputPipe[1];

    int error = 0;
    // Returns once the exec has succeeded or failed. Our copies of the child's ends are closed
    // right after: with the pipe's write end still open here, readUntil would never see the end of
    // the output.
    const pid_t pid = launchChildEndingWithUs(launch, &error);
    ::close(inputPair[1]);
    ::close(outputPipe[1]);
    if (pid == 0) {
        m_errorString = QStringLiteral("cannot start %1: %2").arg(m_program, QString::fromLocal8Bit(std::strerror(error)));
        ::close(inputPair[0]);
        ::close(outputPipe[0]);
        return false;
    }
    m_pid = pid;
    m_input = inputPair[0];
    m_output = outputPipe[0];
    ::fcntl(m_input, F_SETFL, ::fcntl(m_input, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_output, F_SETFL, ::fcntl(m_output, F_GETFL) | O_NONBLOCK);
    return true;
}

bool PersistentProcess::isRunning()
{
    if (m_pid <= 0)
        return false;
    int status = 0;
    // Only 0 means still running. The id is dropped after any other result, since the kernel may
    // give a reaped number to another process.
    const pid_t result = ::waitpid(pid_t(m_pid), &status, WNOHANG);
    if (result == 0)
        return true;
    // Exited (reaped now) or not ours any more.
    m_pid = 0;
    // Output still unread in the pipe is lost here, so a last reply has to be read before asking
    // whether the child runs.
    closeDescriptors();
    return false;
}

bool PersistentProcess::write(const QByteArray &bytes, int timeoutMs)
{
    if (m_input < 0)
        return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    qsizetype written = 0;
    while (written < bytes.size()) {
        // The socket may take only part: of 100 bytes it accepts 60, and the next round sends from
        // index 60. MSG_NOSIGNAL turns a SIGPIPE into an error result.
        const ssize_t count = ::send(m_input, bytes.constData() + written, size_t(bytes.size() - written), MSG_NOSIGNAL);
        if (count > 0) {
            written += count;
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd waitFor{m_input, POLLOUT, 0};
            // The limit is checked only when the socket is full, so even a timeoutMs of 0 sends
            // what fits. After a false answer the child may already hold part of the request.
            const int left = remainingMs(deadline);
            if (left == 0)
                return false;
            const int ready = ::poll(&waitFor, 1, left);
            if (ready < 0 && errno != EINTR)
                return false;
            continue;
        }
        return false; // EPIPE, ECONNRESET, ...: the child is gone
    }
    return true;
}

PersistentProcess::ReadResult PersistentProcess::readUntil(QByteArray &buffer,
                                                           const std::function<bool(const QByteArray &, qsizetype)> &isComplete,
                                                           int timeoutMs)
{
    if (m_output < 0)
        return ReadResult::failed;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    char chunk[65536];
    for (;;) {
        const ssize_t count = ::read(m_output, chunk, sizeof chunk);
        if (count > 0) {
            // With 10 bytes in the buffer and 5 arriving, firstNew is 10. An end mark split
            // between two chunks starts before that index, so isComplete gets the whole buffer.
            // Bytes beyond the reply stay in it for the caller.
            const qsizetype firstNew = buffer.size();
            buffer.append(chunk, count);
            if (isComplete(buffer, firstNew))
                return ReadResult::complete;
            continue;
        }
        if (count == 0)
            return ReadResult::endOfOutput;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return ReadResult::failed;
        // Reached only when the pipe is empty: bytes already waiting are taken whatever time is
        // left.
        const int left = remainingMs(deadline);
        if (left == 0)
            return ReadResult::timedOut;
        pollfd waitFor{m_output, POLLIN, 0};
        const int ready = ::poll(&waitFor, 1, left);
        if (ready < 0 && errno != EINTR)
            return ReadResult::failed;
    }
}

void PersistentProcess::terminate(int graceMs)
{
    // Closing its input first lets a well-behaved child finish by itself.
    closeDescriptors();
    if (m_pid <= 0)
        return;
    ::kill(pid_t(m_pid), SIGTERM);
    if (!reapWithin(graceMs))
        killAndReap();
}

void PersistentProcess::closeInput()
{
    closeFd(m_input);
}

// Unlike terminate, this sends no SIGTERM and keeps the output open during the wait. Nobody reads
// that output meanwhile.
void PersistentProcess::finish(int graceMs)
{
    closeInput();
    // Its output stays open until it has ended: a child that writes to a closed pipe gets a signal.
    if (m_pid > 0 && !reapWithin(graceMs))
        killAndReap();
    closeDescriptors();
}

// Needs a positive m_pid, because waitpid gives 0 and negative numbers other meanings. It looks at
// least once, even with a graceMs of 0, then every 2 ms. An error from waitpid also counts as
// ended, as there is nothing left to wait for.
bool PersistentProcess::reapWithin(int graceMs)
{
    const pid_t pid = pid_t(m_pid);
    const auto deadline = Clock::now() + std::chrono::milliseconds(graceMs);
    int status = 0;
    pid_t result = ::waitpid(pid, &status, WNOHANG);
    while (result == 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        result = ::waitpid(pid, &status, WNOHANG);
    }
    if (result == 0)
        return false;
    m_pid = 0;
    return true;
}

void PersistentProcess::killAndReap()
{
    const pid_t pid = pid_t(m_pid);
    int status = 0;
    ::kill(pid, SIGKILL);
    // This wait has no time limit, as SIGKILL cannot be caught or ignored; it is only repeated
    // when a signal interrupts it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = 0;
}

void PersistentProcess::closeDescriptors()
{
    closeFd(m_input);
    closeFd(m_output);
}

} // namespace varnelle
