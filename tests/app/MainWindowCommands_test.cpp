#include "AppTestSupport.h"

#include "views/dialogs/PreferencesController.h"

#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

using namespace varnelle;
using namespace varnelle::test;

// "Preferences…" in the application menu opens the preferences window (modal; closed here with OK).
TEST(MainWindowCommands, PreferencesOpensThePreferencesWindow)
{
    RecordingAlerts alerts;
    const std::unique_ptr<RunningApplication> app = startForTest({});
    ASSERT_TRUE(app->controller && app->controller->hasFinishedInitializing());
    QMenu *appMenu = app->controller->window()->menuBar()->actions().value(0)->menu();
    ASSERT_TRUE(appMenu);
    QAction *preferences = nullptr;
    for (QAction *item : appMenu->actions())
        if (item->text() == QStringLiteral("Preferences…"))
            preferences = item;
    ASSERT_TRUE(preferences);
    EXPECT_EQ(preferences->shortcut(), QKeySequence(QKeySequence::Preferences));

    bool opened = false;
    QTimer close;
    QObject::connect(&close, &QTimer::timeout, [&] {
        if (PreferencesController *window = PreferencesController::openWindow(); window && window->isVisible()) {
            opened = true;
            window->okButton()->click();
        }
    });
    close.start(10);
    preferences->trigger();
    EXPECT_TRUE(opened);
}
