#include "app/ApplicationEntry.h"

#include "actions/advanced/AdvancedActions.h"
#include "actions/advanced/AdvancedDateTimePanelArt.h"
#include "actions/classic/ClassicActions.h"
#include "actions/declarative/DeclarativeActions.h"
#include "app/AppAlert.h"
#include "app/AppDelegate.h"
#include "app/DiagnosticLog.h"
#include "app/InstanceHandOver.h"
#include "app/MainController.h"
#include "core/engine/ProcessingEngine.h"
#include "droplet/DropletSettings.h"
#include "metadata/coordinator/DataCoordinator.h"
#include "metadata/extraction/ModernExifExtracation.h"
#include "metadata/writers/ExifToolManager.h"
#include "platform/BuildSettings.h"
#include "platform/AppText.h"
#include "platform/FilePath.h"
#include "platform/defaults/UserDefaults.h"
#include "shell/controls/AlertPresenter.h"
#include "shell/text/Versions.h"
#include "platform/Log.h"
#include "platform/process/ScriptServer.h"
#include "shell/app/ApplicationMain.h"
#include "views/infopane/InfoPaneView.h"
#include "views/style/VRNAVersion6StyleKit.h"
#include "views/support/ScreenFit.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QDir>
#include <QFileInfo>
#include <QEventLoop>
#include <QSocketNotifier>

#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

namespace varnelle {

RunningApplication::RunningApplication() = default;

RunningApplication::~RunningApplication()
{
    AppDelegate::setMainControllerLaunchReceiver({});
    launcher.reset();
    instanceServer.reset();
    controller.reset();
    delegate.reset();
}

namespace {
// The arguments from `first` on, as absolute paths: a relative one is taken from the working folder.
QStringList pathArguments(int first, int argc, char **argv)
{
    QStringList files;
    const QString here = QDir::currentPath();
    for (int i = first; i < argc; ++i) {
        const QString path = pathFromNative(QByteArrayView(argv[i]));
        if (path.isEmpty())
            continue;
        files << (path.startsWith(QLatin1Char('/')) ? path : here + QLatin1Char('/') + path);
    }
    return files;
}
} // namespace

QStringList fileArgumentsFromCommandLine(int argc, char **argv)
{
    // A leading "--" ends options as users expect from other programs; a file of that name is "./--".
    return pathArguments(argc > 1 && QByteArrayView(argv[1]) == "--" ? 2 : 1, argc, argv);
}

LaunchRequest launchRequestFromCommandLine(int argc, char **argv)
{
    LaunchRequest request;
    const QString first = argc > 1 ? pathFromNative(QByteArrayView(argv[1])) : QString();
    if (first == QLatin1String(MainController::dropletHandOverArgument)) {
        request.dropletLaunch = int(MainController::DropletLaunch::handOverInDefaults);
        return request;
    }
    if (first == QLatin1String(handover::standardInputArgument)) {
        // Started by a droplet for its run alone: the run is on standard input.
        request.dropletLaunch = int(MainController::DropletLaunch::direct);
        QString problem;
        if (const std::optional<handover::Message> run = handover::readHandOverFile(STDIN_FILENO, &problem)) {
            request.dropletSettingsPath = run->paths.first();
            request.files = run->paths.mid(1);
        } else {
            request.dropletProblem = QStringLiteral("The droplet's files did not reach the application: %1.").arg(problem);
        }
        return request;
    }
    if (first == QLatin1String(MainController::dropletRunArgument) && argc > 2) {
        request.dropletLaunch = int(MainController::DropletLaunch::direct);
        // Typed by hand: the settings file and the files may be named from the working folder.
        request.dropletSettingsPath = pathArguments(2, 3, argv).value(0);
        // The files follow the settings file, after "--".
        int next = 3;
        if (next < argc && QByteArrayView(argv[next]) == "--")
            ++next;
        request.files = pathArguments(next, argc, argv);
        return request;
    }
    request.files = fileArgumentsFromCommandLine(argc, argv);
    return request;
}

std::unique_ptr<RunningApplication> startApplication(const QStringList &files)
{
    LaunchRequest request;
    request.files = files;
    return startApplication(request);
}

std::unique_ptr<RunningApplication> startApplication(const LaunchRequest &request)
{
    return startApplication(request, std::unique_ptr<InstanceServer>());
}

bool handOverOrClaimInstance(const QStringList &files, std::unique_ptr<InstanceServer> &server)
{
    server = std::make_unique<InstanceServer>();
    server->holdMessages();
    if (server->listen())
        return false;
    server.reset();
    // Someone holds the socket (or it cannot be made, and then nothing answers at once).
    return handover::sendToRunningInstance(files, handOverToStartingInstanceMs);
}

std::optional<int> claimForDropletRuns(const LaunchRequest &request, std::unique_ptr<InstanceServer> &server)
{
    server = std::make_unique<InstanceServer>();
    server->holdMessages();
    server->refuseFilesToOpen();
    // Its own run goes first; a droplet opened for editing holds no run back.
    if (!request.files.isEmpty())
        server->dropletRuns().beginRunOfThisProcess();
    if (server->listen())
        return std::nullopt;
    server.reset();
    // Another program took the socket first (a window opened at the same moment): the run goes to it, as
    // the droplet would have sent it.
    const QByteArray message = handover::encodeDropletRun(request.dropletSettingsPath, request.files);
    std::string problem;
    const handover::wire::Reply reply =
        handover::wire::send(nativePath(handover::serverName()).toStdString(),
                             std::string_view(message.constData(), size_t(message.size())), handOverToStartingInstanceMs,
                             &problem);
    if (reply.outcome == handover::wire::Reply::Outcome::confirmed)
        return 0;
    if (reply.outcome == handover::wire::Reply::Outcome::noAnswer) {
        if (!problem.empty())
            systemLog(pathFromNative(problem));
        return std::nullopt;
    }
    AlertPresenter::present(appAlert(tr("The droplet \"%1\" did not process its files.")
                                         .arg(QFileInfo(request.dropletSettingsPath).dir().dirName()),
                                     tr("%1 did not take them: %2")
                                         .arg(applicationProductName(), QString::fromUtf8(reply.reason)),
                                     {tr("OK")}, AlertPresenter::Style::critical),
                            nullptr);
    return 1;
}

namespace {
// One alert per problem with the program's settings file: what happened to the settings, and which file it
// was. Other stores (another domain read by a droplet, say) only log theirs.
void tellOfSettingsProblem(const UserDefaults::StoreProblem &problem)
{
    if (problem.filePath != UserDefaults::standard().filePath())
        return;
    const QString product = applicationProductName();
    AlertPresenter::Alert alert;
    alert.style = AlertPresenter::Style::warning;
    alert.buttons = {tr("OK")};
    if (problem.kind == UserDefaults::StoreProblem::Kind::setAside) {
        alert.title = tr("Your settings could not be read.");
        alert.text = tr("The settings file \"%1\" is damaged. It was set aside as \"%2\", and %3 starts with its "
                        "default settings.")
                         .arg(problem.filePath, problem.detail, product);
    } else {
        alert.title = tr("Your settings cannot be saved.");
        alert.text = tr("The settings file \"%1\" cannot be used (%2). %3 runs with the settings it has, but changes "
                        "to them will not be kept.")
                         .arg(problem.filePath, problem.detail, product);
    }
    AlertPresenter::present(alert);
}
} // namespace

std::unique_ptr<RunningApplication> startApplication(const LaunchRequest &request,
                                                     std::unique_ptr<InstanceServer> &&claimedServer)
{
    UserDefaults::setProblemHandler(tellOfSettingsProblem);
    ScreenFitter::installOnApplication();
    const auto dropletLaunch = MainController::DropletLaunch(request.dropletLaunch);
    const QStringList files = dropletLaunch == MainController::DropletLaunch::none ? request.files : QStringList();
    registerClassicActions();
    registerAdvancedActions();
    // The advanced action's panel draws with the style kit, which its own layer cannot reach.
    installAdvancedDateTimePanelArt(
        {[](bool valid) {
             return QIcon(QPixmap::fromImage(valid ? VRNAVersion6StyleKit::imageOfOKImage()
                                                   : VRNAVersion6StyleKit::imageOfError()));
         },
         [](QPainter &painter, const QRectF &frame) { VRNAVersion6StyleKit::drawSeparatorWithFrame(painter, frame); }});
    registerDeclarativeActions();
    auto app = std::make_unique<RunningApplication>();
    RunningApplication *raw = app.get();
    AppDelegate::setMainControllerLaunchReceiver([raw](const ApplicationNotification &notification) {
        if (raw->controller)
            raw->controller->applicationDidFinishLaunching(notification);
    });
    // A droplet's start runs its files, unless it brought none (editing the droplet) and no problem either.
    const bool dropletRun = dropletLaunch == MainController::DropletLaunch::direct
                            && (!request.files.isEmpty() || !request.dropletProblem.isEmpty());
    app->delegate = SmartAppDelegate::make<AppDelegate>(dropletRun);
    app->launcher = std::make_unique<ApplicationLauncher>(*app->delegate);
    app->launcher->launch([raw, &files, &request, &claimedServer, dropletLaunch] {
        raw->controller = std::make_unique<MainController>(dropletLaunch);
        if (dropletLaunch == MainController::DropletLaunch::direct) {
            QString error;
            std::optional<QVariantMap> handOver;
            if (!request.dropletProblem.isEmpty())
                error = request.dropletProblem;
            else if (request.dropletSettingsPath.startsWith(QLatin1Char('/')))
                handOver = droplet::handOverFromSettingsFile(request.dropletSettingsPath, request.files, &error);
            else
                error = QStringLiteral("The droplet's settings file was not named by its full path.");
            raw->controller->setDropletLaunch(dropletLaunch, handOver, error);
        } else {
            raw->controller->setDropletLaunch(dropletLaunch);
        }
        // Files of the command line arrive before start-up ends, like early open-document events.
        if (!files.isEmpty())
            raw->controller->openFiles(files);
        // A start for a droplet takes later droplets' runs only when it claimed the socket for them; later
        // launches go elsewhere.
        if (dropletLaunch != MainController::DropletLaunch::none && !claimedServer)
            return;
        raw->instanceServer = claimedServer ? std::move(claimedServer) : std::make_unique<InstanceServer>();
        if (dropletLaunch == MainController::DropletLaunch::none)
            QObject::connect(raw->instanceServer.get(), &InstanceServer::filesReceived, raw->controller.get(),
                             [raw](const QStringList &paths) {
                                 ov_log("taking %lld files handed over by a later launch", qlonglong(paths.size()));
                                 raw->controller->openFiles(paths);
                             });
        raw->instanceServer->dropletRuns().setStarter([raw](const QString &settingsPath, const QStringList &paths) {
            return raw->controller->runDropletFromRunningInstance(settingsPath, paths);
        });
        if (raw->instanceServer->isListening())
            raw->instanceServer->deliverHeldMessages();
        else if (!raw->instanceServer->listen())
            qWarning("Varnelle: later launches cannot hand their files to this one: %s",
                     qUtf8Printable(raw->instanceServer->notListeningReason()));
    });
    return app;
}

void shutDownBackgroundWork()
{
    ov_log("shutting down the background work");
    if (MainController *controller = MainController::sharedInstance())
        controller->stopPreviews();
    // In the order of who waits for whom: a preview pass may read through the coordinator and the
    // extraction, an info-pane read through both.
    ProcessingEngine::shared().shutDown();
    InfoPaneView::shutDownBackgroundWork();
    DataCoordinator::shared().queue().shutDown();
    ModernExifExtracation::shutDownShared();
    // Every run has ended (Apply waits for its worker), so no request is at work in the writer.
    ExifToolManager::writer().stop();
}

namespace {
int g_terminationSignalPipe[2] = {-1, -1};
// Main thread only: a termination signal has been taken.
bool g_terminationTaken = false;

void noteTerminationSignal(int)
{
    const char byte = 1;
    // Async-signal-safe; a full pipe already holds a request to quit.
    [[maybe_unused]] const ssize_t written = ::write(g_terminationSignalPipe[1], &byte, 1);
}
} // namespace

void quitOnTerminationSignals()
{
    if (g_terminationSignalPipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_terminationSignalPipe) != 0) {
        systemLog(QStringLiteral("Termination signals end the program at once: no signal pipe could be made."));
        return;
    }
    auto *notifier = new QSocketNotifier(g_terminationSignalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char bytes[16];
        while (::read(g_terminationSignalPipe[0], bytes, sizeof bytes) > 0) {
        }
        ov_log("a termination signal arrived: quitting");
        g_terminationTaken = true;
        // Like the end of a droplet run: no window is asked whether it may close (a progress sheet
        // would refuse, and the program would stay). Every event loop ends, an alert's, a panel's or a
        // sheet's too, each answered as cancelled.
        QCoreApplication::exit(0);
    });
    struct sigaction action = {};
    action.sa_handler = noteTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

namespace {
// A program that took droplet runs over the socket ends only once they have all run: the droplets were
// told their files would be processed.
void finishHandedOverRuns(RunningApplication &app)
{
    if (!app.instanceServer)
        return;
    DropletRunQueue &runs = app.instanceServer->dropletRuns();
    runs.endRunOfThisProcess();
    if (runs.isIdle())
        return;
    ov_log("waiting for the droplet runs handed over meanwhile");
    // An alert of a run that could not start, once closed, is no reason to end.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QEventLoop loop;
    QObject::connect(&runs, &DropletRunQueue::runEnded, &loop, [&] {
        if (runs.isIdle())
            loop.quit();
    });
    loop.exec();
}
} // namespace

int runApplication(int &argc, char **argv)
{
    // A droplet that started this program for its run handed on its launch lock; it is moved out of the
    // way of the descriptors opened from here on, and kept from this program's own children.
    plain::ExclusiveFileLock launchLock;
    if (argc > 2 && QByteArrayView(argv[1]) == handover::standardInputArgument
        && QByteArrayView(argv[2]) == handover::wire::launchLockArgument)
        launchLock = handover::wire::adoptInheritedLaunchLock();
    // A run started by a droplet keeps the output of the terminal or pipe it came from; when that goes
    // away, a log line must fail quietly instead of ending the run half-way.
    std::signal(SIGPIPE, SIG_IGN);
    // Every argument is ours (files, or a droplet's run): the toolkit sees none, or it would take a file
    // named "-reverse" or "-style" for its own option and drop it. Its settings come from the environment.
    int toolkitArgc = 1;
    char *toolkitArgv[] = {argv[0], nullptr};
    QApplication application(toolkitArgc, toolkitArgv);
    // The program ends where it decides to (its main window closed, the menu, the end of a droplet run),
    // never because an alert happened to be its last window: a droplet run has no other, and a start's
    // alerts may come before the main window shows.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::setApplicationName(QString::fromUtf8(build::appName));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(build::version));
    QGuiApplication::setDesktopFileName(QString::fromUtf8(build::appId));
    startDiagnosticLog();

    const LaunchRequest request = launchRequestFromCommandLine(argc, argv);
    // The socket is claimed before the slow start-up: two launches close together, or a launch while
    // the first is still starting, end with one instance that has both launches' files.
    std::unique_ptr<InstanceServer> server;
    if (request.dropletLaunch == int(MainController::DropletLaunch::none)
        && handOverOrClaimInstance(request.files, server))
        return 0;
    // The droplets waiting on the lock find this program listening once it is let go.
    if (launchLock.isHeld() && request.dropletProblem.isEmpty()) {
        const std::optional<int> handed = claimForDropletRuns(request, server);
        launchLock.release();
        if (handed)
            return *handed;
    }
    launchLock.release();

    quitOnTerminationSignals();
    std::unique_ptr<RunningApplication> app = startApplication(request, std::move(server));
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [&app] {
        if (app && app->delegate)
            app->delegate->applicationShouldTerminate();
    });
    // A signal taken while start-up waited for an answer (an alert before the event loop) ended that
    // wait, but the event loop starts afresh: it ends on its first turn, through the same end as any quit.
    if (g_terminationTaken)
        QMetaObject::invokeMethod(&application, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    const int result = QCoreApplication::exec();
    if (request.dropletLaunch != int(MainController::DropletLaunch::none))
        finishHandedOverRuns(*app);
    // Nothing handed over from now on would be taken: later launches start on their own at once.
    app->instanceServer.reset();
    // Every way of quitting (window, menu, the end of a droplet run, a signal) comes through here.
    shutDownBackgroundWork();
    app.reset();
    return result;
}

} // namespace varnelle
