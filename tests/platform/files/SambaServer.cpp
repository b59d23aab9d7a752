/*
 * Runs a private smbd for tests and talks to it through smbclient. The constructor checks that
 * both programs exist, then tries up to three ports; each try writes a fresh configuration,
 * launches smbd and polls until the port accepts a connection or the process ends. A positive
 * m_pid is the one sign of a running server: client() refuses to run without it, and stop() does
 * nothing without it. Failures are not thrown but kept as text in m_problem, which callers read
 * after isRunning() says no.
 */
#include "SambaServer.h"

#include "platform/FilePath.h"
#include "platform/process/ChildLaunch.h"
#include "support/QtTestHelpers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace varnelle::test {

namespace {

constexpr int startTimeoutMs = 20000;
// Applied twice in stop(), once to smbd itself and once to the rest of its group, so a stubborn
// shutdown can take about 20 s.
constexpr int stopTimeoutMs = 10000;

// A port on 127.0.0.1 that nothing listens on right now, chosen by the kernel among the high ones.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the kernel to choose; getsockname() then overwrites the address with the port
    // really bound. The result stays 0 when either call fails, which the constructor takes as "no
    // port".
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Probes with a bare TCP connect that is closed at once without sending anything; a refused
// connection simply means "not yet" to the polling in start().
bool accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(std::uint16_t(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// The effective user is looked up because that is whose rights the tests' file accesses use. A
// user id without a passwd entry, as containers may have, falls back to "nobody".
QString userName()
{
    const passwd *entry = ::getpwuid(::geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QStringLiteral("nobody");
}

QString configuration(const QString &state, const QString &share, int port)
{
    const QString user = userName();
    QString text;
    text += QStringLiteral("[global]\n");
    text += QStringLiteral("  netbios name = VARNELLETEST\n  server role = standalone server\n");
    text += QStringLiteral("  smb ports = %1\n").arg(port);
    text += QStringLiteral("  interfaces = 127.0.0.1\n  bind interfaces only = yes\n  disable netbios = yes\n");
    // Each folder is the option's name without its spaces: "state directory" under /tmp/s becomes
    // /tmp/s/statedirectory. The list in start() creates these same names, so the two lists must
    // change together; the passdb line below also relies on "privatedir".
    for (const char *key : {"state directory", "lock directory", "cache directory", "private dir", "pid directory",
                            "ncalrpc dir", "binddns dir"})
        text += QStringLiteral("  %1 = %2/%3\n").arg(QLatin1String(key), state, QString::fromLatin1(key).remove(QLatin1Char(' ')));
    text += QStringLiteral("  passdb backend = tdbsam:%1/privatedir/passdb.tdb\n").arg(state);
    text += QStringLiteral("  log level = 1\n  load printers = no\n  printcap name = /dev/null\n  disable spoolss = yes\n");
    // An unknown user name becomes a guest instead of being refused, which lets smbclient connect
    // without a password. Together with "force user" below, files made over SMB belong to the user
    // running the tests.
    text += QStringLiteral("  map to guest = Bad User\n  guest account = %1\n").arg(user);
    text += QStringLiteral("  server min protocol = SMB2_10\n  client min protocol = SMB2_10\n");
    // Mac support as a Linux file server for Macs runs it: Mac metadata kept the netatalk way.
    text += QStringLiteral("  vfs objects = catia fruit streams_xattr\n  fruit:metadata = netatalk\n");
    // DOS attributes and creation times are kept in an extended attribute of the file, where the
    // tests can read them directly.
    text += QStringLiteral("  ea support = yes\n  store dos attributes = yes\n");
    text += QStringLiteral("[share]\n  path = %1\n  read only = no\n  guest ok = yes\n  guest only = yes\n").arg(share);
    text += QStringLiteral("  force user = %1\n").arg(user);
    return text;
}

} // namespace

SambaServer::SambaServer(const QString &stateFolder, const QString &shareFolder)
    : m_state(stateFolder), m_share(shareFolder)
{
    // /usr/sbin is often missing from an ordinary user's PATH, hence the second look; start() uses
    // the same fallback.
    if (QStandardPaths::findExecutable(QStringLiteral("smbd")).isEmpty()
        && !QFile::exists(QStringLiteral("/usr/sbin/smbd"))) {
        m_problem = QStringLiteral("smbd is not installed (scripts/bootstrap installs it)");
        return;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("smbclient")).isEmpty()) {
        m_problem = QStringLiteral("smbclient is not installed (scripts/bootstrap installs it)");
        return;
    }
    // Another program may take the port between our look and smbd's bind: try a few.
    for (int attempt = 0; attempt < 3 && !isRunning(); ++attempt) {
        const int port = freePort();
        if (port == 0) {
            m_problem = QStringLiteral("no free port on 127.0.0.1");
            return;
        }
        start(port);
    }
}

SambaServer::~SambaServer()
{
    stop();
}

bool SambaServer::start(int port)
{
    m_port = port;
    m_config = m_state + QStringLiteral("/smb.conf");
    m_log = m_state + QStringLiteral("/smbd.log");
    for (const char *folder : {"statedirectory", "lockdirectory", "cachedirectory", "privatedir", "piddirectory",
                               "ncalrpcdir", "binddnsdir"})
        QDir().mkpath(m_state + QLatin1Char('/') + QLatin1String(folder));
    QFile config(m_config);
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_problem = QStringLiteral("cannot write %1").arg(m_config);
        return false;
    }
    config.write(configuration(m_state, m_share, port).toUtf8());
    config.close();

    // Truncated on every attempt, so logTail() quotes only the latest smbd.
    const int log = ::open(nativePath(m_log).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ChildLaunch launch;
    const QString smbd = QStandardPaths::findExecutable(QStringLiteral("smbd"));
    launch.program = smbd.isEmpty() ? QByteArray("/usr/sbin/smbd") : nativePath(smbd);
    // The first argument is the program itself, as argv[0]. "--foreground" keeps smbd from
    // detaching, so the pid returned by the launch stays the one to wait for and signal.
    launch.arguments = {launch.program, "--foreground", "--debug-stdout",
                        "--configfile=" + nativePath(m_config)};
    launch.standardInput = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    launch.standardOutput = log;
    launch.standardError = log;
    int error = 0;
    const pid_t pid = launchChildEndingWithUs(launch, &error);
    ::close(launch.standardInput);
    ::close(log);
    if (pid <= 0) {
        m_problem = QStringLiteral("smbd could not be started: %1").arg(QString::fromLocal8Bit(std::strerror(error)));
        return false;
    }

    bool ended = false;
    const bool listening = test::waitUntil(
        [&] {
            int status = 0;
            // WNOHANG only polls, but a match also reaps the child. After that the pid must not be
            // signalled, which is why the "ended" branch leaves m_pid at 0.
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
            return ended || accepts(port);
        },
        startTimeoutMs, 50);
    if (ended) {
        m_problem = QStringLiteral("smbd ended at once; its log ends with:\n%1").arg(logTail());
        return false;
    }
    if (listening) {
        m_pid = pid;
        m_problem.clear();
        return true;
    }
    // stop() acts on m_pid, so it must be set even though this server never became usable. The log
    // is read after stopping, to include what smbd wrote on its way out.
    m_pid = pid;
    stop();
    m_problem = QStringLiteral("smbd did not listen on 127.0.0.1:%1 within %2 s; its log ends with:\n%3")
                    .arg(port)
                    .arg(startTimeoutMs / 1000)
                    .arg(logTail());
    return false;
}

void SambaServer::stop()
{
    if (m_pid <= 0)
        return;
    // smbd leads a session and process group of its own; its helpers and the servers of connections
    // end after it, so the whole group is told to stop and waited for.
    const pid_t group = m_pid;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    // Any nonzero result ends the wait: the pid once reaped, or -1 when there is no child left to
    // wait for.
    if (!test::waitUntil([&] { return ::waitpid(m_pid, &status, WNOHANG) != 0; }, stopTimeoutMs)) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
    }
    m_pid = 0;
    ::kill(-group, SIGTERM);
    // Signal 0 delivers nothing and only tests for existence; the call fails once no process of
    // the group remains.
    if (!test::waitUntil([&] { return ::kill(-group, 0) != 0; }, stopTimeoutMs))
        ::kill(-group, SIGKILL);
}

QString SambaServer::logTail() const
{
    QFile log(m_log);
    if (!log.open(QIODevice::ReadOnly))
        return QStringLiteral("(no log)");
    const QByteArray all = log.readAll();
    // At most the last 2000 bytes, or the whole log when it is shorter.
    return QString::fromLocal8Bit(all.right(2000));
}

std::optional<QByteArray> SambaServer::client(const QStringList &commands, QString *error) const
{
    if (!isRunning()) {
        if (error)
            *error = m_problem;
        return std::nullopt;
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // smbclient reads and prints times in its local zone; fixing it to UTC lets tests compare
    // dates as literal text.
    environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    process.setProcessEnvironment(environment);
    // Relative local file names in commands such as "get" resolve against the state folder.
    process.setWorkingDirectory(m_state);
    process.start(QStringLiteral("smbclient"),
                  {QStringLiteral("--configfile=") + m_config, QStringLiteral("--no-pass"),
                   QStringLiteral("--port=%1").arg(m_port), QStringLiteral("//127.0.0.1/share"),
                   QStringLiteral("--command=") + commands.join(QLatin1Char(';'))});
    // With its input at end of file, smbclient cannot sit waiting for someone to type.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        if (error)
            *error = QStringLiteral("smbclient did not finish");
        return std::nullopt;
    }
    const QByteArray out = process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("smbclient %1 failed (%2): %3%4")
                         .arg(commands.join(QLatin1Char(';')))
                         .arg(process.exitCode())
                         .arg(QString::fromLocal8Bit(out), QString::fromLocal8Bit(err));
        return std::nullopt;
    }
    // Standard error follows standard output even on success, so callers should search the answer
    // rather than compare it whole.
    return out + err;
}

} // namespace varnelle::test
