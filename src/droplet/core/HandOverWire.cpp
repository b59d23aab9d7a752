#include "droplet/core/HandOverWire.h"

#include "droplet/core/Sha256.h"
#include "platform/plain/SmallFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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
    // Without a usable runtime folder: one of our own in /tmp, made private; one that someone else made
    // (or that is not private) is not used.
    const std::string fallback = "/tmp/varnelle-" + std::to_string(::geteuid());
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

bool send(const std::string &serverName, std::string_view message, int timeoutMs, std::string *problem)
{
    sockaddr_un server{};
    if (serverName.empty() || !socketAddress(serverName, &server))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Each step (connecting, sending, every read of the answer) waits at most the time given.
    const timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    const auto finish = [fd](bool result) {
        ::close(fd);
        return result;
    };
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&server), sizeof server) != 0)
        return finish(false);
    // Whoever listens there gets the names of the user's files: it must be the user's own program.
    if (!peerIsSameUser(fd)) {
        if (problem)
            *problem = "the program listening at " + serverName + " belongs to another user; nothing was sent to it";
        return finish(false);
    }
    for (std::size_t sent = 0; sent < message.size();) {
        const ssize_t count = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return finish(false);
        sent += std::size_t(count);
    }
    const std::string_view expected(confirmation);
    std::string reply;
    char buffer[256];
    while (reply.size() < expected.size()) {
        const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        reply.append(buffer, std::size_t(count));
    }
    return finish(reply.starts_with(expected));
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
