#include "droplet/HandOverMessage.h"

#include "platform/Errors.h"
#include "platform/FilePath.h"
#include "platform/Log.h"

#include <QCryptographicHash>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace varnelle::handover {

namespace {
const QByteArray openFilesMagic = QByteArrayLiteral("VARNELLE-OPEN/1\n");
const QByteArray dropletRunMagic = QByteArrayLiteral("VARNELLE-DROPLET/1\n");

quint32 readU32(const QByteArray &data, qsizetype offset)
{
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData() + offset);
    return (quint32(bytes[0]) << 24) | (quint32(bytes[1]) << 16) | (quint32(bytes[2]) << 8) | quint32(bytes[3]);
}

void appendU32(QByteArray &data, quint32 value)
{
    data.append(char(value >> 24)).append(char(value >> 16)).append(char(value >> 8)).append(char(value));
}

QByteArray encodeWith(const QByteArray &magic, const QStringList &paths)
{
    QByteArray message = magic;
    appendU32(message, quint32(paths.size()));
    for (const QString &path : paths) {
        const QByteArray bytes = nativePath(path);
        appendU32(message, quint32(bytes.size()));
        message.append(bytes);
    }
    return message;
}

// Whether the bytes so far can still become a message with this header.
bool startsLike(const QByteArray &message, const QByteArray &magic)
{
    const qsizetype head = std::min(message.size(), magic.size());
    return message.left(head) == magic.left(head);
}
} // namespace

namespace {
// A folder that only this user can enter and that no one else could have put in place: ours, a real
// folder (no link), with no access for group or others.
bool isPrivateFolder(const QByteArray &path, bool requireExactMode)
{
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
        return false;
    return requireExactMode ? (status.st_mode & 07777) == 0700 : (status.st_mode & 077) == 0;
}
} // namespace

QString privateSocketFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/') && isPrivateFolder(runtime, false))
        return pathFromNative(runtime);
    // Without a usable runtime folder: one of our own in /tmp, made private; one that someone else made
    // (or that is not private) is not used.
    const QByteArray fallback = QByteArrayLiteral("/tmp/varnelle-") + QByteArray::number(::geteuid());
    if (::mkdir(fallback.constData(), 0700) != 0 && errno != EEXIST) {
        systemLog(QStringLiteral("No private folder for local sockets: %1 cannot be made: %2")
                      .arg(pathFromNative(fallback), errnoText(errno)));
        return QString();
    }
    if (!isPrivateFolder(fallback, true)) {
        systemLog(QStringLiteral("No private folder for local sockets: %1 is not a folder of this user's alone")
                      .arg(pathFromNative(fallback)));
        return QString();
    }
    return pathFromNative(fallback);
}

QString serverNameForSettingsFile(const QString &settingsFile)
{
    const QString folder = privateSocketFolder();
    if (folder.isEmpty())
        return QString();
    const QByteArray hash =
        QCryptographicHash::hash(settingsFile.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return folder + QStringLiteral("/varnelle-%1").arg(QString::fromLatin1(hash));
}

QString writeHandOverFile(const QByteArray &message, QString *problem)
{
    const QString folder = privateSocketFolder();
    if (folder.isEmpty()) {
        *problem = QStringLiteral("there is no private folder for it (see the log)");
        return QString();
    }
    // mkostemp creates the file exclusively, 0600, under a name no one can guess beforehand.
    QByteArray name = nativePath(folder) + "/varnelle-droplet-run-XXXXXX";
    const int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0) {
        *problem = QStringLiteral("no file could be made in %1: %2").arg(folder, errnoText(errno));
        return QString();
    }
    qsizetype written = 0;
    while (written < message.size()) {
        const ssize_t count = ::write(descriptor, message.constData() + written, size_t(message.size() - written));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            *problem = QStringLiteral("%1 could not be written: %2").arg(pathFromNative(name), errnoText(errno));
            ::close(descriptor);
            ::unlink(name.constData());
            return QString();
        }
        written += count;
    }
    if (::close(descriptor) != 0) {
        *problem = QStringLiteral("%1 could not be written: %2").arg(pathFromNative(name), errnoText(errno));
        ::unlink(name.constData());
        return QString();
    }
    return pathFromNative(name);
}

std::optional<Message> readHandOverFile(int descriptor, QString *problem)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        *problem = QStringLiteral("its standard input cannot be read: %1").arg(errnoText(errno));
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid() || (status.st_mode & 077) != 0) {
        *problem = QStringLiteral("its standard input is not a hand-over file of this user's alone");
        return std::nullopt;
    }
    if (status.st_size > maximumMessageSize) {
        *problem = QStringLiteral("the hand-over is larger than %1 bytes").arg(maximumMessageSize);
        return std::nullopt;
    }
    QByteArray bytes(qsizetype(status.st_size), Qt::Uninitialized);
    qsizetype read = 0;
    while (read < bytes.size()) {
        const ssize_t count = ::pread(descriptor, bytes.data() + read, size_t(bytes.size() - read), read);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        read += count;
    }
    bytes.truncate(read);
    bool complete = false;
    std::optional<Message> message = decodeMessage(bytes, &complete);
    if (!message || !complete || message->kind != MessageKind::dropletRun) {
        *problem = QStringLiteral("the hand-over is not a complete droplet run");
        return std::nullopt;
    }
    return message;
}

bool peerIsSameUser(qintptr socketDescriptor)
{
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::geteuid();
}

QByteArray encode(const QStringList &paths)
{
    return encodeWith(openFilesMagic, paths);
}

QByteArray encodeDropletRun(const QString &settingsPath, const QStringList &files)
{
    return encodeWith(dropletRunMagic, QStringList{settingsPath} + files);
}

std::optional<Message> decodeMessage(const QByteArray &message, bool *complete)
{
    if (complete)
        *complete = false;
    if (message.size() > maximumMessageSize)
        return std::nullopt;
    const bool maybeOpen = startsLike(message, openFilesMagic);
    const bool maybeDroplet = startsLike(message, dropletRunMagic);
    if (!maybeOpen && !maybeDroplet)
        return std::nullopt;
    if (maybeOpen && maybeDroplet)
        return Message{}; // only the common start so far
    const QByteArray &magic = maybeDroplet ? dropletRunMagic : openFilesMagic;
    Message result;
    result.kind = maybeDroplet ? MessageKind::dropletRun : MessageKind::openFiles;
    if (message.size() < magic.size() + 4)
        return Message{}; // not complete yet
    const quint32 count = readU32(message, magic.size());
    if (count > maximumPathCount || (result.kind == MessageKind::dropletRun && count == 0))
        return std::nullopt;
    qsizetype offset = magic.size() + 4;
    for (quint32 i = 0; i < count; ++i) {
        if (message.size() < offset + 4)
            return Message{};
        const quint32 length = readU32(message, offset);
        offset += 4;
        if (length == 0 || length > maximumPathLength)
            return std::nullopt;
        if (message.size() < offset + qsizetype(length))
            return Message{};
        const QByteArray bytes = message.mid(offset, length);
        offset += length;
        if (bytes.contains('\0') || !bytes.startsWith('/'))
            return std::nullopt;
        result.paths << pathFromNative(bytes);
    }
    if (offset != message.size())
        return std::nullopt; // trailing bytes: not a message of ours
    if (complete)
        *complete = true;
    return result;
}

std::optional<QStringList> decode(const QByteArray &message, bool *complete)
{
    bool whole = false;
    const std::optional<Message> decoded = decodeMessage(message, &whole);
    if (complete)
        *complete = whole;
    if (!decoded)
        return std::nullopt;
    if (whole && decoded->kind != MessageKind::openFiles) {
        if (complete)
            *complete = false;
        return std::nullopt;
    }
    return decoded->paths;
}

bool send(const QString &serverName, const QByteArray &message, int timeoutMs, QString *problem)
{
    // A plain socket rather than QLocalSocket: the droplet program, which sends most of these, then needs
    // no network library, and its start is part of every droplet run.
    if (serverName.isEmpty())
        return false;
    const QByteArray address = nativePath(serverName);
    sockaddr_un server{};
    server.sun_family = AF_UNIX;
    if (address.size() >= qsizetype(sizeof server.sun_path))
        return false;
    std::memcpy(server.sun_path, address.constData(), size_t(address.size()));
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
            *problem = QStringLiteral("the program listening at %1 belongs to another user; nothing was sent to it")
                           .arg(serverName);
        return finish(false);
    }
    for (qsizetype sent = 0; sent < message.size();) {
        const ssize_t count = ::send(fd, message.constData() + sent, size_t(message.size() - sent), MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return finish(false);
        sent += count;
    }
    const QByteArray expected(confirmation);
    QByteArray reply;
    char buffer[256];
    while (reply.size() < expected.size()) {
        const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        reply.append(buffer, count);
    }
    return finish(reply.startsWith(expected));
}

} // namespace varnelle::handover
