#pragma once

#include <QStringList>

#include <memory>
#include <optional>

namespace varnelle {

class AppDelegate;
class ApplicationLauncher;
class InstanceServer;
class MainController;

// The application as main() starts it, without the event loop: the delegate, the main controller with
// its window, and the hand-over socket for later launches. Did-finish-launching arrives from the event
// loop's first turn.
struct RunningApplication {
    RunningApplication();
    ~RunningApplication();
    RunningApplication(const RunningApplication &) = delete;
    RunningApplication &operator=(const RunningApplication &) = delete;

    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<MainController> controller;
    // With its queue of the droplet runs handed over the socket, run one at a time.
    std::unique_ptr<InstanceServer> instanceServer;
    std::unique_ptr<ApplicationLauncher> launcher;
};

// Absolute forms of the file arguments (relative ones against the current folder), as native bytes
// turned into paths without loss.
QStringList fileArgumentsFromCommandLine(int argc, char **argv);
// How a start came about: a plain start (files to open), or a droplet's (see MainController::DropletLaunch).
struct LaunchRequest {
    QStringList files;
    int dropletLaunch = 0; // MainController::DropletLaunch
    QString dropletSettingsPath;
    QString dropletProblem; // why a droplet's run could not be read
};
// Reads the command line: `--droplet-hand-over` (first argument) for a droplet whose hand-over waits in
// the settings, `--droplet-run SETTINGS [--] [FILE…]` for a droplet run started by a running instance,
// `--droplet-run-from-stdin` for a droplet run on standard input (started by the droplet program),
// else the files to open.
LaunchRequest launchRequestFromCommandLine(int argc, char **argv);
// Starts the application with the files of its command line. The application object must exist.
// A plain start listens for later launches once its controller is made, on `claimedServer` when given
// (whose held messages are then taken, after the command line's files). A droplet's start listens only on
// `claimedServer` (see claimForDropletRuns), for droplet runs alone.
std::unique_ptr<RunningApplication> startApplication(const QStringList &files);
std::unique_ptr<RunningApplication> startApplication(const LaunchRequest &request);
std::unique_ptr<RunningApplication> startApplication(const LaunchRequest &request,
                                                     std::unique_ptr<InstanceServer> &&claimedServer);
// A plain start claims the hand-over socket before its slow start-up, so that a launch meanwhile finds
// it. True when another instance holds the socket and took `files` (this launch then ends). Otherwise
// `server` is the claimed socket, holding what arrives until start-up can take it, or null when none
// could be made or the instance there did not answer.
bool handOverOrClaimInstance(const QStringList &files, std::unique_ptr<InstanceServer> &server);
// A droplet's start by the droplet program (which found no main program) claims the socket too, so that
// the droplets dropped meanwhile hand their runs to it instead of each starting a program: it runs them
// one at a time after its own and ends when none is left. Nullopt when it holds the socket now (in
// `server`) or should run its own run alone; else this launch's exit status: another program holds the
// socket and took the run (0), or refused it (1, after an alert).
std::optional<int> claimForDropletRuns(const LaunchRequest &request, std::unique_ptr<InstanceServer> &server);
// How long a launch waits for the instance that holds the socket to confirm its files: one that is
// still starting answers only once its start-up has reached an event loop.
inline constexpr int handOverToStartingInstanceMs = 15000;
// The program's one orderly end, after its event loop: the engine's operations are cancelled and
// waited for, then the info pane's reads and pictures, the coordinator's fetches, the extraction and
// the writer stop, so that no thread of ours is at work while Qt and the statics go away.
void shutDownBackgroundWork();
// SIGTERM, SIGINT and SIGHUP (the session ending, a terminal) end the event loop like Quit, so that the
// settings are saved and the orderly end runs. Needs the application object.
void quitOnTerminationSignals();
// main(): hands the files to a running instance when there is one, else starts and runs the loop.
int runApplication(int &argc, char **argv);

} // namespace varnelle
