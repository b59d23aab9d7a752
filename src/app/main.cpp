#include "platform/BuildSettings.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromUtf8(varnelle::build::appName));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(varnelle::build::version));

    QMainWindow window;
    window.setWindowTitle(QString::fromUtf8(varnelle::build::appName));
    window.resize(900, 600);
    window.show();
    return app.exec();
}
