/*
 * Starts the application inside the test process and checks what start-up leaves behind: the order
 * of the launch callbacks, the menu bar, the Help menu with its links, and the optional timing
 * log. The ApplicationStartUp tests build a StartedApplication, whose constructor wraps the
 * delegate's callbacks, launches, and spins the event loop until launching has finished; the test
 * then reads its members. The main controller receiver, the main menu pointer and the shared
 * DataModel are process-wide, so whatever a test changes there is put back before the next one
 * starts.
 */
#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "core/model/DataModel.h"
#include "shell/app/AppDescription.h"
#include "shell/app/ApplicationMain.h"
#include "shell/app/CommonsHuskFacade.h"
#include "news/NewsHuskFacade.h"
#include "shell/app/SmartAppDelegate.h"
#include "shell/app/StartupInstrumentation.h"
#include "shell/controls/SmartMenuItem.h"
#include "shell/menus/ApplicationMainMenu.h"
#include "shell/menus/MenuItemGroup.h"
#include "shell/menus/MenuItemManager.h"
#include "shell/menus/MenuPlaceHolderHelper.h"

#include "platform/BuildSettings.h"
#include "support/QtTestHelpers.h"
#include "support/UiTestHelpers.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <gtest/gtest.h>

#include <thread>

using namespace varnelle;
using namespace varnelle::test;

namespace {
// Returns the menu of the first action whose text equals the title exactly. The result is null
// when no title matches, so callers must check it before use.
QMenu *menuTitled(QMenuBar *bar, const QString &title)
{
    for (QAction *action : bar->actions())
        if (action->text() == title)
            return action->menu();
    return nullptr;
}

} // namespace

TEST(AppDelegate, DescribesTheProduct)
{
    // Nothing is launched here: the description and the news triggers must be available as soon as
    // the delegate is made.
    auto app = SmartAppDelegate::make<AppDelegate>();
    for (NewsTrigger trigger : allNewsTriggers)
        EXPECT_TRUE(app->supportsNewsTrigger(trigger));
    EXPECT_EQ(app->appDescription()->productName, QStringLiteral("Varnelle 7"));
    EXPECT_EQ(app->appDescription()->updateFeedURL, QString::fromUtf8(build::updateFeedUrl));
    EXPECT_EQ(app->appDescription()->websiteURL, QString::fromUtf8(build::webPageUrl));
    EXPECT_TRUE(app->appDescription()->hasStandardMenus);
}

namespace {
// The application as main() starts it, with a recorder of what each launch callback did.
struct StartedApplication {
    StartedApplication()
    {
        // Set before the launch, because the did-finish callbacks run during it. The lambda writes
        // to this object's record, so the receiver must be taken out before the object goes.
        AppDelegate::setMainControllerLaunchReceiver([this](const ApplicationNotification &n) {
            record << (n.kind == ApplicationNotification::Kind::didFinishLaunching ? QStringLiteral("did finish: main controller")
                                                                                   : QStringLiteral("main controller: wrong notification"));
        });
        delegate = SmartAppDelegate::make<AppDelegate>();
        willFinishCount = delegate->willFinishLaunchingCallbackList().size();
        didFinishCount = delegate->didFinishLaunchingCallbackList().size();
        // Name each will-finish callback by the menu group it adds.
        for (auto &callback : delegate->willFinishLaunchingCallbackList()) {
            // The wrapper takes its own copy of the original callback before the list entry is
            // overwritten, so calling inner does not lead back into the wrapper. Entries are
            // replaced in place, which leaves the number and order of callbacks as they were.
            callback = [this, inner = callback](SmartAppDelegate &d, const ApplicationNotification &n) {
                // The callbacks add their groups to this manager, so it must exist by now. If it
                // does not, the original is skipped and the odd record line fails the order test
                // instead of crashing it.
                if (!d.menuItemManager()) {
                    record << QStringLiteral("will finish: no menu item manager yet");
                    return;
                }
                // The callback is identified by the difference in group names before and after it
                // ran. One that adds only "news" gives "will finish: news"; several new groups
                // would be joined with a plus sign.
                const QStringList before = d.menuItemManager()->menuItemGroups().keys();
                inner(d, n);
                QStringList added;
                for (const QString &name : d.menuItemManager()->menuItemGroups().keys())
                    if (!before.contains(name))
                        added << name;
                record << QStringLiteral("will finish: ") + added.join(QLatin1Char('+'));
            };
        }
        launcher = std::make_unique<ApplicationLauncher>(*delegate);
        launcher->launch([this] {
            window = createMainWindow();
            window->show();
        });
        // A constructor cannot use the ASSERT_ macros, so the outcome is kept here and the tests
        // assert it before they touch anything else.
        finished = spinUntil([this] { return launcher->hasFinishedLaunching(); });
    }
    // The body runs before the members are destroyed, so the receiver and the menu pointer are
    // cleared while this object and its window still exist.
    ~StartedApplication()
    {
        AppDelegate::setMainControllerLaunchReceiver({});
        setApplicationMainMenu(nullptr);
    }

    // Members are destroyed in reverse order, and this order matters: the launcher holds a
    // reference to the delegate, and the wrapped callbacks in the delegate write to the record.
    QStringList record;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<ApplicationLauncher> launcher;
    std::unique_ptr<QMainWindow> window;
    size_t willFinishCount = 0;
    size_t didFinishCount = 0;
    bool finished = false;
};
} // namespace

TEST(ApplicationStartUp, CallbackListsRunInTheirOrder)
{
    StartedApplication app;
    ASSERT_TRUE(app.finished);
    EXPECT_EQ(app.willFinishCount, 2u);
    EXPECT_EQ(app.didFinishCount, 2u) << "the main controller, then the news service";
    // Three lines for four callbacks: the will-finish ones are wrapped, but of the did-finish ones
    // only the main controller's reports, through the receiver.
    EXPECT_EQ(app.record, (QStringList{"will finish: developer contact", "will finish: news", "did finish: main controller"}));
}

TEST(ApplicationStartUp, ANonInteractiveSessionIsADropletRun)
{
    StartedApplication app;
    ASSERT_TRUE(app.finished);
    EXPECT_FALSE(app.delegate->isNonInteractiveSession());
    // The delegate must follow the mode as it changes after launch. The mode is shared by the
    // whole process, so it is switched back below; a failed EXPECT_ does not leave the test, so
    // that line is still reached.
    DataModel::shared().setDropletMode();
    EXPECT_TRUE(app.delegate->isNonInteractiveSession());
    DataModel::shared().dropletMode.setValue(false);
    EXPECT_FALSE(app.delegate->isNonInteractiveSession());
}

TEST(ApplicationStartUp, MainMenuAndHelpMenu)
{
    StartedApplication app;
    ASSERT_TRUE(app.finished);
    QMenuBar *bar = app.window->menuBar();
    EXPECT_EQ(applicationMainMenu(), bar);
    MenuItemManager *manager = app.delegate->menuItemManager();
    ASSERT_TRUE(manager);
    // The last two groups come from the will-finish callbacks; the other eight are added elsewhere
    // during start-up.
    for (const char *group : {"About", "Quit", "FileClose", "EditUndo", "EditCut", "WindowMinimize", "WindowBringAllToFront",
                              "Help", "developer contact", "news"})
        EXPECT_TRUE(manager->menuItemGroups().contains(QString::fromUtf8(group))) << group;

    QMenu *help = menuTitled(bar, QStringLiteral("Help"));
    ASSERT_TRUE(help);
    // News carries a bullet while the shipped feed holds an unseen item.
    QStringList titles = menuTitles(help);
    titles.replaceInStrings(QStringLiteral("News \u2022"), QStringLiteral("News"));
    EXPECT_EQ(titles, (QStringList{"Varnelle Help", "Installation Help", "Forcing File Manager Updates", "-", "News",
                                   "Suppress Automatic News Display", "Other Products", "-", "Contact the Developer",
                                   "-", "Join the Mailing List…", "Create Error Report…"}));

    // Emitting the signal by hand runs whatever refreshes the items before display, without
    // opening the menu, so the states read next are those a user would meet.
    QMetaObject::invokeMethod(help, "aboutToShow");
    for (QAction *action : help->actions()) {
        if (!action->isSeparator()) {
            EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
        }
    }

    UrlRecorder browser;
    for (QAction *action : help->actions())
        if (action->text() == QLatin1String("Varnelle Help") || action->text() == QLatin1String("Contact the Developer"))
            action->trigger();
    // Guards the indexing below. The actions are triggered in menu order, so the manual comes
    // first and the contact page second.
    ASSERT_EQ(browser.opened.size(), 2);
    EXPECT_EQ(browser.opened[0], QUrl(QString::fromUtf8(build::manualUrl) + QStringLiteral("index.html")));
    EXPECT_EQ(browser.opened[1], QUrl(QString::fromUtf8(build::contactUrl)));
    // The leading dot demands a subdomain; a bare domain would fail.
    for (const QUrl &url : browser.opened)
        EXPECT_TRUE(url.host().endsWith(QLatin1String(".example.com")) || url.host().endsWith(QLatin1String(".example.org")))
            << url.toString().toStdString();

    // Pictures for a person to look at: the window with its menu bar, and the Help menu.
    const QString folder = screenshotFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QPixmap window = app.window->grab();
    EXPECT_GT(bar->height(), 0);
    EXPECT_TRUE(window.save(folder + QStringLiteral("/main-window.png")));
    // The picture holds the menu bar with its titles drawn, not an empty or one-colour frame.
    const QImage image = window.toImage();
    // The picture is measured in device pixels, the widgets in logical ones. At ratio 2, a bar 22
    // high at the top has bottom() 21, so its strip is rows 0 to 43: (21 + 1) * 2 = 44 is the
    // first row below it.
    const qreal ratio = window.devicePixelRatio();
    const QRect barArea(bar->mapTo(app.window.get(), QPoint(0, 0)), bar->size());
    EXPECT_GE(barArea.top(), 0);
    EXPECT_GT(image.height(), qRound((barArea.bottom() + 1) * ratio)) << "the picture stops at the menu bar";
    QSet<QRgb> barColours;
    // The second bound keeps pixel() inside the image even when the height check above has failed,
    // since that check does not stop the test.
    for (int y = qRound(barArea.top() * ratio); y < qRound((barArea.bottom() + 1) * ratio) && y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            barColours.insert(image.pixel(x, y));
    EXPECT_GT(barColours.size(), 1) << "the menu bar strip is blank";
    help->adjustSize();
    EXPECT_TRUE(help->grab().save(folder + QStringLiteral("/help-menu.png")));
}

TEST(ApplicationStartUp, TimingLinesOnlyWhenAsked)
{
    struct Row {
        const char *value;
        bool lines;
    };
    // Only the exact value "1" turns the lines on. As that row runs first, the later ones also
    // show that the setting does not linger from an earlier start in the same process.
    const Row rows[] = {{"1", true}, {nullptr, false}, {"true", false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.value ? row.value : "(unset)");
        // The variable and the capture must be in place before the application is built, because
        // start-up happens in its constructor.
        EnvironmentScope env("NEWS_STARTUP_TRACE", row.value);
        LogCapture log;
        StartedApplication app;
        ASSERT_TRUE(app.finished);
        // Only the text before the first bar is kept, since durations differ on each run:
        // "{Startup} END X | duration=1.2 ms" becomes "{Startup} END X".
        QStringList steps;
        // The presence scan's lines come from its own thread, at any point.
        for (const QString &line : log.linesStartingWith(QStringLiteral("{Startup}")))
            if (!line.contains(QLatin1String("FilePresenceStore.")))
                steps << line.section(QStringLiteral(" | "), 0, 0);
        if (!row.lines) {
            EXPECT_TRUE(steps.isEmpty()) << steps.join(QLatin1Char('\n')).toStdString();
            continue;
        }
        // The whole list is compared, so an extra, lost or swapped step fails. The pairs nest: the
        // news steps lie inside the delegate's own BEGIN and END, except its initialization, which
        // is complete before launching begins.
        EXPECT_EQ(steps, (QStringList{"{Startup} BEGIN NewsHuskFacade.finishInitialization",
                                      "{Startup} END NewsHuskFacade.finishInitialization",
                                      "{Startup} BEGIN SmartAppDelegate.applicationWillFinishLaunching",
                                      "{Startup} BEGIN NewsHuskFacade.willFinishLaunching",
                                      "{Startup} END NewsHuskFacade.willFinishLaunching",
                                      "{Startup} END SmartAppDelegate.applicationWillFinishLaunching",
                                      "{Startup} BEGIN SmartAppDelegate.applicationDidFinishLaunching",
                                      "{Startup} BEGIN NewsHuskFacade.didFinishLaunching",
                                      "{Startup} BEGIN NewsHuskFacade.loadDirectDatabase",
                                      "{Startup} END NewsHuskFacade.loadDirectDatabase",
                                      "{Startup} NewsHuskFacade dispatching direct presence scan",
                                      "{Startup} BEGIN NewsHuskFacade.handlePendingNextLaunchAction",
                                      "{Startup} END NewsHuskFacade.handlePendingNextLaunchAction",
                                      "{Startup} NewsHuskFacade scheduled automatic launch display",
                                      "{Startup} END NewsHuskFacade.didFinishLaunching",
                                      "{Startup} END SmartAppDelegate.applicationDidFinishLaunching"}));
        // Checks the part cut off above. Times carry exactly one decimal, so "12.3 ms" matches and
        // "12 ms" does not, and the step must have run on the main thread.
        const QRegularExpression endForm(QStringLiteral(
            "^\\{Startup\\} END NewsHuskFacade\\.willFinishLaunching \\| duration=\\d+\\.\\d ms \\| since-start=\\d+\\.\\d ms \\| thread=main$"));
        EXPECT_FALSE(log.linesStartingWith(QStringLiteral("{Startup}")).filter(endForm).isEmpty());
    }
}
