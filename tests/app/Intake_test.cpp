#include "AppTestSupport.h"

#include "app/InstanceHandOver.h"
#include "core/engine/ProcessingEngine.h"
#include "core/model/DataModel.h"
#include "core/model/FileList.h"
#include "platform/FilePath.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/volumes/MountTable.h"
#include "views/main/AddPanel.h"

#include <QDir>
#include <QGuiApplication>
#include <QDropEvent>
#include <QLocalSocket>
#include <QMainWindow>
#include <QMimeData>
#include <QScreen>

#include <atomic>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {
const QString overlapTitle = QStringLiteral("Some files could not be added.");
const QString readOnlyTitle = QStringLiteral("Some files could not be added because they are on a read-only volume.");

// A folder on a read-only mount of this machine that a test may name, if there is one.
std::optional<QString> readOnlyFolder()
{
    for (const MountEntry &entry : currentMountTable())
        if (entry.readOnly && entry.mountPoint != QLatin1String("/") && QFileInfo(entry.mountPoint).isDir() &&
            (entry.mountPoint.startsWith(QLatin1String("/sys")) || entry.mountPoint.startsWith(QLatin1String("/usr")) ||
             entry.mountPoint.startsWith(QLatin1String("/snap")) || entry.mountPoint.startsWith(QLatin1String("/boot"))))
            return entry.mountPoint;
    return std::nullopt;
}

// A read-only volume of the test's own, holding one file: a tmpfs mounted on `folder` and made read-only,
// in a mount namespace of the main thread alone (the program reads the main thread's mount table, in
// /proc/self), which the thread leaves again at the end; no other process sees it. It needs root, as CI
// has; elsewhere `file` falls back to a read-only mount of the machine when there is one, else is empty.
class ReadOnlyVolume {
public:
    explicit ReadOnlyVolume(const QString &folder)
    {
        if (::geteuid() == 0)
            mount(folder);
        if (file.isEmpty())
            file = readOnlyFolder().value_or(QString());
    }
    ~ReadOnlyVolume()
    {
        if (!m_mountPoint.isEmpty())
            ::umount2(m_mountPoint.constData(), MNT_DETACH);
        // Back to the machine's namespace, unless a thread started meanwhile shares the main thread's
        // file-system state (the kernel then refuses): the thread stays in its private copy, the volume gone.
        if (m_entered)
            ::setns(m_home, CLONE_NEWNS);
        if (m_home >= 0)
            ::close(m_home);
    }
    ReadOnlyVolume(const ReadOnlyVolume &) = delete;
    ReadOnlyVolume &operator=(const ReadOnlyVolume &) = delete;

    QString file;

private:
    void mount(const QString &folder)
    {
        m_home = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
        if (m_home < 0 || ::unshare(CLONE_NEWNS) != 0)
            return;
        m_entered = true;
        const QByteArray point = nativePath(folder);
        // Private first: a mount made under a shared one would reach the machine's namespace too.
        if (!QDir().mkpath(folder) || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tmpfs", point.constData(), "tmpfs", 0, "size=64k") != 0)
            return;
        m_mountPoint = point;
        const QString inside = folder + QStringLiteral("/on-read-only.txt");
        if (writeFile(inside, "kept") && ::mount(nullptr, point.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0)
            file = inside;
    }

    int m_home = -1;
    bool m_entered = false;
    QByteArray m_mountPoint;
};
} // namespace

TEST(FileIntake, OneAlertPerKindAndBeepsWhenNotInteractive)
{
    TempDir dir;
    RecordingAlerts alerts;
    std::unique_ptr<RunningApplication> app = startForTest({});
    MainController &controller = *app->controller;
    const QStringList files = makeFiles(dir.path(), QStringLiteral("f"), 3);
    QDir().mkpath(dir.filePath(QStringLiteral("sub")));
    const QStringList inner = makeFiles(dir.filePath(QStringLiteral("sub")), QStringLiteral("g"), 2);
    SourceListData &list = DataModel::shared().sourceList;

    EXPECT_TRUE(controller.addFilePaths({}, true));
    EXPECT_TRUE(alerts.titles.isEmpty());

    controller.addFilePaths({files[0], dir.filePath(QStringLiteral("sub"))}, true);
    EXPECT_EQ(list.value().size(), 2);
    EXPECT_TRUE(alerts.titles.isEmpty());

    // Already listed (under another spelling), inside a listed folder, twice: one alert.
    const QString sameFile = dir.path() + QStringLiteral("/./sub/../") + QFileInfo(files[0]).fileName();
    controller.addFilePaths({sameFile, inner[0], inner[1], files[1]}, true);
    EXPECT_EQ(alerts.titles, QStringList{overlapTitle});
    EXPECT_EQ(list.value().size(), 3) << "the good path is added";

    alerts.titles.clear();
    controller.addFilePaths({files[0], inner[0], inner[1]}, false);
    EXPECT_TRUE(alerts.titles.isEmpty());
    EXPECT_EQ(alerts.beeps, 3);

    const ReadOnlyVolume volume(dir.filePath(QStringLiteral("volume")));
    if (!volume.file.isEmpty()) {
        alerts.titles.clear();
        controller.addFilePaths({volume.file, files[1], files[2]}, true);
        EXPECT_EQ(alerts.titles, (QStringList{readOnlyTitle, overlapTitle})) << "read-only first, then overlap";
        EXPECT_FALSE(list.value().contains(volume.file));
        EXPECT_TRUE(list.value().contains(files[2]));
    }
}

// Files dropped on the window outside the table, as a file manager drops them: their addresses in a URI list,
// a name that is not UTF-8 percent-encoded byte for byte. A drag that carries files is taken as a copy, one
// without files is left to the window; the drop adds the files as the user's own addition, with its alerts:
// one on a read-only volume is refused and said so, and the item is shown.
TEST(FileIntake, FilesDroppedOnTheWindowAreAddedWithEveryByteOfTheirNames)
{
    TempDir dir;
    RecordingAlerts alerts;
    std::unique_ptr<RunningApplication> app = startForTest({});
    MainController &controller = *app->controller;
    QMainWindow *window = controller.window();
    ASSERT_TRUE(window);
    const QStringList files = makeFiles(dir.path(), QStringLiteral("d"), 1);
    const QByteArray oddName = nativePath(dir.path()) + "/caf\xe9 \xff.txt";
    ASSERT_TRUE(writeFile(pathFromNative(oddName), "odd"));
    const ReadOnlyVolume volume(dir.filePath(QStringLiteral("volume")));

    QMimeData text;
    text.setText(QStringLiteral("no files"));
    QDragEnterEvent textEnter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &textEnter);
    EXPECT_FALSE(textEnter.isAccepted()) << "a drag without files";

    QByteArray uriList = QUrl::fromLocalFile(files[0]).toEncoded() + "\r\n"
                         + "file://" + oddName.toPercentEncoding("/") + "\r\n";
    if (!volume.file.isEmpty())
        uriList += QUrl::fromLocalFile(volume.file).toEncoded() + "\r\n";
    QMimeData dragged;
    dragged.setData(QStringLiteral("text/uri-list"), uriList);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);

    const QStringList listed = DataModel::shared().sourceList.value();
    ASSERT_EQ(listed.size(), 2) << listed.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(listed[0], files[0]);
    EXPECT_EQ(nativePath(listed[1]), oddName);
    EXPECT_EQ(alerts.titles, volume.file.isEmpty() ? QStringList() : QStringList{readOnlyTitle});
    EXPECT_TRUE(spinUntil(
        [] {
            const std::shared_ptr<const FileList> shown = ProcessingEngine::shared().currentFileList();
            return shown && shown->files().size() == 2;
        },
        30000))
        << "the dropped files are shown";
    std::remove(oddName.constData()); // the temporary folder's removal cannot name it
}

TEST(FileIntake, HandOverMessages)
{
    const QString odd = pathFromNative(QByteArray("/tmp/caf\xe9 -x\nname"));
    const QStringList paths{QStringLiteral("/a b/c.jpg"), QStringLiteral("/-rf"), odd};
    const QByteArray good = handover::encode(paths);
    bool complete = false;
    EXPECT_EQ(handover::decode(good, &complete), std::optional<QStringList>(paths));
    EXPECT_TRUE(complete);
    EXPECT_EQ(handover::decode(good.left(good.size() - 3), &complete), std::optional<QStringList>(QStringList()));
    EXPECT_FALSE(complete) << "a message cut short waits for the rest";

    QByteArray relative = handover::encode({QStringLiteral("/ok")});
    relative[relative.size() - 3] = 'x'; // "/ok" becomes "xok"
    QByteArray withNul = handover::encode({QStringLiteral("/a_b")});
    withNul[withNul.size() - 2] = '\0';
    QByteArray hugeCount = handover::encode({});
    hugeCount[hugeCount.size() - 4] = char(0x7f);
    const struct Row {
        const char *name;
        QByteArray message;
    } refused[] = {
        {"foreign header", QByteArray("GET / HTTP/1.1\r\n\r\n")},
        {"relative path", relative},
        {"NUL inside a path", withNul},
        {"absurd count", hugeCount},
        {"trailing bytes", good + "x"},
        {"oversized", QByteArray(handover::maximumMessageSize + 1, 'V')},
    };
    for (const Row &row : refused) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(handover::decode(row.message), std::nullopt);
    }
}

TEST(FileIntake, RunningInstanceTakesHandedFilesAndRefusesGarbage)
{
    TempDir dir;
    RecordingAlerts alerts;
    std::unique_ptr<RunningApplication> app = startForTest({});
    const QStringList files = makeFiles(dir.path(), QStringLiteral("h"), 2);

    // Garbage is refused without touching the list; the server keeps serving.
    QLocalSocket intruder;
    intruder.connectToServer(handover::serverName());
    ASSERT_TRUE(intruder.waitForConnected(5000));
    intruder.write("GET / HTTP/1.1\r\n\r\n");
    intruder.flush();
    ASSERT_TRUE(spinUntil([&] { return intruder.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_TRUE(DataModel::shared().sourceList.value().isEmpty());

    bool sent = false;
    std::thread sender([&] { sent = handover::sendToRunningInstance(files, 10000); });
    ASSERT_TRUE(spinUntil([&] { return DataModel::shared().sourceList.value().size() == 2; }));
    sender.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(DataModel::shared().sourceList.value(), files);
}

// A launch while this instance is still starting: its socket is claimed first, hand-overs that arrive
// before the controller exists are confirmed and held, and the controller takes them once it is made, in
// the order they came, after the files of its own command line.
TEST(FileIntake, HandOversBeforeTheControllerIsMadeAreTakenOnceItIs)
{
    TempDir dir;
    RecordingAlerts alerts;
    const QStringList own = makeFiles(dir.path(), QStringLiteral("own"), 1);
    const QList<QStringList> handed{makeFiles(dir.path(), QStringLiteral("first"), 2),
                                    makeFiles(dir.path(), QStringLiteral("second"), 1)};
    std::unique_ptr<InstanceServer> server;
    ASSERT_FALSE(handOverOrClaimInstance(own, server));
    ASSERT_TRUE(server && server->isListening());
    for (const QStringList &files : handed) {
        std::atomic<bool> done = false;
        bool sent = false;
        std::thread sender([&] {
            sent = handover::sendToRunningInstance(files, 10000);
            done = true;
        });
        spinUntil([&] { return done.load(); }, 30000);
        sender.join();
        EXPECT_TRUE(sent) << "confirmed while no controller exists";
    }
    EXPECT_TRUE(DataModel::shared().sourceList.value().isEmpty());

    registerWindowTestActions();
    LaunchRequest request;
    request.files = own;
    std::unique_ptr<RunningApplication> app = startApplication(request, std::move(server));
    const QStringList expected = own + handed[0] + handed[1];
    EXPECT_TRUE(spinUntil([&] { return DataModel::shared().sourceList.value().size() >= expected.size(); }));
    EXPECT_EQ(DataModel::shared().sourceList.value(), expected);

    // From now on a hand-over is taken as it comes.
    const QStringList later = makeFiles(dir.path(), QStringLiteral("later"), 1);
    bool sent = false;
    std::thread sender([&] { sent = handover::sendToRunningInstance(later, 10000); });
    EXPECT_TRUE(spinUntil([&] { return DataModel::shared().sourceList.value().size() > expected.size(); }));
    sender.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(DataModel::shared().sourceList.value(), expected + later);
}

TEST(FileIntake, AddPanelChoosesFilesAndFoldersTogether)
{
    TempDir dir;
    const QStringList files = makeFiles(dir.path(), QStringLiteral("p"), 2);
    QDir().mkpath(dir.filePath(QStringLiteral("folder")));
    AddPanel panel(nullptr, dir.path());
    EXPECT_EQ(panel.windowTitle(), QStringLiteral("Add"));
    EXPECT_EQ(panel.labelText(QFileDialog::Accept), QStringLiteral("Add"));
    EXPECT_EQ(panel.directory().absolutePath(), dir.path());
    panel.open();
    panel.selectFile(QStringLiteral("\"p00.txt\" \"folder\""));
    spinUntil([] { return false; }, 100);
    panel.accept();
    QStringList chosen = panel.chosenPaths();
    chosen.sort();
    EXPECT_EQ(chosen, (QStringList{dir.filePath(QStringLiteral("folder")), files[0]}));
    EXPECT_EQ(panel.result(), QDialog::Accepted);
}

// The panel lists a name that is not UTF-8 with replacement marks in place of its odd bytes; choosing it
// adds the file itself, its bytes kept.
TEST(FileIntake, AddPanelChoosesANameThatIsNotUtf8)
{
    TempDir dir;
    const QByteArray name = "odd\xff\xfename.txt";
    const QByteArray bytes = nativePath(dir.path()) + '/' + name;
    FILE *file = std::fopen(bytes.constData(), "w");
    ASSERT_TRUE(file);
    std::fclose(file);
    AddPanel panel(nullptr, dir.path());
    panel.open();
    panel.selectFile(QFile::decodeName(name)); // as the panel lists it
    spinUntil([] { return false; }, 100);
    panel.accept();
    ASSERT_EQ(panel.chosenPaths().size(), 1);
    EXPECT_EQ(nativePath(panel.chosenPaths().first()), bytes);
    EXPECT_EQ(panel.result(), QDialog::Accepted);
}

TEST(MainWindowStartUp, RestoredPositionStaysOnScreen)
{
    RecordingAlerts alerts;
    UserDefaults::standard().setValues({{QStringLiteral("main window position x"), -20000.0},
                                        {QStringLiteral("main window position y"), 50000.0}});
    std::unique_ptr<RunningApplication> app = startForTest({});
    const QPoint topLeft = app->controller->window()->frameGeometry().topLeft();
    bool onAScreen = false;
    for (QScreen *screen : QGuiApplication::screens())
        onAScreen = onAScreen || screen->availableGeometry().contains(topLeft);
    EXPECT_TRUE(onAScreen) << topLeft.x() << "," << topLeft.y();
}
