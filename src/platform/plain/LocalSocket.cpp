/*
 * Lets processes of the same user hand messages to each other over a Unix socket, with private
 * files and file locks beside it. On the listening side, listenOnLocalSocket binds the socket
 * file, acceptLocalPeer takes peers from its queue and receiveAvailable collects their bytes; on
 * the sending side, frameMessage packs the items and exchangeOverLocalSocket delivers them and
 * reads the answer. Both sides ask the kernel for the peer's user before any data moves.
 * Descriptors handed out are the caller's to close.
 */
#include "platform/plain/LocalSocket.h"

#include "platform/plain/SmallFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace varnelle::plain {

namespace {
// Highest byte first: 258 is appended as 0, 0, 1, 2. The cast to char keeps the low eight bits of
// each shift.
void appendBigEndian32(std::string &data, std::uint32_t value)
{
    data += char(value >> 24);
    data += char(value >> 16);
    data += char(value >> 8);
    data += char(value);
}

// A folder that only this user can enter and that no one else could have put in place: ours, a real
// folder (no link), with no access for group or others.
bool isPrivateFolder(const std::string &path, bool requireExactMode)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
        return false;
    // With the exact mode, 0500 or 01700 fails as well; the looser test lets both through, as
    // neither gives group or others anything.
    return requireExactMode ? (status.st_mode & 07777) == 0700 : (status.st_mode & 077) == 0;
}

// The user's cache folder: $XDG_CACHE_HOME when it is an absolute path, else .cache in the home folder.
std::string cacheFolder()
{
    const char *cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/')
        return cache;
    std::string home;
    if (const char *fromEnvironment = std::getenv("HOME"); fromEnvironment && fromEnvironment[0] == '/') {
        home = fromEnvironment;
    } else {
        std::vector<char> buffer(16384);
        passwd entry {};
        passwd *found = nullptr;
        if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir
            && found->pw_dir[0] == '/')
            home = found->pw_dir;
    }
    return home.empty() ? std::string() : home + "/.cache";
}

// The address that reaches the socket file at `path`. A path longer than an address holds (a private
// folder deep in a home folder) is reached through a descriptor of its folder, as /proc/self/fd/N/name:
// the file is still made in that folder and kept by its protection, as an abstract name would not be.
class SocketAddress {
public:
    explicit SocketAddress(std::string_view path)
    {
        m_address.sun_family = AF_UNIX;
        if (path.empty()) {
            m_problem = "it has no path";
            return;
        }
        // One byte is kept for the closing zero, which the zeroed m_address supplies. Linux has
        // 108 bytes here, so a path of 107 is used as it is and one of 108 takes the detour.
        if (path.size() < sizeof m_address.sun_path) {
            std::memcpy(m_address.sun_path, path.data(), path.size());
            m_valid = true;
            return;
        }
        const std::string tooLong =
            "its path is longer than the " + std::to_string(sizeof m_address.sun_path - 1) + " bytes a local socket's address holds";
        const std::size_t slash = path.rfind('/');
        if (slash == std::string_view::npos) {
            m_problem = tooLong;
            return;
        }
        const std::string folder(path.substr(0, slash == 0 ? 1 : slash));
        // O_PATH gives a handle that only names the folder, so no read permission on it is needed.
        // It must stay open as long as the address is used, since the shorter path runs through
        // its number; the destructor closes it, and copying is barred so that this happens once.
        m_folder = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (m_folder < 0) {
            m_problem = tooLong + ", and its folder cannot be opened to reach it by a shorter one: " + errnoString(errno);
            return;
        }
        // The shorter path goes through /proc: it must be there, and lead to this very folder.
        const std::string alias = "/proc/self/fd/" + std::to_string(m_folder);
        struct stat throughProc {};
        struct stat folderStatus {};
        if (::stat(alias.c_str(), &throughProc) != 0 || ::fstat(m_folder, &folderStatus) != 0
            || throughProc.st_dev != folderStatus.st_dev || throughProc.st_ino != folderStatus.st_ino) {
            m_problem = tooLong + ", and /proc, through which a shorter one reaches it, is not mounted";
            return;
        }
        const std::string shorter = alias + "/" + std::string(path.substr(slash + 1));
        // With descriptor 5 the prefix "/proc/self/fd/5/" takes 16 bytes, which leaves 91 for the
        // name where sun_path has 108.
        if (shorter.size() >= sizeof m_address.sun_path) {
            m_problem = tooLong + ", and its name alone is too long for that";
            return;
        }
        std::memcpy(m_address.sun_path, shorter.data(), shorter.size());
        m_valid = true;
    }
    ~SocketAddress()
    {
        if (m_folder >= 0)
            ::close(m_folder);
    }
    SocketAddress(const SocketAddress &) = delete;
    SocketAddress &operator=(const SocketAddress &) = delete;

    bool isValid() const { return m_valid; }
    // Why there is none.
    const std::string &problem() const { return m_problem; }
    const sockaddr *get() const { return reinterpret_cast<const sockaddr *>(&m_address); }
    static constexpr socklen_t size = sizeof(sockaddr_un);

private:
    sockaddr_un m_address{};
    int m_folder = -1;
    bool m_valid = false;
    std::string m_problem;
};

// Whether a process listens at `address`. Only a refused connection counts as "no one".
bool someoneListensAt(const SocketAddress &address)
{
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // Without a probe the answer stays "someone", so that listenOnLocalSocket does not unlink a
    // file that may be in use.
    if (probe < 0)
        return true;
    int result = ::connect(probe, address.get(), SocketAddress::size);
    while (result != 0 && errno == EINTR)
        result = ::connect(probe, address.get(), SocketAddress::size);
    // A live listener with a full queue gives EAGAIN to this non-blocking socket, and that counts
    // as listening.
    const bool refused = result != 0 && errno == ECONNREFUSED;
    ::close(probe);
    return !refused;
}

bool fileIdentity(const std::string &path, std::uint64_t *device, std::uint64_t *inode)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return false;
    *device = std::uint64_t(status.st_dev);
    *inode = std::uint64_t(status.st_ino);
    return true;
}
} // namespace

std::string privateSocketFolder(std::string *problem)
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && isPrivateFolder(runtime, false))
        return runtime;
    // Without a usable runtime folder: one of our own under the user's home, made private. A fixed name in
    // a folder everyone may write to (/tmp) could be taken first by another user, and then no droplet
    // could hand anything over. One that someone else made (or that is not private) is not used.
    const std::string cache = cacheFolder();
    if (cache.empty()) {
        *problem = "No private folder for local sockets: neither $XDG_RUNTIME_DIR nor a home folder is known";
        return {};
    }
    // The cache folder itself may not exist yet; it is made as the user's own.
    if (::mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) {
        *problem = "No private folder for local sockets: " + cache + " cannot be made: " + errnoString(errno);
        return {};
    }
    const std::string fallback = cache + "/varnelle-runtime";
    if (::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) {
        *problem = "No private folder for local sockets: " + fallback + " cannot be made: " + errnoString(errno);
        return {};
    }
    if (!isPrivateFolder(fallback, true)) {
        *problem = "No private folder for local sockets: " + fallback + " is not a folder of this user's alone";
        return {};
    }
    return fallback;
}

bool peerIsSameUser(int socketDescriptor)
{
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    // The kernel recorded these credentials when the connection was made or the peer began to
    // listen; they are not something the peer writes into the stream. A failed query counts as
    // another user.
    if (::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::geteuid();
}

std::string frameMessage(std::string_view magic, const std::vector<std::string> &items)
{
    // The layout is the magic, the count of items, then each item's length and bytes, with every
    // number in four bytes. A four-byte magic with the items "hi" and "" makes 4 + 4 + 6 + 4 = 18
    // bytes. The count and each length must fit in 32 bits.
    std::size_t size = magic.size() + 4;
    for (const std::string &item : items)
        size += 4 + item.size();
    std::string message;
    message.reserve(size);
    message += magic;
    appendBigEndian32(message, std::uint32_t(items.size()));
    for (const std::string &item : items) {
        appendBigEndian32(message, std::uint32_t(item.size()));
        message += item;
    }
    return message;
}

std::uint32_t readFrameLength(const char *bytes)
{
    // Needs four readable bytes. They are read as unsigned, because a plain char of 0xFF may be
    // negative and would fill the upper bits when widened. The bytes 0, 0, 1, 2 give 258.
    const auto *b = reinterpret_cast<const unsigned char *>(bytes);
    return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | std::uint32_t(b[3]);
}

LocalExchange exchangeOverLocalSocket(const std::string &path, std::string_view message, int timeoutMs,
                                      std::size_t maximumAnswer)
{
    LocalExchange exchange;
    const SocketAddress server(path);
    if (!server.isValid()) {
        exchange.outcome = LocalExchange::Outcome::failed;
        exchange.problem = server.problem();
        return exchange;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        exchange.outcome = LocalExchange::Outcome::failed;
        exchange.problem = errnoString(errno);
        return exchange;
    }
    // 1500 ms becomes 1 s and 500000 µs. The limit holds for each blocking call by itself, not for
    // the whole exchange, and 0 means waiting without end.
    const timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    const auto finish = [fd, &exchange](LocalExchange::Outcome outcome) {
        ::close(fd);
        exchange.outcome = outcome;
        return exchange;
    };
    if (::connect(fd, server.get(), SocketAddress::size) != 0)
        return finish(LocalExchange::Outcome::noListener);
    // Whoever listens there gets what the message names: it must be the user's own program.
    if (!peerIsSameUser(fd))
        return finish(LocalExchange::Outcome::otherUser);
    for (std::size_t sent = 0; sent < message.size();) {
        // MSG_NOSIGNAL turns a peer that has gone away into an EPIPE error; without it SIGPIPE
        // would by default end the process.
        const ssize_t count = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return finish(LocalExchange::Outcome::failed);
        sent += std::size_t(count);
    }
    char buffer[512];
    // The answer ends when the peer closes, the time limit passes, an error comes or the maximum
    // is reached. All of these give `answered`, so the caller has to judge whether the text is
    // complete.
    while (exchange.answer.size() < maximumAnswer) {
        const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        exchange.answer.append(buffer, std::size_t(count));
    }
    return finish(LocalExchange::Outcome::answered);
}

bool someoneListensAt(const std::string &path)
{
    const SocketAddress address(path);
    return !address.isValid() || someoneListensAt(address);
}

LocalListen listenOnLocalSocket(const std::string &path)
{
    LocalListen result;
    const SocketAddress address(path);
    if (!address.isValid()) {
        result.problem = address.problem();
        return result;
    }
    // Non-blocking, so acceptLocalPeer can empty the queue and come back instead of waiting.
    // Connections are refused until listen() is called, so nobody gets in before chmod has set the
    // file's mode.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0) {
        result.problem = errnoString(errno);
        return result;
    }
    const auto bindTo = [&] { return ::bind(listener, address.get(), SocketAddress::size) == 0; };
    bool bound = bindTo();
    if (!bound && errno == EADDRINUSE) {
        // A socket file is there: either another program listens, or one ended without removing it.
        if (someoneListensAt(address)) {
            ::close(listener);
            result.outcome = LocalListen::Outcome::taken;
            return result;
        }
        ::unlink(path.c_str());
        bound = bindTo();
    }
    // The folder is this user's alone already; the file itself is kept to the user as well.
    if (!bound || ::chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0 || ::listen(listener, SOMAXCONN) != 0
        || !fileIdentity(path, &result.device, &result.inode)) {
        // errno is read before unlink and close can change it, and the file is removed only when
        // this call made it.
        result.problem = errnoString(errno);
        if (bound)
            ::unlink(path.c_str());
        ::close(listener);
        return result;
    }
    result.outcome = LocalListen::Outcome::listening;
    result.descriptor = listener;
    return result;
}

// Takes the next peer of this user from the queue, closing others on the way and adding them to
// *otherUsers, which is not reset here. On -1 an untouched *problem means the queue is empty, so
// the caller has to clear it beforehand.
int acceptLocalPeer(int listener, int *otherUsers, std::string *problem)
{
    for (;;) {
        const int descriptor = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                *problem = errnoString(errno);
            return -1;
        }
        // Only a process of the same user may hand anything over.
        if (peerIsSameUser(descriptor))
            return descriptor;
        ++*otherUsers;
        ::close(descriptor);
    }
}

// Appends what has arrived to `buffer` and says whether to wait, to answer or to give up: more,
// doneSending, ended. The descriptor must be non-blocking, as EAGAIN is what ends the loop while
// the sender is connected but silent.
ReceiveOutcome receiveAvailable(int descriptor, std::string &buffer, std::size_t limit)
{
    char chunk[65536];
    for (;;) {
        const ssize_t count = ::recv(descriptor, chunk, sizeof chunk, 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return ReceiveOutcome::more;
        if (count < 0)
            return ReceiveOutcome::ended;
        if (count == 0) {
            // The end of what the sender writes. A sender that closed its socket altogether left this one
            // hung up; one that only shut down its writing side did not, and waits for the answer.
            pollfd entry{descriptor, POLLIN, 0};
            if (::poll(&entry, 1, 0) == 1 && (entry.revents & (POLLHUP | POLLERR)))
                return ReceiveOutcome::ended;
            return ReceiveOutcome::doneSending;
        }
        buffer.append(chunk, std::size_t(count));
        // The chunk is appended first, so `buffer` may pass `limit` by up to one chunk; `more`
        // with a buffer above the limit is the sign of an oversized message.
        if (buffer.size() > limit)
            return ReceiveOutcome::more; // the caller refuses it, without reading on
    }
}

// One attempt, without waiting and without a report: what the socket's buffer cannot take at once
// is dropped, so answers have to be short.
void sendAnswer(int descriptor, std::string_view answer)
{
    ::send(descriptor, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

void closeDescriptor(int descriptor)
{
    if (descriptor >= 0)
        ::close(descriptor);
}

// The identity is the one listenOnLocalSocket returned. If another program has since replaced the
// file, the path names its socket and is left alone.
void removeSocketFileIfSame(const std::string &path, std::uint64_t device, std::uint64_t inode)
{
    std::uint64_t nowDevice = 0;
    std::uint64_t nowInode = 0;
    if (fileIdentity(path, &nowDevice, &nowInode) && nowDevice == device && nowInode == inode)
        ::unlink(path.c_str());
}

std::string writePrivateFile(const std::string &folder, const std::string &prefix, std::string_view bytes,
                             std::string *problem)
{
    std::string name = folder + "/" + prefix + "XXXXXX";
    // mkostemp writes the chosen letters over the six X's in `name` and makes a new file with mode
    // 0600; it does not open an existing one.
    const int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0) {
        *problem = "no file could be made in " + folder + ": " + errnoString(errno);
        return {};
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            *problem = name + " could not be written: " + errnoString(errno);
            ::close(descriptor);
            ::unlink(name.c_str());
            return {};
        }
        written += std::size_t(count);
    }
    if (::close(descriptor) != 0) {
        *problem = name + " could not be written: " + errnoString(errno);
        ::unlink(name.c_str());
        return {};
    }
    return name;
}

PrivateFileRead readPrivateFile(int descriptor, std::size_t maximumBytes)
{
    PrivateFileRead result;
    struct stat status {};
    // The checks go by the open descriptor, not a path, so they concern the very file that is read
    // even if its name changes hands.
    if (::fstat(descriptor, &status) != 0) {
        result.error = errno;
        return result;
    }
    if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid() || (status.st_mode & 077) != 0) {
        result.outcome = PrivateFileRead::Outcome::notPrivate;
        return result;
    }
    if (status.st_size < 0 || std::uint64_t(status.st_size) > maximumBytes) {
        result.outcome = PrivateFileRead::Outcome::tooLarge;
        return result;
    }
    result.bytes.resize(std::size_t(status.st_size));
    std::size_t done = 0;
    while (done < result.bytes.size()) {
        // pread takes its own offset, so reading starts at 0 wherever the descriptor stands and
        // leaves that position as it was.
        const ssize_t count = ::pread(descriptor, result.bytes.data() + done, result.bytes.size() - done, off_t(done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        done += std::size_t(count);
    }
    // A file that shrank after fstat ends early, and the bytes are cut to what came; growth after
    // it is not read.
    result.bytes.resize(done);
    result.outcome = PrivateFileRead::Outcome::read;
    return result;
}

void removePrivateFile(const std::string &path)
{
    ::unlink(path.c_str());
}

ExclusiveFileLock::ExclusiveFileLock(const std::string &path, int waitMs)
{
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
        return;
    // At least one attempt is made, even with a wait of 0. With waitMs 25 the tries come at about
    // 0, 10, 20 and 30 ms, as `waited` is compared only after a try fails.
    for (int waited = 0;; waited += 10) {
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
            m_descriptor = descriptor;
            return;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= waitMs)
            break;
        const timespec pause{0, 10 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    ::close(descriptor);
}

ExclusiveFileLock::~ExclusiveFileLock()
{
    release();
}

ExclusiveFileLock &ExclusiveFileLock::operator=(ExclusiveFileLock &&other) noexcept
{
    if (this != &other) {
        release();
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

void ExclusiveFileLock::release()
{
    // An flock lock belongs to the open file, so closing its last descriptor gives the lock up; no
    // explicit unlock is needed.
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
}

ExclusiveFileLock ExclusiveFileLock::adoptInherited(int descriptor)
{
    ExclusiveFileLock lock;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid())
        return lock;
    // The copy shares the open file with `descriptor`, so a lock held through it survives the
    // close of the original. The copy closes on exec, so programs started later do not inherit it.
    // When the checks above fail, `descriptor` stays open and remains the caller's.
    lock.m_descriptor = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    ::close(descriptor);
    return lock;
}

} // namespace varnelle::plain
