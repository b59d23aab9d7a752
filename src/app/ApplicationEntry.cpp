#include "app/ApplicationEntry.h"

#include "actions/classic/ClassicActions.h"
#include "app/AppDelegate.h"
#include "app/DiagnosticLog.h"
#include "app/InstanceHandOver.h"
#include "app/MainController.h"
#include "platform/BuildSettings.h"
#include "platform/FilePath.h"
#include "shell/app/ApplicationMain.h"

#include <QApplication>
#include <QDir>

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

QStringList fileArgumentsFromCommandLine(int argc, char **argv)
{
    QStringList files;
    const QString here = QDir::currentPath();
    for (int i = 1; i < argc; ++i) {
        const QString path = pathFromNative(QByteArrayView(argv[i]));
        if (path.isEmpty())
            continue;
        files << (path.startsWith(QLatin1Char('/')) ? path : here + QLatin1Char('/') + path);
    }
    return files;
}

std::unique_ptr<RunningApplication> startApplication(const QStringList &files)
{
    registerClassicActions();
    auto app = std::make_unique<RunningApplication>();
    RunningApplication *raw = app.get();
    AppDelegate::setMainControllerLaunchReceiver([raw](const ApplicationNotification &notification) {
        if (raw->controller)
            raw->controller->applicationDidFinishLaunching(notification);
    });
    app->delegate = SmartAppDelegate::make<AppDelegate>();
    app->launcher = std::make_unique<ApplicationLauncher>(*app->delegate);
    app->launcher->launch([raw, &files] {
        raw->controller = std::make_unique<MainController>();
        // Files of the command line arrive before start-up ends, like early open-document events.
        if (!files.isEmpty())
            raw->controller->openFiles(files);
        raw->instanceServer = std::make_unique<InstanceServer>();
        QObject::connect(raw->instanceServer.get(), &InstanceServer::filesReceived, raw->controller.get(),
                         [raw](const QStringList &paths) { raw->controller->openFiles(paths); });
        if (!raw->instanceServer->listen())
            qWarning("Varnelle: later launches cannot hand their files to this one (the local socket is taken)");
    });
    return app;
}

int runApplication(int &argc, char **argv)
{
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QString::fromUtf8(build::appName));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(build::version));
    QGuiApplication::setDesktopFileName(QString::fromUtf8(build::appId));
    startDiagnosticLog();

    const QStringList files = fileArgumentsFromCommandLine(argc, argv);
    if (handover::sendToRunningInstance(files, 2000))
        return 0;

    std::unique_ptr<RunningApplication> app = startApplication(files);
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [&app] {
        if (app && app->delegate)
            app->delegate->applicationShouldTerminate();
    });
    const int result = QCoreApplication::exec();
    app.reset();
    return result;
}

} // namespace varnelle
