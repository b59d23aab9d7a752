#include "app/AppDelegate.h"
#include "app/DiagnosticLog.h"
#include "app/MainWindow.h"
#include "platform/BuildSettings.h"
#include "shell/app/ApplicationMain.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromUtf8(varnelle::build::appName));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(varnelle::build::version));
    varnelle::startDiagnosticLog();

    const auto delegate = varnelle::SmartAppDelegate::make<varnelle::AppDelegate>();
    std::unique_ptr<QMainWindow> window;
    return varnelle::applicationMain(*delegate, [&window] {
        window = varnelle::createMainWindow();
        window->show();
    });
}
