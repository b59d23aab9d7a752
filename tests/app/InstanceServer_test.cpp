#include "AppTestSupport.h"

#include "app/InstanceHandOver.h"
#include "droplet/HandOverMessage.h"
#include "platform/BuildSettings.h"
#include "platform/FilePath.h"
#include "platform/defaults/UserDefaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <latch>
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

sockaddr_un serverAddress()
{
    const QByteArray path = nativePath(handover::serverName());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::min(size_t(path.size()), sizeof address.sun_path - 1));
    return address;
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
    const sockaddr_un address = serverAddress();
    ::unlink(address.sun_path);
    return ::bind(dead.fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 && socketFile();
}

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
                             [](QObject *child) { return !qobject_cast<QSocketNotifier *>(child); });
    };
    ASSERT_TRUE(spinUntil([&] { return connectionsLeft() == 0; }, 30000));
    EXPECT_EQ(received, QList<QStringList>{{QStringLiteral("/waiting/file.jpg")}});
}

// Two launches at the same moment, against the socket file of an instance that was killed: one becomes
// the instance, the other hands its files over to it and ends, and the instance takes them. The two have
// lists of different lengths, so the instance's log tells whose it took.
TEST(SecondLaunch, TwoLaunchesAtOnceEndWithOneInstanceHoldingBothLists)
{
    TempDir config;
    TempDir runtime;
    TempDir dir;
    ASSERT_EQ(::chmod(nativePath(runtime.path()).constData(), 0700), 0);
    const QString domainFile =
        config.filePath(QStringLiteral("varnelle/") + QString::fromUtf8(build::appId) + QStringLiteral(".plist"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(domainFile).path()));
    ASSERT_TRUE(UserDefaults(domainFile).setValues({{QStringLiteral("loggerIsOn"), true}}));
    QByteArray socketPath;
    {
        EnvironmentScope runtimeScope("XDG_RUNTIME_DIR", nativePath(runtime.path()).constData());
        socketPath = nativePath(handover::serverNameForSettingsFile(domainFile));
    }
    {
        RawClient dead;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(size_t(socketPath.size()), sizeof address.sun_path);
        std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
        ASSERT_EQ(::bind(dead.fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    struct Launch {
        QStringList files;
        QProcess process;
        QByteArray errors;
    };
    Launch launches[2];
    launches[0].files = {dir.filePath(QStringLiteral("one.txt"))};
    launches[1].files = {dir.filePath(QStringLiteral("-two.txt")), dir.filePath(QStringLiteral("three.txt"))};
    for (Launch &launch : launches) {
        for (const QString &file : launch.files) {
            QFile made(file);
            ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        }
        launch.process.setProcessEnvironment(environment);
        launch.process.setStandardOutputFile(QProcess::nullDevice());
        QObject::connect(&launch.process, &QProcess::readyReadStandardError,
                         [&launch] { launch.errors += launch.process.readAllStandardError(); });
    }
    for (Launch &launch : launches)
        launch.process.start(QStringLiteral(VARNELLE_PROGRAM), launch.files);
    const auto ended = [&](int index) { return launches[index].process.state() == QProcess::NotRunning; };
    const bool oneEnded = spinUntil([&] { return ended(0) || ended(1); }, 60000);
    const int gone = ended(0) ? 0 : 1;
    Launch &second = launches[gone];
    Launch &instance = launches[1 - gone];
    const QByteArray taken = QByteArray("taking ") + QByteArray::number(second.files.size())
                             + " files handed over by a later launch";
    EXPECT_TRUE(oneEnded) << "both launches still run";
    if (oneEnded) {
        EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.process.exitCode(), 0) << second.errors.toStdString();
        EXPECT_TRUE(spinUntil([&] { return instance.errors.contains(taken); }, 60000)) << instance.errors.toStdString();
        EXPECT_EQ(instance.process.state(), QProcess::Running);
    }
    for (Launch &launch : launches) {
        if (launch.process.state() != QProcess::NotRunning)
            ::kill(pid_t(launch.process.processId()), SIGTERM);
        EXPECT_TRUE(spinUntil([&] { return launch.process.state() == QProcess::NotRunning; }, 60000));
    }
}
