// Uses the appearance checks before the application object exists, as a static initialiser or an
// early start-up step may, then makes the application and turns its palette dark. Exit 0 when the
// listener registered before the application heard the change, with the dark appearance.
#include "shell/system/MacOSVersion.h"

#include <QApplication>
#include <QPalette>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    varnelle::MacOSVersion &version = varnelle::MacOSVersion::singleton();
    int heard = 0;
    bool lastDark = false;
    version.addDarkModeListenerCold([&](bool dark) {
        ++heard;
        lastDark = dark;
        QCoreApplication::quit();
    });

    QApplication app(argc, argv);
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, QColor(20, 20, 20));
    QApplication::setPalette(palette);
    QTimer::singleShot(5000, &app, &QCoreApplication::quit);
    app.exec();

    std::printf("heard %d dark %d\n", heard, lastDark ? 1 : 0);
    return heard >= 1 && lastDark ? 0 : 1;
}
