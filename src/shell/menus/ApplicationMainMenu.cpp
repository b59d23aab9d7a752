/*
 * Keeps the main menu bar in a QPointer, which turns null by itself when the bar is destroyed.
 */
#include "shell/menus/ApplicationMainMenu.h"

#include <QMenuBar>
#include <QPointer>

namespace varnelle {

namespace {
QPointer<QMenuBar> &mainMenu()
{
    static QPointer<QMenuBar> menuBar;
    return menuBar;
}
} // namespace

QMenuBar *applicationMainMenu()
{
    return mainMenu().data();
}

void setApplicationMainMenu(QMenuBar *menuBar)
{
    mainMenu() = menuBar;
}

} // namespace varnelle
