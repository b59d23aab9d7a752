#include "AppTestSupport.h"

#include "app/InstanceHandOver.h"
#include "droplet/DropletSettings.h"
#include "droplet/HandOverMessage.h"
#include "droplet/core/HandOverWire.h"
#include "platform/BuildSettings.h"
#include "platform/FilePath.h"
#include "platform/defaults/UserDefaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <latch>
#include <memory>
#include <linux/capability.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// The address of the socket at `path`; one too long for an address goes through /proc and a descriptor
// of its folder, which `folder` keeps open (a raw stand-in for a client or a dead instance).
sockaddr_un addressOf(const QByteArray &path, std::shared_ptr<int> *folder = nullptr)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    QByteArray reachable = path;
    if (size_t(path.size()) >= sizeof address.sun_path && folder) {
        const qsizetype slash = path.lastIndexOf('/');
        const int descriptor = ::open(path.left(slash).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        *folder = std::shared_ptr<int>(new int(descriptor), [](int *fd) {
            ::close(*fd);
            delete fd;
        });
        reachable = "/proc/self/fd/" + QByteArray::number(descriptor) + path.mid(slash);
    }
    std::memcpy(address.sun_path, reachable.constData(), std::min(size_t(reachable.size()), sizeof address.sun_path - 1));
    return address;
}

sockaddr_un serverAddress()
{
    return addressOf(nativePath(handover::serverName()));
}

// A raw client socket, closed with the test.
struct RawClient {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ~RawClient() { ::close(fd); }
    bool connectTo(const sockaddr_un &address)
    {
        return ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    }
    // What the server sent once it closed its end; nullopt while it is still open.
    std::optional<QByteArray> answerOnceClosed()
    {
        pollfd entry{fd, POLLIN, 0};
        while (::poll(&entry, 1, 0) == 1) {
            char buffer[64];
            const ssize_t count = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (count <= 0)
                return received;
            received.append(buffer, count);
        }
        return std::nullopt;
    }
    QByteArray received;
};

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
    bool operator==(const FileIdentity &) const = default;
};

std::optional<FileIdentity> socketFile()
{
    struct stat status {};
    if (::lstat(nativePath(handover::serverName()).constData(), &status) != 0)
        return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino, status.st_mode};
}

// Sends from another thread while this one serves the socket; true when the server confirmed.
bool handOverWhileServing(InstanceServer &server, const QStringList &files)
{
    QStringList received;
    const QMetaObject::Connection connection = QObject::connect(
        &server, &InstanceServer::filesReceived, &server, [&](const QStringList &paths) { received = paths; });
    bool sent = false;
    std::thread sender([&] { sent = handover::sendToRunningInstance(files, 10000); });
    spinUntil([&] { return !received.isEmpty(); }, 30000);
    sender.join();
    QObject::disconnect(connection);
    return sent && received == files;
}

// A socket bound and closed without its file being removed, as a killed instance leaves it.
bool leaveDeadSocketFile()
{
    RawClient dead;
    const QByteArray path = nativePath(handover::serverName());
    std::shared_ptr<int> folder;
    const sockaddr_un address = addressOf(path, &folder);
    ::unlink(path.constData());
    return ::bind(dead.fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 && socketFile();
}

// Listens and sends at the socket path it is given, and writes what became of each.
const bool unreachableSocketEntry = registerChildEntry("unreachable-socket", [](const QStringList &arguments) {
    const std::string path = nativePath(arguments.value(0)).toStdString();
    const plain::LocalListen listening = plain::listenOnLocalSocket(path);
    std::string problem;
    const handover::wire::Reply reply = handover::wire::send(path, handover::wire::encode(handover::wire::openFilesMagic, {"/a"}), 1000, &problem);
    std::printf("listen: %s: %s\nsend: %s\n",
                listening.outcome == plain::LocalListen::Outcome::failed ? "failed" : "not failed", listening.problem.c_str(),
                reply.outcome == handover::wire::Reply::Outcome::noAnswer ? problem.c_str() : "answered");
    return 0;
});

} // namespace

// A sender that stops half-way through its message holds nothing up: others are served meanwhile, and
// it is dropped after the time limit with no answer and nothing received.
TEST(InstanceServer, AStalledSenderIsDroppedWithoutBlockingOthers)
{
    InstanceServer server;
    ASSERT_TRUE(server.listen());
    int receivedCount = 0;
    QObject::connect(&server, &InstanceServer::filesReceived, [&] { ++receivedCount; });

    RawClient stalled;
    ASSERT_TRUE(stalled.connectTo(serverAddress()));
    const QByteArray message = handover::encode({QStringLiteral("/stalled/file.jpg")});
    ASSERT_EQ(::send(stalled.fd, message.constData(), size_t(message.size() / 2), MSG_NOSIGNAL), message.size() / 2);

    EXPECT_TRUE(handOverWhileServing(server, {QStringLiteral("/served/-a\nb.jpg")}));
    EXPECT_EQ(stalled.answerOnceClosed(), std::nullopt) << "the stalled sender is still waited for";

    std::optional<QByteArray> answer;
    ASSERT_TRUE(spinUntil([&] { return (answer = stalled.answerOnceClosed()).has_value(); },
                          InstanceServer::readTimeLimitMs + 30000));
    EXPECT_EQ(*answer, QByteArray());
    EXPECT_EQ(receivedCount, 1);
}

// Every whole message gets exactly one answer and nothing after it: the confirmation's own bytes, or for
// a droplet run that is not taken, the refusal with its reason for the droplet to show.
TEST(InstanceServer, AnswersAreExactlyTheConfirmationOrARefusalWithItsReason)
{
    InstanceServer server;
    ASSERT_TRUE(server.listen());
    TempDir dir;
    struct Row {
        const char *name;
        QByteArray message;
        QByteArray answerStart;
        QString reasonHolds;
    };
    const QString missingSettings = dir.filePath(QStringLiteral("Gone/Settings.plist"));
    const Row rows[] = {
        {"files to open", handover::encode({QStringLiteral("/p/a.jpg")}), QByteArrayLiteral("OK\n"), QString()},
        {"a droplet run whose settings are gone", handover::encodeDropletRun(missingSettings, {QStringLiteral("/p/a.jpg")}),
         QByteArrayLiteral("NO\n"), missingSettings},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        RawClient client;
        ASSERT_TRUE(client.connectTo(serverAddress()));
        ASSERT_EQ(::send(client.fd, row.message.constData(), size_t(row.message.size()), MSG_NOSIGNAL), row.message.size());
        std::optional<QByteArray> answer;
        ASSERT_TRUE(spinUntil([&] { return (answer = client.answerOnceClosed()).has_value(); }, 30000));
        if (row.reasonHolds.isEmpty()) {
            EXPECT_EQ(*answer, row.answerStart);
        } else {
            EXPECT_TRUE(answer->startsWith(row.answerStart)) << answer->toStdString();
            EXPECT_TRUE(QString::fromUtf8(answer->mid(row.answerStart.size())).contains(row.reasonHolds))
                << answer->toStdString();
        }
    }
}

// A sender that shuts down its writing side after its message (as socat does) still reads the answer: a
// whole message is answered and taken; one that ends half-way is dropped with no answer and nothing taken.
TEST(InstanceServer, ASenderThatStopsWritingAfterItsMessageIsAnswered)
{
    InstanceServer server;
    ASSERT_TRUE(server.listen());
    QList<QStringList> received;
    QObject::connect(&server, &InstanceServer::filesReceived, [&](const QStringList &paths) { received << paths; });
    const QByteArray message = handover::encode({QStringLiteral("/half-closed/a.jpg"), QStringLiteral("/half-closed/b.jpg")});
    struct Row {
        const char *name;
        qsizetype sent;
        QByteArray answer;
        QList<QStringList> taken;
    };
    const Row rows[] = {
        {"whole message", message.size(), QByteArrayLiteral("OK\n"),
         {{QStringLiteral("/half-closed/a.jpg"), QStringLiteral("/half-closed/b.jpg")}}},
        {"message cut short", message.size() - 3, QByteArray(), {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        received.clear();
        RawClient client;
        ASSERT_TRUE(client.connectTo(serverAddress()));
        // Both before the server reads anything, so that it sees the message and the end together.
        ASSERT_EQ(::send(client.fd, message.constData(), size_t(row.sent), MSG_NOSIGNAL), row.sent);
        ASSERT_EQ(::shutdown(client.fd, SHUT_WR), 0);
        std::optional<QByteArray> answer;
        ASSERT_TRUE(spinUntil([&] { return (answer = client.answerOnceClosed()).has_value(); }, 30000));
        EXPECT_EQ(*answer, row.answer);
        EXPECT_EQ(received, row.taken);
    }
}

// The droplet program says what it handed to the running program: the files of a run, or, opened without
// files, the droplet's settings for editing, when nothing is processed.
TEST(InstanceServer, TheDropletProgramLogsWhatItHandedOver)
{
    TempDir dir;
    const QString appId = QString::fromUtf8(build::appId);
    const QString settingsPath = dir.filePath(QStringLiteral("Settings.plist"));
    ASSERT_TRUE(droplet::writeDropletSettings(
                    droplet::makeDropletSettings({{QStringLiteral("composite actions array"), QVariantList{}}}, {},
                                                 QStringLiteral("/bin/true"), appId),
                    settingsPath)
                    .isEmpty());
    // The droplet starts nothing but reads the program's settings: they name its location and log.
    UserDefaults host(UserDefaults::domainFilePath(appId));
    const QStringList hostKeys{QStringLiteral("location"), QStringLiteral("loggerIsOn")};
    ASSERT_TRUE(host.setValues({{hostKeys[0], QStringLiteral("/bin/true")}, {hostKeys[1], true}}));
    const auto restore = qScopeGuard([&] { host.setValues({}, hostKeys); });
    InstanceServer server; // without a starter, runs and edits are taken and held
    ASSERT_TRUE(server.listen());
    const QByteArray run = "handed the files to the running host application\n";
    const QByteArray edit = "handed the droplet's settings to the running host application for editing\n";
    const struct {
        const char *name;
        QStringList files;
        QByteArray said;
        QByteArray notSaid;
    } rows[] = {
        {"a run", {dir.filePath(QStringLiteral("photo.jpg"))}, run, edit},
        {"opened for editing", {}, edit, run},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QProcess droplet;
        droplet.start(QStringLiteral(VARNELLE_DROPLET_PROGRAM),
                      QStringList{QStringLiteral("--settings"), settingsPath, QStringLiteral("--")} + row.files);
        ASSERT_TRUE(spinUntil([&] { return droplet.state() == QProcess::NotRunning; }, 60000));
        const QByteArray log = droplet.readAllStandardError();
        EXPECT_EQ(droplet.exitCode(), 0) << log.toStdString();
        EXPECT_TRUE(log.contains(row.said)) << log.toStdString();
        EXPECT_FALSE(log.contains(row.notSaid)) << log.toStdString();
    }
}

// The socket file of an instance that died is replaced; that of a live instance is left alone, and the
// live instance keeps serving. The file is the user's alone and goes with the server that made it.
TEST(InstanceServer, AStaleSocketFileIsReplacedALiveOneIsNot)
{
    ASSERT_TRUE(leaveDeadSocketFile());

    auto live = std::make_unique<InstanceServer>();
    ASSERT_TRUE(live->listen());
    const std::optional<FileIdentity> liveFile = socketFile();
    ASSERT_TRUE(liveFile);
    EXPECT_EQ(liveFile->mode & 07777, mode_t(0600));

    {
        InstanceServer second;
        EXPECT_FALSE(second.listen());
    }
    EXPECT_EQ(socketFile(), liveFile) << "neither the second listen nor its end touched the live file";
    EXPECT_TRUE(handOverWhileServing(*live, {QStringLiteral("/still/served.jpg")}));

    live.reset();
    EXPECT_EQ(socketFile(), std::nullopt);
}

// A private folder whose path is longer than a local socket's address holds (a runtime folder deep in a
// home folder): the socket is made in it all the same, a dead one there is replaced, a live one is taken
// for what it is, and files are handed over.
TEST(InstanceServer, AFolderLongerThanASocketAddressServesAsAnyOther)
{
    TempDir base;
    const QString folder = makePrivateFolderOfLength(base.path(), 120);
    ASSERT_FALSE(folder.isEmpty());
    const EnvironmentScope runtimeScope("XDG_RUNTIME_DIR", nativePath(folder).constData());
    ASSERT_TRUE(handover::serverName().startsWith(folder + QLatin1Char('/')));
    ASSERT_TRUE(leaveDeadSocketFile());

    auto live = std::make_unique<InstanceServer>();
    ASSERT_TRUE(live->listen()) << live->notListeningReason().toStdString();
    const std::optional<FileIdentity> liveFile = socketFile();
    ASSERT_TRUE(liveFile);
    EXPECT_TRUE(S_ISSOCK(liveFile->mode));
    EXPECT_EQ(liveFile->mode & 07777, mode_t(0600));
    {
        InstanceServer second;
        EXPECT_FALSE(second.listen());
        EXPECT_EQ(second.notListeningReason(), QStringLiteral("the local socket %1 is taken").arg(handover::serverName()));
    }
    EXPECT_EQ(socketFile(), liveFile);
    EXPECT_TRUE(handOverWhileServing(*live, {QStringLiteral("/deep/served.jpg")}));
    live.reset();
    EXPECT_EQ(socketFile(), std::nullopt);
}

// Where the socket's path is too long for an address and /proc, through which a shorter one reaches it,
// is not there, listening and sending fail saying so: no one claims the socket is taken, or that no
// program listens.
TEST(InstanceServer, ASocketNoAddressReachesIsSaid)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to hide /proc in a mount namespace";
    QByteArray out, err;
    if (runProgram(QStringLiteral("unshare"), {QStringLiteral("--mount"), QStringLiteral("true")}, &out, &err) != 0)
        GTEST_SKIP() << "no mount namespace here: " << err.toStdString();
    TempDir base;
    const QString folder = makePrivateFolderOfLength(base.path(), 120);
    ASSERT_FALSE(folder.isEmpty());
    const QString socket = folder + QStringLiteral("/varnelle-0123456789abcdef");
    const QStringList command{QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                              QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                              QStringLiteral("mount -t tmpfs tmpfs /proc && exec \"$@\""), QStringLiteral("sh"),
                              testProgramPath()};
    ASSERT_EQ(runProgram(QStringLiteral("unshare"), command + childProgramArguments(QStringLiteral("unreachable-socket"), {socket}),
                         &out, &err),
              0)
        << err.toStdString();
    const QString reason = QStringLiteral("its path is longer than the 107 bytes a local socket's address holds, and /proc, "
                                          "through which a shorter one reaches it, is not mounted");
    EXPECT_EQ(QString::fromUtf8(out), QStringLiteral("listen: failed: %1\nsend: the local socket %2 cannot be reached: %1\n")
                                          .arg(reason, socket));
    EXPECT_FALSE(QFileInfo::exists(socket));
}

// Two instances starting at the same moment against the file a dead one left: one of them listens, the
// other sees it, and the socket file that remains is the live one's. Run a number of times, since the
// two starts must overlap for a fault to show.
TEST(InstanceServer, TwoInstancesStartingAtOnceAgainstADeadFileLeaveOneListening)
{
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(leaveDeadSocketFile());
        std::latch start(2);
        std::latch listened(2);
        std::latch checked(1);
        std::atomic<int> listening = 0;
        const auto instance = [&] {
            InstanceServer server; // its notifier belongs to this thread
            start.arrive_and_wait();
            if (server.listen())
                ++listening;
            listened.count_down();
            checked.wait();
        };
        std::unique_ptr<QThread> first(QThread::create(instance));
        std::unique_ptr<QThread> second(QThread::create(instance));
        first->start();
        second->start();
        listened.wait();
        EXPECT_EQ(listening.load(), 1);
        RawClient client;
        EXPECT_TRUE(client.connectTo(serverAddress())) << "the socket file left is the listening instance's";
        checked.count_down();
        first->wait();
        second->wait();
        EXPECT_EQ(socketFile(), std::nullopt);
        if (HasFailure())
            break;
    }
}

// A sender running as another user is refused before anything it sends is read: no answer, nothing
// received, and the server goes on serving its own user. The sender keeps only the right to pass the
// private folder's permissions, as a process of another user that got hold of the path would need.
TEST(InstanceServer, ASenderOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to send as another user id";
    InstanceServer server;
    ASSERT_TRUE(server.listen());
    int receivedCount = 0;
    QObject::connect(&server, &InstanceServer::filesReceived, [&] { ++receivedCount; });
    const sockaddr_un address = serverAddress();
    const QByteArray message = handover::encode({QStringLiteral("/foreign/file.jpg")});

    // Only system calls between fork and _exit: this process has threads.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const uid_t nobody = 65534;
        ::prctl(PR_SET_KEEPCAPS, 1);
        if (::setresgid(nobody, nobody, nobody) != 0 || ::setresuid(nobody, nobody, nobody) != 0)
            ::_exit(3);
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct capabilities[2]{};
        capabilities[0].effective = capabilities[0].permitted = 1u << CAP_DAC_OVERRIDE;
        if (::syscall(SYS_capset, &header, capabilities) != 0)
            ::_exit(4);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
            ::_exit(5);
        ::send(fd, message.constData(), size_t(message.size()), MSG_NOSIGNAL);
        char answer[8];
        const ssize_t count = ::recv(fd, answer, sizeof answer, 0);
        // Closed with the message unread: an end of file, or a reset.
        ::_exit(count == 0 || (count < 0 && errno == ECONNRESET) ? 0 : count > 0 ? 1 : 6);
    }
    int status = 0;
    bool ended = false;
    ASSERT_TRUE(spinUntil([&] { return ended = ended || ::waitpid(child, &status, WNOHANG) == child; }, 30000));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "0: closed without an answer; 1: answered; other: the sender failed";
    EXPECT_TRUE(handOverWhileServing(server, {QStringLiteral("/own/file.jpg")}));
    EXPECT_EQ(receivedCount, 1);
}

// A launch that stopped waiting for the answer (a still-starting instance did not read in time) starts
// on its own with its files: its message, read later, is not taken a second time.
TEST(InstanceServer, AMessageWhoseSenderHasGoneIsNotTaken)
{
    InstanceServer server;
    ASSERT_TRUE(server.listen());
    QList<QStringList> received;
    QObject::connect(&server, &InstanceServer::filesReceived, [&](const QStringList &paths) { received << paths; });
    {
        RawClient gone;
        ASSERT_TRUE(gone.connectTo(serverAddress()));
        const QByteArray message = handover::encode({QStringLiteral("/gone/file.jpg")});
        ASSERT_EQ(::send(gone.fd, message.constData(), size_t(message.size()), MSG_NOSIGNAL), message.size());
    }
    EXPECT_TRUE(handOverWhileServing(server, {QStringLiteral("/waiting/file.jpg")}));
    // Every accepted connection has been read to its end once none is left.
    const auto connectionsLeft = [&] {
        const QObjectList children = server.children();
        return std::count_if(children.begin(), children.end(),
                             [](QObject *child) {
                                 return !qobject_cast<QSocketNotifier *>(child) && !qobject_cast<DropletRunQueue *>(child);
                             });
    };
    ASSERT_TRUE(spinUntil([&] { return connectionsLeft() == 0; }, 30000));
    EXPECT_EQ(received, QList<QStringList>{{QStringLiteral("/waiting/file.jpg")}});
}

namespace {
// The settings and socket folders of programs started by a test, and the programs, each with what it
// wrote to its standard error.
struct LaunchFolders {
    TempDir config;
    TempDir runtime;
    TempDir files;
    // The runtime folder's path is this long when set (made inside `runtime`).
    int runtimeLength = 0;
    QString runtimePath;
    QString domainFile() const
    {
        return config.filePath(QStringLiteral("varnelle/") + QString::fromUtf8(build::appId) + QStringLiteral(".plist"));
    }
    // With the log on, so that the instance says what it took.
    bool prepare()
    {
        runtimePath = runtimeLength ? makePrivateFolderOfLength(runtime.path(), runtimeLength) : runtime.path();
        return !runtimePath.isEmpty() && ::chmod(nativePath(runtime.path()).constData(), 0700) == 0
               && QDir().mkpath(QFileInfo(domainFile()).path())
               && UserDefaults(domainFile()).setValues({{QStringLiteral("loggerIsOn"), true}});
    }
    QByteArray socketPath() const
    {
        EnvironmentScope runtimeScope("XDG_RUNTIME_DIR", nativePath(runtimePath).constData());
        return nativePath(handover::serverNameForSettingsFile(domainFile()));
    }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimePath);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return environment;
    }
};

struct Launch {
    QStringList arguments;
    QProcess process;
    QByteArray errors;

    void start(const LaunchFolders &folders)
    {
        process.setProcessEnvironment(folders.environment());
        process.setWorkingDirectory(folders.files.path());
        process.setStandardOutputFile(QProcess::nullDevice());
        QObject::connect(&process, &QProcess::readyReadStandardError,
                         [this] { errors += process.readAllStandardError(); });
        process.start(QStringLiteral(VARNELLE_PROGRAM), arguments);
    }
    bool ended() const { return process.state() == QProcess::NotRunning; }
    bool endsWell()
    {
        return spinUntil([this] { return ended(); }, 60000) && process.exitStatus() == QProcess::NormalExit
               && process.exitCode() == 0;
    }
    // The instance's log line for the files it took from a later launch.
    bool tookHandedFiles(qsizetype count)
    {
        const QByteArray line = "taking " + QByteArray::number(count) + " files handed over by a later launch";
        return spinUntil([&] { return errors.contains(line); }, 60000);
    }
    ~Launch()
    {
        if (!ended())
            ::kill(pid_t(process.processId()), SIGTERM);
        EXPECT_TRUE(spinUntil([this] { return ended(); }, 60000));
    }
};

bool makeEmptyFiles(const LaunchFolders &folders, const QStringList &names)
{
    for (const QString &name : names) {
        QFile made(folders.files.filePath(name));
        if (!made.open(QIODevice::WriteOnly))
            return false;
    }
    return true;
}
} // namespace

// Two launches at the same moment, against the socket file of an instance that was killed: one becomes
// the instance, the other hands its files over to it and ends, and the instance takes them. The two have
// lists of different lengths, so the instance's log tells whose it took.
TEST(SecondLaunch, TwoLaunchesAtOnceEndWithOneInstanceHoldingBothLists)
{
    LaunchFolders folders;
    ASSERT_TRUE(folders.prepare());
    {
        const QByteArray socketPath = folders.socketPath();
        RawClient dead;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(size_t(socketPath.size()), sizeof address.sun_path);
        std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
        ASSERT_EQ(::bind(dead.fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    }
    ASSERT_TRUE(makeEmptyFiles(folders, {QStringLiteral("one.txt"), QStringLiteral("-two.txt"), QStringLiteral("three.txt")}));
    Launch launches[2];
    launches[0].arguments = {folders.files.filePath(QStringLiteral("one.txt"))};
    launches[1].arguments = {folders.files.filePath(QStringLiteral("-two.txt")),
                             folders.files.filePath(QStringLiteral("three.txt"))};
    for (Launch &launch : launches)
        launch.start(folders);
    ASSERT_TRUE(spinUntil([&] { return launches[0].ended() || launches[1].ended(); }, 60000)) << "both launches still run";
    Launch &second = launches[0].ended() ? launches[0] : launches[1];
    Launch &instance = launches[0].ended() ? launches[1] : launches[0];
    EXPECT_TRUE(second.endsWell()) << second.errors.toStdString();
    EXPECT_TRUE(instance.tookHandedFiles(second.arguments.size())) << instance.errors.toStdString();
    EXPECT_FALSE(instance.ended());
}

// Launches under a runtime folder whose path is longer than a local socket's address holds: the first one
// is the only main program, and later ones, several at once, hand their files to it and end.
TEST(SecondLaunch, LaunchesUnderADeepRuntimeFolderHandTheirFilesToOneInstance)
{
    LaunchFolders folders;
    folders.runtimeLength = 120;
    ASSERT_TRUE(folders.prepare());
    ASSERT_TRUE(makeEmptyFiles(folders, {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")}));
    Launch instance;
    instance.start(folders);
    ASSERT_TRUE(spinUntil([&] { return instance.errors.contains("MainController: start-up"); }, 60000))
        << instance.errors.toStdString();
    Launch later[3];
    for (int i = 0; i < 3; ++i) {
        for (const char *name : {"a.txt", "b.txt", "c.txt"}) // one file for the first, two, then three
            if (later[i].arguments.size() <= i)
                later[i].arguments << folders.files.filePath(QString::fromLatin1(name));
        later[i].start(folders);
    }
    for (Launch &launch : later)
        EXPECT_TRUE(launch.endsWell()) << launch.errors.toStdString();
    for (qsizetype count = 1; count <= 3; ++count)
        EXPECT_TRUE(instance.tookHandedFiles(count)) << instance.errors.toStdString();
    EXPECT_FALSE(instance.ended());
    EXPECT_FALSE(instance.errors.contains("cannot hand their files")) << instance.errors.toStdString();
}

// Every argument of a launch is a file, even one the toolkit would read as its own option: names that
// begin with "-", given relative to the current folder, reach the instance whole.
TEST(SecondLaunch, ArgumentsThatLookLikeToolkitOptionsAreFiles)
{
    LaunchFolders folders;
    ASSERT_TRUE(folders.prepare());
    const QStringList names{QStringLiteral("-reverse"), QStringLiteral("-style"), QStringLiteral("-x.txt")};
    ASSERT_TRUE(makeEmptyFiles(folders, names));
    Launch instance;
    instance.start(folders);
    ASSERT_TRUE(spinUntil([&] { return instance.errors.contains("MainController: start-up"); }, 60000))
        << instance.errors.toStdString();
    Launch second;
    second.arguments = QStringList{QStringLiteral("--")} + names; // the usual end of options is no file
    second.start(folders);
    EXPECT_TRUE(second.endsWell()) << second.errors.toStdString();
    EXPECT_TRUE(instance.tookHandedFiles(names.size())) << instance.errors.toStdString();
}
