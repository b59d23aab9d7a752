#include "droplet/DropletProgram.h"
#include "platform/Log.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>

#include <csignal>

int main(int argc, char **argv)
{
    // Its output may be a pipe that closes before it has finished writing its log lines.
    std::signal(SIGPIPE, SIG_IGN);
    // Widgets only for the alerts; a run that hands its files over shows nothing.
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varnelle-droplet"));
    varnelle::useSystemLogLinePrefix();

    varnelle::droplet::DropletEnvironment environment;
    environment.showCriticalAlert = [](const QString &title, const QString &message) {
        QMessageBox box(QMessageBox::Critical, title, title, QMessageBox::NoButton);
        box.setInformativeText(message);
        box.addButton(QCoreApplication::translate("Droplet", "Quit"), QMessageBox::AcceptRole);
        box.exec();
    };
    environment.mainProgram = QCoreApplication::applicationDirPath() + QLatin1Char('/')
                              + QLatin1String(varnelle::droplet::MainController::mainProgramName);
    environment.launch = [](const QString &program, const QStringList &arguments, const QString &standardInputFile) {
        QProcess process;
        process.setProgram(program);
        process.setArguments(arguments);
        process.setStandardInputFile(standardInputFile);
        return process.startDetached();
    };
    return varnelle::droplet::runDropletProgram(argc, argv, environment);
}
