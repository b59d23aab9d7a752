#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace varnelle::droplet {

// What the droplet program needs of the desktop: its two alerts and starting the main program. The
// program uses message boxes and a detached process; tests record instead.
struct DropletEnvironment {
    // A critical alert with the single button "Quit"; returns when the user has closed it.
    std::function<void(const QString &title, const QString &message)> showCriticalAlert;
    // Starts the program with the arguments, detached from the droplet; false when it could not start.
    std::function<bool(const QString &program, const QStringList &arguments)> launch;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    // How long a running main program may take to confirm a hand-over over its socket.
    int socketTimeoutMs = 3000;
};

// The droplet program: collects the files it was given, hands them with the droplet's settings to the main
// program, and ends. A running main program gets them over its local socket and runs them at once;
// otherwise they go into the main program's settings domain ("droplet settings", with the time they
// were written) and the main program is started to take them.
class MainController {
public:
    // The argument the main program is started with when a hand-over waits for it in its settings.
    static constexpr const char *handOverArgument = "--droplet-hand-over";

    MainController(QString settingsPath, DropletEnvironment environment);

    // Files given to the droplet, in the order received.
    void openFiles(const QStringList &filenames);
    const QStringList &files() const { return m_files; }

    // The hand-over: at most once per run. Returns the droplet's exit status (0 when the main program
    // has the files, 1 after an alert).
    int openHostAndSendData();

private:
    int fail(const QString &title, const QString &message);

    QString m_settingsPath;
    DropletEnvironment m_environment;
    QStringList m_files;
    bool m_handedOver = false;
};

// The droplet program's main(): `varnelle-droplet --settings PATH [--] [FILE…]`.
int runDropletProgram(int argc, char **argv, const DropletEnvironment &environment);

} // namespace varnelle::droplet
