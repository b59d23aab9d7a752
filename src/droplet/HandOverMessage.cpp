#include "droplet/HandOverMessage.h"

#include "platform/FilePath.h"

#include <QCryptographicHash>
#include <QLocalSocket>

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

QString serverNameForSettingsFile(const QString &settingsFile)
{
    const QByteArray folder =
        QCryptographicHash::hash(settingsFile.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("varnelle-%1-%2").arg(geteuid()).arg(QString::fromLatin1(folder));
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

bool send(const QString &serverName, const QByteArray &message, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    const QByteArray expected(confirmation);
    QByteArray reply;
    while (reply.size() < expected.size()) {
        if (!socket.waitForReadyRead(timeoutMs))
            break;
        reply += socket.readAll();
    }
    return reply.startsWith(expected);
}

} // namespace varnelle::handover
