#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

#include <sys/types.h>

namespace varnelle::test {

// A real Samba server (smbd with Mac support: vfs_fruit keeping Mac metadata the netatalk way) serving
// one folder as the share "share" on 127.0.0.1 and a free high port, with its configuration, state and
// log in a folder of its own. It is stopped (and waited for) when the object goes; it also ends when the
// test program dies. Guests are mapped to the user the tests run as.
class SambaServer {
public:
    SambaServer(const QString &stateFolder, const QString &shareFolder);
    ~SambaServer();
    SambaServer(const SambaServer &) = delete;
    SambaServer &operator=(const SambaServer &) = delete;

    // Whether smbd listens; when not, why (with the end of its log).
    bool isRunning() const { return m_pid > 0; }
    QString problem() const { return m_problem; }

    // Runs smbclient's commands (joined with ";") against the share, in UTC; its standard output, or
    // nullopt with the reason (standard error included) in `error`.
    std::optional<QByteArray> client(const QStringList &commands, QString *error = nullptr) const;

private:
    bool start(int port);
    void stop();
    QString logTail() const;

    QString m_state;
    QString m_share;
    QString m_config;
    QString m_log;
    int m_port = 0;
    pid_t m_pid = 0;
    QString m_problem;
};

} // namespace varnelle::test
