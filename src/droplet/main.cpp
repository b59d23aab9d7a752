// The droplet program. It links no Qt (nor anything but libplist and the C and C++ libraries): its start
// is part of every droplet run, and a Qt program's start alone costs several times a plain one's.
#include "droplet/core/DropletProgram.h"
#include "platform/plain/LogLine.h"

#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char **environ;

namespace {

// The folder of this program's file, as the kernel names it (links resolved).
std::string programFolder()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    const std::string self(path, std::size_t(length));
    const std::size_t slash = self.find_last_of('/');
    return slash == 0 ? std::string("/") : self.substr(0, slash);
}

// The main program, detached from us in a session of its own (it outlives this program), with the
// hand-over file as its standard input; our output and errors are its own.
bool startDetached(const std::string &program, const std::vector<std::string> &arguments,
                   const std::string &standardInputFile, int launchLock)
{
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    const int input = ::open(standardInputFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (input < 0) {
        varnelle::plain::writeLogLine("The droplet cannot open its hand-over file \"" + standardInputFile
                                      + "\": " + std::strerror(errno));
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    // The lock that makes later droplets wait until the main program listens: its copy is the one that
    // counts once this program has ended.
    if (launchLock >= 0)
        posix_spawn_file_actions_adddup2(&actions, launchLock, varnelle::handover::wire::launchLockDescriptor);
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
    const int error = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input);
    if (error != 0) {
        varnelle::plain::writeLogLine("The droplet cannot start \"" + program + "\": " + std::strerror(error));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Its output may be a pipe that closes before it has finished writing its log lines.
    std::signal(SIGPIPE, SIG_IGN);
    // The user's language for the system's error texts in the log, as a Qt program has them; only the two
    // categories those texts need, since every locale category loaded is files opened on each run.
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_MESSAGES, "");

    const std::string folder = programFolder();
    varnelle::droplet::DropletEnvironment environment;
    const std::string alertProgram = folder + "/varnelle-droplet-alert";
    environment.showCriticalAlert = [alertProgram](const std::string &title, const std::string &message) {
        // This process becomes the alert: nothing of the run is left to finish once it has to be shown.
        std::fflush(stdout);
        std::fflush(stderr);
        char *const alertArguments[] = {const_cast<char *>(alertProgram.c_str()), const_cast<char *>(title.c_str()),
                                        const_cast<char *>(message.c_str()), nullptr};
        ::execv(alertProgram.c_str(), alertArguments);
        varnelle::plain::writeLogLine("The droplet cannot show its alert (" + alertProgram + ": " + std::strerror(errno)
                                      + "): " + title + " - " + message);
    };
    environment.mainProgram = folder + (folder == "/" ? "" : "/") + varnelle::droplet::MainController::mainProgramName;
    environment.launch = startDetached;
    return varnelle::droplet::runDropletProgram(argc, argv, environment);
}
