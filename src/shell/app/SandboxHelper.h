#pragma once

#include "platform/files/PathChecks.h"
#include "platform/volumes/MountTable.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace varnelle {

// How the running program was installed, as far as a launch from a read-only volume is concerned.
struct LaunchLocation {
    enum class Kind {
        writableVolume,   // nothing to do
        notRelocatable,   // on a read-only volume, but not a copy that can be moved (see `reason`)
        readOnlyVolume,   // a self-contained copy (<prefix>/bin/<program> and <prefix>/share/varnelle)
    };
    Kind kind = Kind::writableVolume;
    QString prefix; // readOnlyVolume: the copy's prefix folder
    QString reason; // notRelocatable: why it is left where it is (for the log)
};

// Where the program keeps its data, and what it does when started from a read-only volume: a copy kept
// on a read-only mount (a disk image, an AppImage, a write-protected stick) offers to copy itself into
// the user's own prefix (~/.local) and start from there, or to start a copy already there. A program
// installed by the system (a package under /usr), on the read-only root, or run from its build tree is
// never moved: it does not own its folder, or it is not a whole copy. Main thread.
class SandboxHelper {
public:
    static bool isSandboxOn() { return false; }
    // "$XDG_DATA_HOME/Varnelle 7" (normally ~/.local/share/Varnelle 7).
    static QString getApplicationSupportFolderPath();
    // The same, made (with missing parents) when it does not exist; a failure is ignored.
    static QString getOrCreateApplicationSupportFolderPath();

    // Whether the real user may reach the item at the path in the ways `accessKind` names (accessKind::read,
    // write, execute, combined with "|", or accessKind::exists), as the POSIX access test answers it
    // (platform/files/PathChecks.h).
    static bool isPathAccessible(const QString &path, int accessKind);

    // What the launch check needs; tests give a folder of their own and a mount table.
    struct Setup {
        QString programPath;             // this program
        std::vector<MountEntry> mounts;  // the mount table
        QString userPrefix;              // where a copy goes: ~/.local
        // Starts the program at the path, detached; true when it started.
        std::function<bool(const QString &programPath)> start;
        // Ends this instance after the copy it chose has started.
        std::function<void()> terminate;
    };
    static Setup standardSetup();

    // Decides from the program's path and the mount table.
    static LaunchLocation launchLocation(const QString &programPath, const std::vector<MountEntry> &mounts);
    // The check made early at start-up: at most one alert, a copy, and a start of the other copy.
    static void dealWithLaunchFromDiskImage(const Setup &setup = standardSetup());
    // The same check with its texts as written in English, never translated.
    static void dealWithLaunchFromDiskImageUntranslated(const Setup &setup);

    // Copies the program and its resources from one prefix to another, replacing what is there only once
    // the whole copy is made. False (with the target as it was) when anything fails.
    static bool copyInstallation(const QString &fromPrefix, const QString &toPrefix, const QString &programName);

private:
    // The launch check, its texts given by `tr`.
    static void dealWithLaunch(const Setup &setup, QString (*tr)(const char *));
};

} // namespace varnelle
