#include "droplet/DropletProgram.h"
#include "platform/Log.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>

int main(int argc, char **argv)
{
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
    environment.launch = [](const QString &program, const QStringList &arguments) {
        return QProcess::startDetached(program, arguments);
    };
    return varnelle::droplet::runDropletProgram(argc, argv, environment);
}
