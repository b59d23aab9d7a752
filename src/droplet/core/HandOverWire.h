#pragma once

#include "platform/plain/LocalSocket.h"

#include <string>
#include <string_view>
#include <vector>

namespace varnelle::handover::wire {

// The bytes of the messages between the droplet program, a second launch and a running main program, and
// how they travel: without Qt, so that the droplet program links none. handover:: (HandOverMessage.h) is
// the main program's side of the same, in Qt types. Paths are native bytes.

inline constexpr std::string_view openFilesMagic = "VARNELLE-OPEN/1\n";
inline constexpr std::string_view dropletRunMagic = "VARNELLE-DROPLET/1\n";
// The main program's argument for a start whose standard input holds a droplet run.
inline constexpr char standardInputArgument[] = "--droplet-run-from-stdin";
// The receiver's answer to a message it took.
inline constexpr std::string_view confirmation = "OK\n";
// The start of its answer to a droplet run it did not take; the reason follows, as UTF-8 text.
inline constexpr std::string_view refusal = "NO\n";
// At most this much of a refusal's reason is read.
inline constexpr std::size_t maximumRefusalSize = 4096;
// A droplet that starts the main program for its run passes it the launch lock (see launchLock) as this
// descriptor, with this argument after standardInputArgument.
inline constexpr int launchLockDescriptor = 3;
inline constexpr char launchLockArgument[] = "--holding-launch-lock";

// A message: its header, the number of paths, then each path's length and bytes (plain::frameMessage).
std::string encode(std::string_view magic, const std::vector<std::string> &paths);

// The socket of the main program whose settings live in `settingsFile`, in plain::privateSocketFolder();
// empty when there is no private folder (the reason in *problem).
std::string serverNameForSettingsFile(std::string_view settingsFile, std::string *problem);
// What became of a message sent.
struct Reply {
    enum class Outcome { noAnswer, confirmed, refused } outcome = Outcome::noAnswer;
    // Why it was refused.
    std::string reason;
};
// Sends a message to the program listening under `serverName` and reads its answer. Nothing is sent to a
// listener of another user, or where the socket cannot be reached at all: no answer, with the reason in
// *problem (left empty when simply no program listens or it did not answer).
Reply send(const std::string &serverName, std::string_view message, int timeoutMs, std::string *problem);

// Droplets that find no main program take turns starting one: the one holding this lock starts it and
// hands the lock on to it, and the main program lets go once it listens (or cannot), so the droplets
// waiting meanwhile find it instead of starting one each. Waited for at most `waitMs`; not held when it
// could not be had (the droplet goes on without it, as it would without a lock).
plain::ExclusiveFileLock launchLock(const std::string &serverName, int waitMs);
// The main program's end: the lock a droplet handed on as launchLockDescriptor (call before anything else
// opens a file).
plain::ExclusiveFileLock adoptInheritedLaunchLock();
// Writes a message to a new file of this user's alone in the private folder; its path, or empty with the
// reason in *problem (and, when there is no private folder, that folder's problem in *folderProblem).
std::string writeHandOverFile(std::string_view message, std::string *problem, std::string *folderProblem);

} // namespace varnelle::handover::wire
