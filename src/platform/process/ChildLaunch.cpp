#include "platform/process/ChildLaunch.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <csignal>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace varnelle {

namespace {

// The thread every child is made on. It never ends before the program does, so the parent-death
// signal waits for the program's end rather than for whichever thread asked for the child. It keeps
// every signal blocked, so no handler of ours can run in a child before its exec.
class LaunchThread {
public:
    static LaunchThread &instance()
    {
        // Leaked on purpose: the thread runs until the program ends.
        static LaunchThread *const thread = new LaunchThread;
        return *thread;
    }

    void run(const std::function<void()> &job)
    {
        std::lock_guard oneCaller(m_callerMutex);
        std::unique_lock lock(m_mutex);
        m_job = &job;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_job == nullptr; });
    }

private:
    LaunchThread()
    {
        std::thread([this] { loop(); }).detach();
    }

    void loop()
    {
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_job != nullptr; });
            (*m_job)();
            m_job = nullptr;
            m_changed.notify_all();
        }
    }

    std::mutex m_callerMutex;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    const std::function<void()> *m_job = nullptr;
};

bool isExecutableFile(const QByteArray &path)
{
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.constData(), X_OK) == 0;
}

// The program's path: as given when it holds a slash, else the first executable file of that name in
// PATH (empty when there is none).
QByteArray resolveProgram(const QByteArray &program)
{
    if (program.contains('/'))
        return program;
    if (program.isEmpty())
        return {};
    QByteArray path = qgetenv("PATH");
    if (!qEnvironmentVariableIsSet("PATH"))
        path = "/bin:/usr/bin";
    for (const QByteArray &folder : path.split(':')) {
        const QByteArray candidate = (folder.isEmpty() ? QByteArray(".") : folder) + '/' + program;
        if (isExecutableFile(candidate))
            return candidate;
    }
    return {};
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void failInChild(int reportFd)
{
    const int error = errno;
    while (::write(reportFd, &error, sizeof error) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

bool giveDescriptor(int fd, int target)
{
    if (fd < 0)
        return true;
    if (fd != target)
        return ::dup2(fd, target) >= 0;
    // dup2 onto itself would keep close-on-exec.
    const int flags = ::fcntl(fd, F_GETFD);
    return flags >= 0 && ::fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC) >= 0;
}

// The inherited environment with the launch's changes; the strings stay owned by `changes` and by
// the process's own environment.
std::vector<char *> childEnvironment(QList<QByteArray> &changes)
{
    auto nameOf = [](const char *entry) {
        const char *equals = std::strchr(entry, '=');
        return equals ? QByteArray(entry, equals - entry) : QByteArray(entry);
    };
    QList<QByteArray> changed;
    for (const QByteArray &change : std::as_const(changes))
        changed << nameOf(change.constData());
    std::vector<char *> entries;
    for (char **entry = environ; entry && *entry; ++entry) {
        if (!changed.contains(nameOf(*entry)))
            entries.push_back(*entry);
    }
    for (QByteArray &change : changes) {
        if (change.contains('='))
            entries.push_back(change.data());
    }
    entries.push_back(nullptr);
    return entries;
}

pid_t forkAndExec(const QByteArray &path, char *const *argv, char *const *envp, const ChildLaunch &launch,
                  int *error)
{
    int report[2] = {-1, -1};
    if (::pipe2(report, O_CLOEXEC) != 0) {
        *error = errno;
        return 0;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        *error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return 0;
    }
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127); // we ended before the signal was asked for
        // Signals ignored here would stay ignored in the program.
        struct sigaction defaultAction {};
        defaultAction.sa_handler = SIG_DFL;
        for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE})
            ::sigaction(signal, &defaultAction, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (!giveDescriptor(launch.standardInput, STDIN_FILENO) || !giveDescriptor(launch.standardOutput, STDOUT_FILENO)
            || !giveDescriptor(launch.standardError, STDERR_FILENO))
            failInChild(report[1]);
        if (!launch.workingDirectory.isEmpty() && ::chdir(launch.workingDirectory.constData()) != 0)
            failInChild(report[1]);
        ::execve(path.constData(), argv, envp);
        failInChild(report[1]);
    }
    ::close(report[1]);
    // The report closes unread when the exec succeeded; otherwise it holds the child's errno.
    int childError = 0;
    ssize_t got = 0;
    do {
        got = ::read(report[0], &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == ssize_t(sizeof childError)) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        *error = childError;
        return 0;
    }
    return pid;
}

} // namespace

pid_t launchChildEndingWithUs(const ChildLaunch &launch, int *error)
{
    int ignored = 0;
    if (!error)
        error = &ignored;
    *error = 0;
    // Everything the child needs is made before the fork.
    const QByteArray path = resolveProgram(launch.program);
    if (path.isEmpty()) {
        *error = ENOENT;
        return 0;
    }
    QList<QByteArray> arguments = launch.arguments;
    if (arguments.isEmpty())
        arguments << launch.program;
    std::vector<char *> argv;
    argv.reserve(arguments.size() + 1);
    for (QByteArray &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    QList<QByteArray> changes = launch.environment;
    const std::vector<char *> envp = childEnvironment(changes);

    pid_t pid = 0;
    LaunchThread::instance().run([&] { pid = forkAndExec(path, argv.data(), envp.data(), launch, error); });
    return pid;
}

} // namespace varnelle
