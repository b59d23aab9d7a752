#include "droplet/core/HandOverWire.h"

#include "droplet/core/Sha256.h"
#include "platform/plain/SmallFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace varnelle::handover::wire {

namespace {
void appendBigEndian32(std::string &data, uint32_t value)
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
} // namespace

std::string encode(std::string_view magic, const std::vector<std::string> &paths)
{
    std::size_t size = magic.size() + 4;
    for (const std::string &path : paths)
        size += 4 + path.size();
    std::string message;
    message.reserve(size);
    message += magic;
    appendBigEndian32(message, uint32_t(paths.size()));
    for (const std::string &path : paths) {
        appendBigEndian32(message, uint32_t(path.size()));
        message += path;
    }
    return message;
}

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
        *problem = "No private folder for local sockets: " + cache + " cannot be made: " + plain::errnoString(errno);
        return {};
    }
    const std::string fallback = cache + "/varnelle-runtime";
    if (::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) {
        *problem = "No private folder for local sockets: " + fallback + " cannot be made: " + plain::errnoString(errno);
        return {};
    }
    if (!isPrivateFolder(fallback, true)) {
        *problem = "No private folder for local sockets: " + fallback + " is not a folder of this user's alone";
        return {};
    }
    return fallback;
}

std::string serverNameForSettingsFile(std::string_view settingsFile, std::string *problem)
{
    const std::string folder = privateSocketFolder(problem);
    if (folder.empty())
        return {};
    return folder + "/varnelle-" + plain::sha256Hex(settingsFile).substr(0, 16);
}

bool peerIsSameUser(int socketDescriptor)
{
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::geteuid();
}

bool socketAddress(std::string_view serverName, sockaddr_un *address)
{
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    if (serverName.size() >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, serverName.data(), serverName.size());
    return true;
}

Reply send(const std::string &serverName, std::string_view message, int timeoutMs, std::string *problem)
{
    Reply reply;
    sockaddr_un server{};
    if (serverName.empty() || !socketAddress(serverName, &server))
        return reply;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return reply;
    // Each step (connecting, sending, every read of the answer) waits at most the time given.
    const timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    const auto finish = [fd, &reply] {
        ::close(fd);
        return reply;
    };
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&server), sizeof server) != 0)
        return finish();
    // Whoever listens there gets the names of the user's files: it must be the user's own program.
    if (!peerIsSameUser(fd)) {
        if (problem)
            *problem = "the program listening at " + serverName + " belongs to another user; nothing was sent to it";
        return finish();
    }
    for (std::size_t sent = 0; sent < message.size();) {
        const ssize_t count = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return finish();
        sent += std::size_t(count);
    }
    // The answer ends when the receiver closes its end.
    std::string answer;
    char buffer[512];
    while (answer.size() < refusal.size() + maximumRefusalSize) {
        const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        answer.append(buffer, std::size_t(count));
    }
    if (answer == confirmation) {
        reply.outcome = Reply::Outcome::confirmed;
    } else if (answer.starts_with(refusal)) {
        reply.outcome = Reply::Outcome::refused;
        reply.reason = answer.substr(refusal.size(), maximumRefusalSize);
    }
    return finish();
}

LaunchLock::LaunchLock(const std::string &serverName, int waitMs)
{
    if (serverName.empty())
        return;
    const std::string path = serverName + ".launch";
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
        return;
    // A main program that never lets go (stopped, hung in its start) holds no droplet up for long.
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

LaunchLock::~LaunchLock()
{
    release();
}

LaunchLock &LaunchLock::operator=(LaunchLock &&other) noexcept
{
    if (this != &other) {
        release();
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

void LaunchLock::release()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
}

LaunchLock LaunchLock::adoptInherited()
{
    LaunchLock lock;
    struct stat status {};
    // Only a lock file: a regular file of this user's.
    if (::fstat(launchLockDescriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid())
        return lock;
    lock.m_descriptor = ::fcntl(launchLockDescriptor, F_DUPFD_CLOEXEC, 0);
    ::close(launchLockDescriptor);
    return lock;
}

std::string writeHandOverFile(std::string_view message, std::string *problem, std::string *folderProblem)
{
    const std::string folder = privateSocketFolder(folderProblem);
    if (folder.empty()) {
        *problem = "there is no private folder for it (see the log)";
        return {};
    }
    // mkostemp creates the file exclusively, 0600, under a name no one can guess beforehand.
    std::string name = folder + "/varnelle-droplet-run-XXXXXX";
    const int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0) {
        *problem = "no file could be made in " + folder + ": " + plain::errnoString(errno);
        return {};
    }
    std::size_t written = 0;
    while (written < message.size()) {
        const ssize_t count = ::write(descriptor, message.data() + written, message.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            *problem = name + " could not be written: " + plain::errnoString(errno);
            ::close(descriptor);
            ::unlink(name.c_str());
            return {};
        }
        written += std::size_t(count);
    }
    if (::close(descriptor) != 0) {
        *problem = name + " could not be written: " + plain::errnoString(errno);
        ::unlink(name.c_str());
        return {};
    }
    return name;
}

} // namespace varnelle::handover::wire
