#pragma once

#include <QByteArray>
#include <QList>

#include <sys/types.h>

namespace varnelle {

// How to start a child process: an argument vector (never a shell) with the inherited environment, changed
// only where `environment` says so.
struct ChildLaunch {
    // A path, or a name without a slash that is looked up in PATH.
    QByteArray program;
    // The whole argument vector, argv[0] first.
    QList<QByteArray> arguments;
    // Empty: ours.
    QByteArray workingDirectory;
    // Changes to the inherited environment: "NAME=value" sets NAME, a bare "NAME" removes it.
    QList<QByteArray> environment;
    // The descriptors the child gets as its standard input, output and error; -1 keeps ours.
    int standardInput = -1;
    int standardOutput = -1;
    int standardError = -1;
};

// Starts a child that the kernel sends SIGTERM as soon as this program ends, however it ends (a crash
// or SIGKILL included), so no child outlives us. The child starts with default handling of SIGTERM,
// SIGINT, SIGHUP and SIGPIPE and no signal blocked. The child is made on a thread that lives as long
// as the program, because the kernel sends that signal when the thread that made the child ends.
// Answers the child's process id, or 0 with the errno value in *error when it could not be started
// (the program cannot be found or run, the working directory cannot be entered, ...).
pid_t launchChildEndingWithUs(const ChildLaunch &launch, int *error);

} // namespace varnelle
