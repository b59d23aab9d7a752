#pragma once

#include "droplet/core/DropletKeys.h"
#include "droplet/core/DropletSettingsFile.h"
#include "droplet/core/HandOverWire.h"
#include "platform/plain/PlistText.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varnelle::droplet {

// The droplet program links no Qt: its start is part of every droplet run. Texts and paths are native
// bytes (std::string); alert texts are the program's English source texts.

// What the droplet program needs of the desktop: its two alerts and starting the main program. The
// program uses an alert program and posix_spawn; tests record instead.
struct DropletEnvironment {
    // A critical alert with the single button "Quit"; returns when the user has closed it.
    std::function<void(const std::string &title, const std::string &message)> showCriticalAlert;
    // Starts the program with the arguments and the file as its standard input, detached from the droplet;
    // false when it could not start. A `launchLock` other than -1 is handed on to it as
    // handover::wire::launchLockDescriptor.
    std::function<bool(const std::string &program, const std::vector<std::string> &arguments,
                       const std::string &standardInputFile, int launchLock)>
        launch;
    // The Varnelle main program installed beside the droplet program: the one program a droplet starts
    // when the main program has recorded no location of its own.
    std::string mainProgram;
    // The main program's settings domain: where its recorded location is read (nothing is written there).
    std::string hostDomain;
    // How long a running main program may take to confirm a hand-over over its socket.
    // A main program still starting answers once its start-up has made what takes the runs.
    int socketTimeoutMs = 15000;
    // How long a droplet waits for another droplet's main program to start listening.
    int launchLockWaitMs = 30000;
};

// The droplet program: collects the files it was given, hands them with the droplet's settings to the main
// program, and ends. A droplet's settings file is outside input (droplets are passed around): it never
// chooses what runs or where the hand-over goes. The program started is the main program's recorded
// location in its own domain, else the main program beside the droplet program; the file's "default
// location" and "location key" are used only when they name that same program, and its hand-over key
// must be the main program's own. Anything else is refused with an alert that says why. A running main
// program gets them over its local socket and runs them at once. Otherwise the main program is started
// for this run alone with the same message as its standard input (handover::writeHandOverFile): the
// user's settings file is neither locked nor rewritten, and two droplets started at once never wait for
// each other's hand-over.
class MainController {
public:
    // The argument the main program is started with: its standard input holds the droplet run.
    static constexpr const char *handOverArgument = handover::wire::standardInputArgument;
    // The main program's file name, beside the droplet program.
    static constexpr const char *mainProgramName = "varnelle";

    MainController(std::string settingsPath, DropletEnvironment environment);

    // Files given to the droplet, in the order received.
    void openFiles(const std::vector<std::string> &filenames);
    const std::vector<std::string> &files() const { return m_files; }

    // The hand-over: at most once per run. Returns the droplet's exit status (0 when the main program
    // has the files, 1 after an alert).
    int openHostAndSendData();

private:
    int fail(const std::string &title, const std::string &message);
    // Hands the run to the main program listening at `serverName`: the droplet's exit status when it took
    // or refused the run, nullopt when none answered (why, when it is worth a log line, in *sendProblem).
    std::optional<int> handToRunningProgram(const std::string &serverName, const std::string &message,
                                            std::string *sendProblem);
    // The refusal alert, with its reason.
    int refuse(const std::string &reason);
    // The program to start, in *location; else the exit status after its alert.
    std::optional<int> checkHostProgram(plist_t dropletSettings, std::string_view dateMarker,
                                        const std::string &hostDomain, const plain::ParsedPlist &hostValues,
                                        std::string *location);

    std::string m_settingsPath;
    DropletEnvironment m_environment;
    std::vector<std::string> m_files;
    bool m_handedOver = false;
};

// The droplet program's main(): `varnelle-droplet --settings PATH [--] [FILE…]`.
int runDropletProgram(int argc, char **argv, const DropletEnvironment &environment);

} // namespace varnelle::droplet
