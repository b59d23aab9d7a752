#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varnelle::plain {

// Local sockets between programs of one user: the main program's instance hand-over (its server end,
// driven by the Qt event loop there) and the droplet program's hand-over (a client, without Qt). The
// folder they live in, who may be at the other end, how long each step may take and how a message is
// framed are decided here, once for both. Paths are native bytes.

// The folder of the sockets and hand-over files: $XDG_RUNTIME_DIR when only this user can enter it, else
// "varnelle-runtime" in the user's cache folder ($XDG_CACHE_HOME, else ~/.cache), made and checked (ours,
// 0700, no link): a place under the user's own home, so that no other user can take its name first. Empty,
// with the reason in *problem, when there is none.
std::string privateSocketFolder(std::string *problem);

// Whether the process at the other end of a connected local socket runs as this user.
bool peerIsSameUser(int socketDescriptor);

// A message: its header, the number of items, then each item's length and bytes (big-endian 32 bits).
std::string frameMessage(std::string_view magic, const std::vector<std::string> &items);
// The 32-bit big-endian number at `bytes`.
std::uint32_t readFrameLength(const char *bytes);

// The client's end: connects to the listener at `path`, sends `message` whole and reads the answer until
// the listener closes its end (at most `maximumAnswer` bytes). Each step (connecting, sending, every read)
// waits at most `timeoutMs`. Nothing is sent to a listener of another user.
struct LocalExchange {
    enum class Outcome { noListener, otherUser, failed, answered } outcome = Outcome::noListener;
    std::string answer;
    std::string problem; // Outcome::failed before anything was sent: why
};
LocalExchange exchangeOverLocalSocket(const std::string &path, std::string_view message, int timeoutMs,
                                      std::size_t maximumAnswer);

// A socket's path may be longer than a local socket's address holds (108 bytes with its end): it is then
// reached through /proc/self/fd and a descriptor of its folder, and where that cannot be, the outcome says
// why (`failed` with its problem, never "no listener" or "taken").

// The server's end, non-blocking throughout, for an event loop that watches the descriptors.
struct LocalListen {
    enum class Outcome { listening, taken, failed } outcome = Outcome::failed;
    int descriptor = -1;
    // The socket file's identity, to tell it later from one that replaced it.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::string problem; // Outcome::failed
};
// Listens at `path` (the file kept to the user): a socket file there that no process answers on is left
// over from a listener that died and is replaced; one that answers leaves the outcome `taken`. The caller
// serialises starts against each other (a lock beside the socket).
LocalListen listenOnLocalSocket(const std::string &path);
// Whether a process listens at `path`. Only a refused connection counts as "no one": a live listener whose
// queue is full (or one busy for a moment) counts as one, and so does a path no address reaches.
bool someoneListensAt(const std::string &path);
// The next waiting connection, non-blocking; -1 when none waits (or, with *problem, when accepting
// failed). A peer of another user is closed at once and counted in *otherUsers.
int acceptLocalPeer(int listener, int *otherUsers, std::string *problem);
// Appends what has arrived to `buffer`, stopping once it holds more than `limit` bytes. `more`: the sender
// may send more later; `doneSending`: it shut down its writing side but still reads (as socat does after
// its input); `ended`: it closed its end or the connection failed.
enum class ReceiveOutcome { more, doneSending, ended };
ReceiveOutcome receiveAvailable(int descriptor, std::string &buffer, std::size_t limit);
// Sends a short answer without waiting: it goes into the empty send buffer, or the peer is gone.
void sendAnswer(int descriptor, std::string_view answer);
void closeDescriptor(int descriptor);
// Removes the socket file at `path` when it is still the one of that identity.
void removeSocketFileIfSame(const std::string &path, std::uint64_t device, std::uint64_t inode);

// A new file of this user's alone (mkostemp: made exclusively, 0600, under a name no one can guess) in
// `folder`, named `prefix` and six characters, holding `bytes`; its path, or empty with the reason.
std::string writePrivateFile(const std::string &folder, const std::string &prefix, std::string_view bytes,
                             std::string *problem);
// The other end of such a file, handed over as an open descriptor (a standard input): its bytes, read from
// the start, when it is a regular file of this user's alone (no one else may read or write it) and no
// larger than `maximumBytes`.
struct PrivateFileRead {
    enum class Outcome { read, unreadable, notPrivate, tooLarge } outcome = Outcome::unreadable;
    std::string bytes; // Outcome::read
    int error = 0;     // Outcome::unreadable: the errno
};
PrivateFileRead readPrivateFile(int descriptor, std::size_t maximumBytes);
// Removes the name of a file writePrivateFile made (a process that holds it open reads on).
void removePrivateFile(const std::string &path);

// An exclusive lock on the file at `path` (made 0600 when missing, never through a link), waited for at
// most `waitMs`; not held when it could not be had. Closing the descriptor lets go; a child that inherits
// it holds it on.
class ExclusiveFileLock {
public:
    ExclusiveFileLock() = default;
    ExclusiveFileLock(const std::string &path, int waitMs);
    ~ExclusiveFileLock();
    ExclusiveFileLock(const ExclusiveFileLock &) = delete;
    ExclusiveFileLock &operator=(const ExclusiveFileLock &) = delete;
    ExclusiveFileLock(ExclusiveFileLock &&other) noexcept : m_descriptor(std::exchange(other.m_descriptor, -1)) {}
    ExclusiveFileLock &operator=(ExclusiveFileLock &&other) noexcept;
    // A lock inherited as `descriptor` from the process that started this one, moved to a descriptor this
    // process's children do not inherit; not held unless it is a regular file of this user's.
    static ExclusiveFileLock adoptInherited(int descriptor);
    bool isHeld() const { return m_descriptor >= 0; }
    int descriptor() const { return m_descriptor; }
    void release();

private:
    int m_descriptor = -1;
};

} // namespace varnelle::plain
