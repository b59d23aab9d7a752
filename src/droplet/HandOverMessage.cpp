/*
 * Turns lists of paths into framed byte messages and back, and carries them to a running program
 * over a local socket or to a new one through a private file. The wire and plain helpers work on
 * std::string, so the functions here convert Qt strings to native bytes going in and back coming
 * out, and log or return the helpers' reasons. Both ways of receiving rest on decodeMessage, which
 * keeps no state: a caller reading a socket passes everything received so far each time, until the
 * message is complete or refused.
 */
#include "droplet/HandOverMessage.h"

#include "platform/Errors.h"
#include "platform/FilePath.h"
#include "platform/Log.h"
#include "platform/plain/LocalSocket.h"

#include "droplet/core/HandOverWire.h"

#include <cstdlib>
#include <cstring>

namespace varnelle::handover {

namespace {
const QByteArray openFilesMagic = QByteArray(wire::openFilesMagic.data(), qsizetype(wire::openFilesMagic.size()));
const QByteArray dropletRunMagic = QByteArray(wire::dropletRunMagic.data(), qsizetype(wire::dropletRunMagic.size()));

// Does no bounds check: the caller must first make sure that four bytes exist at `offset`.
quint32 readU32(const QByteArray &data, qsizetype offset)
{
    return plain::readFrameLength(data.constData() + offset);
}

std::vector<std::string> nativePaths(const QStringList &paths)
{
    std::vector<std::string> native;
    native.reserve(std::size_t(paths.size()));
    for (const QString &path : paths)
        native.push_back(nativePath(path).toStdString());
    return native;
}

QByteArray encodeWith(std::string_view magic, const QStringList &paths)
{
    return QByteArray::fromStdString(wire::encode(magic, nativePaths(paths)));
}

// Whether the bytes so far can still become a message with this header.
bool startsLike(const QByteArray &message, const QByteArray &magic)
{
    // Only the shorter of the two lengths is compared, so an empty message matches every header
    // and a longer one must hold the whole header.
    const qsizetype head = std::min(message.size(), magic.size());
    return message.left(head) == magic.left(head);
}
} // namespace

QString privateSocketFolder()
{
    std::string problem;
    const std::string folder = plain::privateSocketFolder(&problem);
    if (!problem.empty())
        systemLog(pathFromNative(problem));
    return pathFromNative(folder);
}

QString serverNameForSettingsFile(const QString &settingsFile)
{
    std::string problem;
    const std::string name = wire::serverNameForSettingsFile(nativePath(settingsFile).toStdString(), &problem);
    if (!problem.empty())
        systemLog(pathFromNative(problem));
    return pathFromNative(name);
}

QString writeHandOverFile(const QByteArray &message, QString *problem)
{
    std::string reason;
    std::string folderProblem;
    const std::string path =
        wire::writeHandOverFile(std::string_view(message.constData(), std::size_t(message.size())), &reason, &folderProblem);
    if (!folderProblem.empty())
        systemLog(pathFromNative(folderProblem));
    // `problem` is written without a null check, so callers must pass a real pointer; on success
    // it is left as it was.
    if (path.empty())
        *problem = pathFromNative(reason);
    return pathFromNative(path);
}

std::optional<Message> readHandOverFile(int descriptor, QString *problem)
{
    const plain::PrivateFileRead file = plain::readPrivateFile(descriptor, std::size_t(maximumMessageSize));
    switch (file.outcome) {
    case plain::PrivateFileRead::Outcome::unreadable:
        *problem = QStringLiteral("its standard input cannot be read: %1").arg(errnoText(file.error));
        return std::nullopt;
    case plain::PrivateFileRead::Outcome::notPrivate:
        *problem = QStringLiteral("its standard input is not a hand-over file of this user's alone");
        return std::nullopt;
    case plain::PrivateFileRead::Outcome::tooLarge:
        *problem = QStringLiteral("the hand-over is larger than %1 bytes").arg(maximumMessageSize);
        return std::nullopt;
    case plain::PrivateFileRead::Outcome::read:
        break;
    }
    const QByteArray bytes(file.bytes.data(), qsizetype(file.bytes.size()));
    bool complete = false;
    std::optional<Message> message = decodeMessage(bytes, &complete);
    // A file has no later bytes to wait for, so an incomplete message is as final a failure here
    // as a malformed one, and an open-files message is turned down too.
    if (!message || !complete || message->kind != MessageKind::dropletRun) {
        *problem = QStringLiteral("the hand-over is not a complete droplet run");
        return std::nullopt;
    }
    return message;
}

bool peerIsSameUser(qintptr socketDescriptor)
{
    return plain::peerIsSameUser(int(socketDescriptor));
}

QByteArray encode(const QStringList &paths)
{
    return encodeWith(wire::openFilesMagic, paths);
}

QByteArray encodeDropletRun(const QString &settingsPath, const QStringList &files)
{
    // The settings file goes first because the receiver tells it from the files by position alone;
    // it also keeps the count at one or more, which decodeMessage demands of this kind.
    return encodeWith(wire::dropletRunMagic, QStringList{settingsPath} + files);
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
    // The bytes so far fit both headers, as with an empty message, so the kind is still open.
    if (maybeOpen && maybeDroplet)
        return Message{}; // only the common start so far
    const QByteArray &magic = maybeDroplet ? dropletRunMagic : openFilesMagic;
    Message result;
    result.kind = maybeDroplet ? MessageKind::dropletRun : MessageKind::openFiles;
    if (message.size() < magic.size() + 4)
        return Message{}; // not complete yet
    const quint32 count = readU32(message, magic.size());
    // Zero paths are allowed for open-files, which then decodes as complete with an empty list.
    // The count is only a claim by the sender: nothing is reserved for it, and a large count with
    // no paths behind it ends at the first pass of the loop.
    if (count > maximumPathCount || (result.kind == MessageKind::dropletRun && count == 0))
        return std::nullopt;
    qsizetype offset = magic.size() + 4;
    for (quint32 i = 0; i < count; ++i) {
        // Paths already read are dropped here, so a partial list never reaches the caller; the
        // next call parses again from the header.
        if (message.size() < offset + 4)
            return Message{};
        const quint32 length = readU32(message, offset);
        offset += 4;
        // Checked before the length is added to anything, so a huge value is refused at once
        // instead of being waited for. The path "/a" has length 2 and moves `offset` on by 6: four
        // bytes of length, then two of text.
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
    // The kind counts only once the message is whole, since an unfinished one comes back as a
    // default Message, whose kind is openFiles. A droplet run still arriving therefore gives an
    // empty list, and turns into nullopt when its last byte is in.
    if (whole && decoded->kind != MessageKind::openFiles) {
        if (complete)
            *complete = false;
        return std::nullopt;
    }
    return decoded->paths;
}

bool send(const QString &serverName, const QByteArray &message, int timeoutMs, QString *problem)
{
    std::string reason;
    const wire::Reply reply = wire::send(nativePath(serverName).toStdString(),
                                         std::string_view(message.constData(), std::size_t(message.size())), timeoutMs, &reason);
    // A refusal's own reason replaces whatever the helper wrote. When there is no reason at all,
    // `*problem` keeps its earlier value, so a caller that reuses the string should clear it
    // first.
    if (reply.outcome == wire::Reply::Outcome::refused)
        reason = reply.reason;
    if (problem && !reason.empty())
        *problem = pathFromNative(reason);
    return reply.outcome == wire::Reply::Outcome::confirmed;
}

} // namespace varnelle::handover
