#include "droplet/DropletProgram.h"
#include "platform/FilePath.h"
#include "platform/Log.h"

#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char **environ;

namespace {

// The main program, detached from us in a session of its own (it outlives this program), with the
// hand-over file as its standard input; our output and errors are its own.
bool startDetached(const QString &program, const QStringList &arguments, const QString &standardInputFile)
{
    const QByteArray path = varnelle::nativePath(program);
    std::vector<QByteArray> argumentBytes{path};
    for (const QString &argument : arguments)
        argumentBytes.push_back(varnelle::nativePath(argument));
    std::vector<char *> argv;
    for (QByteArray &bytes : argumentBytes)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);
    const int input = ::open(varnelle::nativePath(standardInputFile).constData(), O_RDONLY | O_CLOEXEC);
    if (input < 0) {
        varnelle::systemLog(QStringLiteral("The droplet cannot open its hand-over file \"%1\": %2")
                                .arg(standardInputFile, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Ignored here (see main()), SIGPIPE is the child's own business again.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input);
    if (error != 0) {
        varnelle::systemLog(QStringLiteral("The droplet cannot start \"%1\": %2")
                                .arg(program, QString::fromLocal8Bit(std::strerror(error))));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Its output may be a pipe that closes before it has finished writing its log lines.
    std::signal(SIGPIPE, SIG_IGN);
    // A run that hands its files over shows nothing, so it starts no widgets, platform plugin or fonts:
    // the droplet's whole time is part of every run it starts.
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varnelle-droplet"));
    varnelle::useSystemLogLinePrefix();

    varnelle::droplet::DropletEnvironment environment;
    const QString alertProgram = QCoreApplication::applicationDirPath() + QStringLiteral("/varnelle-droplet-alert");
    environment.showCriticalAlert = [alertProgram](const QString &title, const QString &message) {
        // This process becomes the alert: nothing of the run is left to finish once it has to be shown.
        std::fflush(stdout);
        std::fflush(stderr);
        const QByteArray program = varnelle::nativePath(alertProgram);
        const QByteArray titleBytes = varnelle::nativePath(title);
        const QByteArray messageBytes = varnelle::nativePath(message);
        char *const alertArguments[] = {const_cast<char *>(program.constData()), const_cast<char *>(titleBytes.constData()),
                                        const_cast<char *>(messageBytes.constData()), nullptr};
        ::execv(program.constData(), alertArguments);
        varnelle::systemLog(QStringLiteral("The droplet cannot show its alert (%1: %2): %3 - %4")
                                .arg(alertProgram, QString::fromLocal8Bit(std::strerror(errno)), title, message));
    };
    environment.mainProgram = QCoreApplication::applicationDirPath() + QLatin1Char('/')
                              + QLatin1String(varnelle::droplet::MainController::mainProgramName);
    environment.launch = startDetached;
    return varnelle::droplet::runDropletProgram(argc, argv, environment);
}
