#pragma once

#include <string>
#include <string_view>
#include <vector>

struct sockaddr_un;

namespace varnelle::handover::wire {

// The bytes of the messages between the droplet program, a second launch and a running main program, and
// how they travel: without Qt, so that the droplet program links none. handover:: (HandOverMessage.h) is
// the main program's side of the same, in Qt types. Paths are native bytes.

inline constexpr std::string_view openFilesMagic = "VARNELLE-OPEN/1\n";
inline constexpr std::string_view dropletRunMagic = "VARNELLE-DROPLET/1\n";
// The main program's argument for a start whose standard input holds a droplet run.
inline constexpr char standardInputArgument[] = "--droplet-run-from-stdin";
// The receiver's answer to a message it took.
inline constexpr char confirmation[] = "OK\n";

// A message: its header, the number of paths, then each path's length and bytes (big-endian 32 bits).
std::string encode(std::string_view magic, const std::vector<std::string> &paths);

// The folder of the sockets and hand-over files: $XDG_RUNTIME_DIR when only this user can enter it, else
// /tmp/varnelle-<uid>, made and checked (ours, 0700, no link). Empty, with the reason in *problem, when
// there is none.
std::string privateSocketFolder(std::string *problem);
// The socket of the main program whose settings live in `settingsFile`; empty when there is no private
// folder (the reason in *problem).
std::string serverNameForSettingsFile(std::string_view settingsFile, std::string *problem);
// The Unix socket address of `serverName`; false when the name does not fit one.
bool socketAddress(std::string_view serverName, sockaddr_un *address);
// Whether the process at the other end of a connected local socket runs as this user.
bool peerIsSameUser(int socketDescriptor);
// Sends a message to the program listening under `serverName`; true when it confirmed it. Nothing is sent
// to a listener of another user: false, with the reason in *problem (left empty when simply no program
// listens).
bool send(const std::string &serverName, std::string_view message, int timeoutMs, std::string *problem);
// Writes a message to a new file of this user's alone in the private folder; its path, or empty with the
// reason in *problem (and, when there is no private folder, that folder's problem in *folderProblem).
std::string writeHandOverFile(std::string_view message, std::string *problem, std::string *folderProblem);

} // namespace varnelle::handover::wire
