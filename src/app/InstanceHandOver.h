#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>

#include <optional>

class QLocalServer;
class QLocalSocket;

namespace varnelle {

// One running Varnelle per user and settings folder: a second launch hands its files to the running
// one over a local socket and exits. The message is outside input, so the receiver checks who sent it
// (same user only) and what it holds before anything reaches the file list.
namespace handover {
// The socket name: per user and per settings folder.
QString serverName();
// The message for a list of absolute paths (native bytes, so no name is changed on the way).
QByteArray encode(const QStringList &paths);
// The paths of a complete message; nullopt for anything malformed (wrong header, truncated, too large,
// a relative path or one holding a NUL). `complete` tells whether more bytes may still arrive.
std::optional<QStringList> decode(const QByteArray &message, bool *complete = nullptr);
// Sends the paths to a running instance; true when it confirmed them.
bool sendToRunningInstance(const QStringList &paths, int timeoutMs = 5000);

constexpr qsizetype maximumMessageSize = 16 * 1024 * 1024;
constexpr quint32 maximumPathCount = 1000000;
constexpr quint32 maximumPathLength = 4096;
} // namespace handover

// The running instance's end.
class InstanceServer : public QObject {
    Q_OBJECT
public:
    explicit InstanceServer(QObject *parent = nullptr);
    ~InstanceServer() override;
    // Starts listening; false when another instance already listens (or the socket cannot be made).
    bool listen();

signals:
    void filesReceived(const QStringList &paths);

private:
    void accept();

    QLocalServer *m_server;
};

} // namespace varnelle
