#include "app/MainWindow.h"

#include "app/MainController.h"
#include "platform/AppText.h"
#include "platform/BuildSettings.h"
#include "shell/app/MailingListManager.h"
#include "shell/app/SoftwareUpdater.h"
#include "shell/help/HelpManager.h"
#include "shell/menus/ApplicationMainMenu.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QShortcut>
#include <QSpacerItem>

namespace varnelle {

namespace {
// Room in an alert's title bar besides its title: the window's icon and buttons, and the frame's margins.
constexpr int aboutTitleBarRoom = 160;

// Sends an editing command (cut, copy, ...) to the widget with the keyboard focus, when it has one. A spin
// box or an editable combo box holds the focus while its text is edited in a line edit of its own; a
// command it has no slot for goes to that line edit.
void sendToFocusWidget(const char *slot)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return;
    if (focus->metaObject()->indexOfSlot(QByteArray(slot).append("()").constData()) < 0) {
        if (auto *combo = qobject_cast<QComboBox *>(focus))
            focus = combo->lineEdit();
        else if (qobject_cast<QAbstractSpinBox *>(focus))
            focus = focus->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
        if (!focus)
            return;
    }
    QMetaObject::invokeMethod(focus, slot);
}

void showAboutBox(QWidget *parent, const QString &appName)
{
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("aboutBox"));
    box.setWindowTitle(tr("About %1").arg(appName));
    box.setIcon(QMessageBox::Information);
    box.setTextFormat(Qt::PlainText);
    box.setText(QStringLiteral("%1 %2").arg(appName, QString::fromUtf8(build::version)));
    // A message box is only as wide as its text, and the window manager cuts a title that does not fit
    // its title bar down to "…": the box is made wide enough for the title and the bar's buttons.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(box.fontMetrics().horizontalAdvance(box.windowTitle()) + aboutTitleBarRoom, 0,
                                      QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    // File ▸ Close belongs to the main window, which the modal box blocks: the box answers it itself.
    auto *closeShortcut = new QShortcut(QKeySequence::Close, &box);
    QObject::connect(closeShortcut, &QShortcut::activated, &box, [&box] { box.done(0); });
    box.exec();
}

void buildMainMenu(QMenuBar *bar, QMainWindow *window)
{
    const QString appName = QString::fromUtf8(build::appName);

    QMenu *appMenu = bar->addMenu(appName);
    appMenu->addAction(tr("About %1").arg(appName), window, [window, appName] { showAboutBox(window, appName); });
    appMenu->addAction(tr("Check for Updates…"), window, [window] {
        if (MainController *controller = MainController::sharedInstance())
            controller->softwareUpdater()->checkForUpdates(window);
    });
    appMenu->addSeparator();
    QAction *preferences = appMenu->addAction(tr("Preferences…"), window, [] {
        if (MainController *controller = MainController::sharedInstance())
            controller->showPreferencesDialog();
    });
    preferences->setShortcut(QKeySequence::Preferences);
    appMenu->addSeparator();
    QAction *quit = appMenu->addAction(tr("Quit %1").arg(appName), qApp, &QCoreApplication::quit);
    quit->setShortcut(QKeySequence::Quit);

    QMenu *fileMenu = bar->addMenu(tr("File"));
    fileMenu->setObjectName(QStringLiteral("FileMenu"));
    fileMenu->addAction(tr("Create Droplet…"), window, [] {
        if (MainController *controller = MainController::sharedInstance())
            controller->createDroplet();
    })->setObjectName(QStringLiteral("createDropletMenuItem"));
    fileMenu->addAction(tr("Migrate Droplets…"), window, [] {
        if (MainController *controller = MainController::sharedInstance())
            controller->migrateDroplet();
    })->setObjectName(QStringLiteral("migrateDropletMenuItem"));
    fileMenu->addSeparator();
    QAction *close = fileMenu->addAction(tr("Close"), window, [] {
        if (QWidget *active = QApplication::activeWindow())
            active->close();
    });
    close->setShortcut(QKeySequence::Close);
    // The front window, whichever of the program's it is (the news, the other products), not only this one.
    close->setShortcutContext(Qt::ApplicationShortcut);

    QMenu *editMenu = bar->addMenu(tr("Edit"));
    editMenu->addAction(tr("Undo"), window, [] { sendToFocusWidget("undo"); })->setShortcut(QKeySequence::Undo);
    editMenu->addAction(tr("Redo"), window, [] { sendToFocusWidget("redo"); })->setShortcut(QKeySequence::Redo);
    editMenu->addSeparator();
    editMenu->addAction(tr("Cut"), window, [] { sendToFocusWidget("cut"); })->setShortcut(QKeySequence::Cut);
    editMenu->addAction(tr("Copy"), window, [] { sendToFocusWidget("copy"); })->setShortcut(QKeySequence::Copy);
    editMenu->addAction(tr("Paste"), window, [] { sendToFocusWidget("paste"); })->setShortcut(QKeySequence::Paste);
    editMenu->addAction(tr("Select All"), window, [] { sendToFocusWidget("selectAll"); })->setShortcut(QKeySequence::SelectAll);

    QMenu *windowMenu = bar->addMenu(tr("Window"));
    windowMenu->addAction(tr("Minimize"), window, [] {
        if (QWidget *active = QApplication::activeWindow())
            active->showMinimized();
    });
    windowMenu->addSeparator();
    windowMenu->addAction(tr("Bring All to Front"), window, [] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible())
                top->raise();
    });

    QMenu *helpMenu = bar->addMenu(tr("Help"));
    helpMenu->addAction(tr("%1 Help").arg(appName), window, [] { HelpManager::shared().showHelpManual(); })
        ->setShortcut(QKeySequence::HelpContents);
    helpMenu->addAction(tr("Installation Help"), window, [] {
        if (MainController *controller = MainController::sharedInstance())
            controller->showInstallationHelp();
    });
    helpMenu->addAction(tr("Forcing File Manager Updates"), window, [] {
        if (MainController *controller = MainController::sharedInstance())
            controller->showForceUpdateHelp();
    });
    helpMenu->addSeparator();
    helpMenu->addAction(tr("Join the Mailing List…"), window,
                        [] { MailingListManager::sharedInstance().openMailingListLink(); });
    helpMenu->addAction(tr("Create Error Report…"), window, [] {
        if (MainController *controller = MainController::sharedInstance())
            controller->collectDebuggingInformation();
    });
}
} // namespace

std::unique_ptr<QMainWindow> createMainWindow()
{
    auto window = std::make_unique<QMainWindow>();
    window->setWindowTitle(QString::fromUtf8(build::appName));
    window->resize(1000, 720);
    // One menu bar inside the window on every desktop, so that the menus read the same everywhere.
    window->menuBar()->setNativeMenuBar(false);
    buildMainMenu(window->menuBar(), window.get());
    setApplicationMainMenu(window->menuBar());
    return window;
}

} // namespace varnelle
