#pragma once

#include "droplet/HandOverMessage.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>

#include <optional>

class QLocalServer;
class QLocalSocket;

namespace varnelle {

// One running Varnelle per user and settings folder: a second launch hands its files to the running
// one over a local socket and exits, and a droplet hands over its run. The message format is shared
// with the droplet program (droplet/HandOverMessage.h); the receiver checks who sent it (same user
// only) and what it holds before anything reaches the file list.
namespace handover {
// The socket name of this program's settings folder.
QString serverName();
// Sends the paths to a running instance; true when it confirmed them.
bool sendToRunningInstance(const QStringList &paths, int timeoutMs = 5000);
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
    // A droplet's run: its settings file and its files (none: the droplet is to be edited).
    void dropletRunReceived(const QString &settingsPath, const QStringList &files);

private:
    void accept();

    QLocalServer *m_server;
};

} // namespace varnelle
