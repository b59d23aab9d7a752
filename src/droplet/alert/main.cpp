// The droplet program's alerts: `varnelle-droplet-alert TITLE TEXT` shows one critical alert and ends with
// status 1. A program of its own, so that the droplet program itself needs no widgets, no platform plugin
// and no fonts on its way to handing files over; it replaces itself with this one when it has to tell the
// user something.
#include "platform/FilePath.h"

#include <QApplication>
#include <QMessageBox>

#include <csignal>
#include <cstdio>

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TITLE TEXT\n", argc > 0 ? argv[0] : "varnelle-droplet-alert");
        return 2;
    }
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varnelle-droplet"));
    const QString title = varnelle::pathFromNative(QByteArrayView(argv[1]));
    QMessageBox box(QMessageBox::Critical, title, title, QMessageBox::NoButton);
    box.setInformativeText(varnelle::pathFromNative(QByteArrayView(argv[2])));
    box.addButton(QCoreApplication::translate("Droplet", "Quit"), QMessageBox::AcceptRole);
    box.exec();
    return 1;
}
