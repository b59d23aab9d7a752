/*
 * Runs whole program launches against the news service and checks what a user would notice: the
 * Help menu, the windows that open, the pages requested and what is remembered afterwards.
 * ReturningUser prepares the stored settings and a private folder, and Launch then builds menus,
 * delegate, services and a local page server on top of them. Settings are shared by the whole
 * process, so they are cleared around each use. Delays run on a manual clock, whereas page loads
 * are real and have to be waited for.
 */
#include "news/CentralDatabaseManager.h"
#include "news/NewsHuskFacade.h"
#include "news/NewsImpressionStore.h"
#include "news/NewsItemWindow.h"
#include "news/NextLaunchNewsAction.h"

#include "NewsTestServer.h"
#include "NewsTestSupport.h"
#include "NewsWindowTestSupport.h"
#include "platform/defaults/UserDefaults.h"
#include "shell/app/CommonsHuskFacade.h"
#include "shell/app/SmartAppDelegate.h"
#include "shell/controls/SmartMenuItem.h"
#include "shell/menus/ApplicationMainMenu.h"
#include "shell/menus/MenuPlaceHolderHelper.h"
#include "support/QtTestHelpers.h"
#include "support/ScriptedAlerts.h"
#include "support/TestSupport.h"
#include "support/UiTestHelpers.h"

#include "platform/net/NetworkModule.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// The notifications carry nothing but their kind, so every launch can share these two.
const ApplicationNotification willFinish{ApplicationNotification::Kind::willFinishLaunching};
const ApplicationNotification didFinish{ApplicationNotification::Kind::didFinishLaunching};

// Lets a test declare the session non-interactive, as in a droplet run. The flag has to be set
// before launch() for the launch itself to see it.
struct TestDelegate : SmartAppDelegate {
    bool nonInteractive = false;
    bool isNonInteractiveSession() const override { return nonInteractive; }
};

// Builds one feed item that nothing holds back: no product or version conditions, no exclusions,
// five impressions and no days between them. The texts are pasted in without escaping, so ids must
// not contain quotes or backslashes. The id also serves as the title.
QByteArray newsItem(const char *id, const char *category, const char *trigger, const QUrl &url)
{
    return QByteArray(R"({"id":")") + id + R"(","title":")" + id + R"(","body":"B","url":")" + url.toEncoded()
           + R"(","channel":["direct"],"category":")" + category + R"(",
"conditions":{"products":{"current_app":[],"not_current_app":[],"not_installed":[],"any_installed":[]},"version":{},
"mutually_exclusive_with":[]},"display":{"max_impressions":5,"min_days_between_impressions":0,"triggers":[")"
           + trigger + R"("],"priority":0,"priority_adjustments":{}}})";
}

// All settings the news service leaves behind that these tests rely on. A new stored key belongs
// in this list as well, or its value would carry over from one test to the next.
const QStringList newsKeys{NewsHuskFacade::firstLaunchDateKey, NewsHuskFacade::lastKnownVersionKey,
                           NewsHuskFacade::suppressionKey, NextLaunchNewsActionStore::actionKey,
                           NextLaunchNewsActionStore::resultKey};

// One launch of a program with a Help menu, the commons facade and the news service, on a private
// shared-data folder, with a feed whose pages a local server serves.
struct Launch {
    // With `reachabilityKnown` false the service finds out itself, through the network module.
    explicit Launch(const QString &dataHome, bool launchNow = true, bool reachabilityKnown = true)
        : env("XDG_DATA_HOME", qPrintable(dataHome))
    {
        // An ordinary menu bar with something already in Help, so the tests can see where the
        // services insert their own items relative to it.
        bar.addMenu(QStringLiteral("File"))->addAction(QStringLiteral("Close"));
        help = bar.addMenu(QStringLiteral("Help"));
        help->addAction(QStringLiteral("Varnelle Help"));
        setApplicationMainMenu(&bar);
        MenuPlaceHolderHelper::shared().setRegistry({});
        delegate = SmartAppDelegate::make<TestDelegate>();
        // The description lists the three triggers the program uses. The feed below has one item
        // for each, so the page requested tells which trigger fired.
        delegate->setAppDescription(AppDescription(QStringLiteral("Varnelle 7"), {}, {},
                                                   {NewsTrigger::launch, NewsTrigger::postUpdate,
                                                    NewsTrigger::finishedProcessing}));
        server.route("/launch.html", {200, "<p>launch</p>", false});
        server.route("/update.html", {200, "<p>update</p>", false});
        server.route("/done.html", {200, "<p>done</p>", false});
        server.route("/tips.html", {200, "<p>tips</p>", false});
        shipped = QDir(dataHome).filePath("shipped/news-database.json");
        // The page addresses contain the server's port, and the file is written to the path set
        // just above, so both must exist before the feed is built.
        setFeed({newsItem("launch-item", "news", "launch", server.url("/launch.html")),
                 newsItem("update-item", "news", "post_update", server.url("/update.html")),
                 newsItem("done-item", "cross_sell", "finished_processing", server.url("/done.html"))});
        news = std::make_shared<NewsHuskFacade>();
        news->setShortVersion("7.0");
        // A build date 30 days back keeps a normal launch outside the period after a build in
        // which a first launch shows no automatic news.
        news->setAppBuildDate(Date::now().addingTimeInterval(-30 * 86400.0));
        // With the manual scheduler a delay passes only when a test advances the clock, so no test
        // has to sit through it.
        news->setScheduler(clock.scheduler());
        if (reachabilityKnown)
            news->setInternetAvailable(true);
        // The service gets its database through a factory, which lets the test supply the local
        // feed file and direct the refresh to its own server instead of a public address. The
        // lambda keeps a pointer to this object, so the service must not call it after the object
        // is gone.
        news->setDatabaseManagerFactory([this] {
            auto manager = std::make_shared<CentralDatabaseManager>(QString(), shipped);
            manager->setRemoteFeedURLOverride(server.url("/News/news-database.json"));
            return manager;
        });
        // The window class has a scheduler of its own, shared by all windows, and it must follow
        // the same clock as the service.
        NewsItemWindow::setScheduler(clock.scheduler());
        if (launchNow)
            launch();
    }
    ~Launch()
    {
        // The window goes first, while the clock, the server and the menus it may use still exist.
        // Deleting a null pointer does nothing, so a launch without a window needs no check.
        delete news->currentNewsWindow();
        // The scheduler and the main menu are process-wide and refer to members of this object.
        // They are reset so that the next test doesn't reach into destroyed ones.
        NewsItemWindow::setScheduler({});
        setApplicationMainMenu(nullptr);
    }

    void setFeed(const QList<QByteArray> &items)
    {
        // Writes the complete file anew, so items from an earlier call are gone. An empty list
        // gives a valid feed without items.
        writeFile(shipped, R"({"spec_version":1,"database_date":"2099-01-01","items":[)" + items.toVector().toList().join(',') + "]}");
    }

    void launch()
    {
        commons = std::make_shared<CommonsHuskFacade>(QStringLiteral("https://www.example.com/contact"));
        // Both services are attached to the delegate before it receives the notifications, in the
        // order of a real start: first will-finish, then did-finish.
        commons->finishInitialization(*delegate);
        news->finishInitialization(*delegate);
        delegate->applicationWillFinishLaunching(willFinish);
        delegate->applicationDidFinishLaunching(didFinish);
    }

    QStringList helpTitles() const { return menuTitles(help); }
    // Finds an item by its object name, because the visible title can change, as that of News does
    // when it gains a bullet. Returns null when the item isn't in the menu.
    QAction *helpItem(const QString &objectName) const
    {
        for (QAction *action : help->actions())
            if (action->objectName() == objectName)
                return action;
        return nullptr;
    }

    // A window can exist while its page is still loading, so its presence alone does not mean that
    // the user sees it.
    bool windowOnScreen() const { return news->currentNewsWindow() && news->currentNewsWindow()->isVisible(); }
    // Waits up to `ms` for the current news window to be on screen.
    bool windowShown(int ms = 3000)
    {
        return spinUntil([&] { return windowOnScreen(); }, ms);
    }

    // Declared first so that it is set before every other member is built and restored only after
    // all of them are destroyed. Until then the data folder stays the private one.
    EnvironmentScope env;
    QMenuBar bar;
    // Belongs to the menu bar, which deletes it.
    QMenu *help = nullptr;
    std::unique_ptr<TestDelegate> delegate;
    std::shared_ptr<CommonsHuskFacade> commons;
    std::shared_ptr<NewsHuskFacade> news;
    ManualScheduler clock;
    NewsTestServer server;
    QString shipped;
};

// A shared-data folder and settings as a returning user's: first launch a month ago, version 7.0.
struct ReturningUser {
    // Create this object before the Launch that uses it: the stored settings are read at launch,
    // and the folder has to outlive everything that writes into it.
    TempDir dir;
    ReturningUser()
    {
        // Clears what an earlier test may have left, then stores only the two values that make the
        // user a returning one.
        for (const QString &key : newsKeys)
            UserDefaults::standard().removeObject(key);
        UserDefaults::standard().setValue(NewsHuskFacade::firstLaunchDateKey,
                                          Date::now().addingTimeInterval(-30 * 86400.0).toQDateTime());
        // The same version that Launch reports by default, so a plain launch counts neither as the
        // first nor as one after an update.
        UserDefaults::standard().setValue(NewsHuskFacade::lastKnownVersionKey, "7.0");
    }
    ~ReturningUser()
    {
        for (const QString &key : newsKeys)
            UserDefaults::standard().removeObject(key);
    }
};

} // namespace

TEST(NewsHuskFacade, HelpMenuHoldsTheNewsItemsBeforeContactingTheDeveloper)
{
    ReturningUser user;
    Launch app(user.dir.path());
    // The feed holds unseen news items, so News carries its bullet.
    EXPECT_EQ(app.helpTitles(), (QStringList{"Varnelle Help", "-", "News \u2022", "Suppress Automatic News Display",
                                             "Other Products", "-", "Contact the Developer"}));
    // This entry comes from the news service; the list is empty when that service is disabled, as
    // the next test shows.
    ASSERT_EQ(app.delegate->didFinishLaunchingCallbackList().size(), 1u);

    // The switch flips the stored flag and shows its state when the menu opens.
    QAction *suppress = app.helpItem("suppressAutomaticNews");
    ASSERT_TRUE(suppress);
    // Stands in for opening the menu. The check mark is brought up to date here, so without this
    // call the test would look at an old state.
    validateMenuItems(app.help);
    EXPECT_FALSE(suppress->isChecked());
    suppress->trigger();
    EXPECT_EQ(UserDefaults::standard().boolean(NewsHuskFacade::suppressionKey), std::optional<bool>(true));
    validateMenuItems(app.help);
    EXPECT_TRUE(suppress->isChecked());
    suppress->trigger();
    EXPECT_EQ(UserDefaults::standard().boolean(NewsHuskFacade::suppressionKey), std::optional<bool>(false));

    // Other Products opens its window, without this program's own tile.
    app.helpItem("otherProducts")->trigger();
    ASSERT_TRUE(app.news->appContext());
}

// When the shared storage can't be used, the service drops News and its suppression switch but
// leaves Other Products in place. Later calls to it must be harmless and without effect.
TEST(NewsHuskFacade, AnUnavailableAppGroupLeavesOnlyOtherProducts)
{
    ReturningUser user;
    // Makes the program look sandboxed. It is set before the launch, as is the group name below,
    // because availability is decided while the service initialises.
    EnvironmentScope sandbox("APP_SANDBOX_CONTAINER_ID", "org.example.Varnelle");
    // Removed so that the later check proves this launch wrote the date, and not the preparation.
    UserDefaults::standard().removeObject(NewsHuskFacade::firstLaunchDateKey);
    LogCapture log;
    Launch app(user.dir.path(), false);
    app.news->setAppGroupSuiteName("no/such/group");
    app.launch();
    EXPECT_TRUE(app.news->isNewsSubsystemDisabled());
    EXPECT_TRUE(log.lines().contains("NewsHuskFacade: App Group 'no/such/group' is unavailable — news subsystem disabled"));
    EXPECT_EQ(app.helpTitles(),
              (QStringList{"Varnelle Help", "-", "Other Products", "-", "Contact the Developer"}));
    EXPECT_TRUE(app.delegate->didFinishLaunchingCallbackList().empty());
    EXPECT_TRUE(UserDefaults::standard().date(NewsHuskFacade::firstLaunchDateKey)) << "written even when disabled";
    app.news->finishedProcessing();
    app.news->noteFeatureUsage("export");
    EXPECT_FALSE(app.news->hasUsedFeature("export"));
    EXPECT_FALSE(app.news->hasUsedSharedFeature("export"));
    // No delay was ever asked for, so no automatic presentation is waiting either.
    EXPECT_TRUE(app.clock.requestedDelays().empty());
}

// The rows are successive launches of one user, not separate cases: each compares its version with
// the one stored by the row before. Stored 7.0 against a running 7.1 is an update, and the
// following launch finds 7.1 on both sides. Reordering or removing a row changes the results of
// those after it.
TEST(NewsHuskFacade, FirstLaunchAndLaunchAfterAnUpdate)
{
    TempDir dir;
    // Cleared by hand, because ReturningUser would store a first launch date and a version, and
    // the first row needs neither to exist.
    for (const QString &key : newsKeys)
        UserDefaults::standard().removeObject(key);
    struct Row {
        const char *name;
        const char *version;
        bool firstLaunch, postUpdate;
    };
    const Row rows[] = {
        {"first launch ever", "7.0", true, false},
        {"same version again", "7.0", false, false},
        {"a new version", "7.1", false, true},
        {"the launch after that", "7.1", false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Launch app(dir.path(), false);
        app.news->setShortVersion(row.version);
        app.launch();
        EXPECT_EQ(app.news->isFirstLaunchEver(), row.firstLaunch);
        EXPECT_EQ(app.news->isPostUpdate(), row.postUpdate);
        // The running version is stored on every launch; otherwise the launch after an update
        // would count as an update again.
        EXPECT_EQ(UserDefaults::standard().string(NewsHuskFacade::lastKnownVersionKey), std::optional<QString>(row.version));
    }
    for (const QString &key : newsKeys)
        UserDefaults::standard().removeObject(key);
}

// Follows a trigger through to the window. The rows with no expected path cover the two conditions
// that keep automatic news away altogether, the user's switch and a non-interactive session.
TEST(NewsHuskFacade, AutomaticTriggersPresentTheirItemOnceItsPageHasLoaded)
{
    struct Row {
        const char *name;
        const char *storedVersion;
        bool suppressed, nonInteractive, finishedProcessing;
        QStringList expectedPaths;
        QString expectedAgentEnd;
    };
    const Row rows[] = {
        {"launch", "7.0", false, false, false, {"/launch.html"}, "/launch"},
        {"first launch after an update", "6.9", false, false, false, {"/update.html"}, "/post_update"},
        {"finished processing", "7.0", false, false, true, {"/done.html"}, "/finished_processing"},
        {"suppressed", "7.0", true, false, true, {}, {}},
        {"a droplet run", "7.0", false, true, true, {}, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ReturningUser user;
        // Overrides the version stored by ReturningUser. With 6.9 stored and 7.0 running, the
        // launch is one after an update, and the item for that trigger is chosen over the plain
        // launch item.
        UserDefaults::standard().setValue(NewsHuskFacade::lastKnownVersionKey, row.storedVersion);
        UserDefaults::standard().setValue(NewsHuskFacade::suppressionKey, row.suppressed);
        Launch app(user.dir.path(), false);
        app.delegate->nonInteractive = row.nonInteractive;
        app.launch();
        if (row.finishedProcessing) {
            // The clock is deliberately not advanced here, so the delayed launch presentation
            // can't run and the page seen must come from this call.
            app.news->finishedProcessing();
        } else {
            // The launch presentation waits one second. Checking the requested delay first ensures
            // that the advance below covers it exactly.
            EXPECT_EQ(app.clock.requestedDelays(), std::vector<double>{1.0});
            app.clock.advance(1.0);
        }
        // A window that must not appear can only be waited for in vain, so those rows use a short
        // wait to keep the test quick.
        const bool shown = app.windowShown(row.expectedPaths.isEmpty() ? 300 : 3000);
        EXPECT_EQ(shown, !row.expectedPaths.isEmpty());
        // The list holds every path requested, so this also shows that no second item was loaded
        // and that the remote feed wasn't fetched for an automatic presentation.
        EXPECT_EQ(app.server.paths, row.expectedPaths);
        if (!row.expectedPaths.isEmpty()) {
            ASSERT_EQ(app.server.userAgents.size(), 1);
            // The user agent ends with the trigger that caused the request, so the server can tell
            // the occasions apart.
            EXPECT_TRUE(app.server.userAgents[0].endsWith(row.expectedAgentEnd)) << app.server.userAgents[0].toStdString();
            EXPECT_TRUE(app.server.userAgents[0].startsWith("AppNews/1/org.example.Varnelle/"));
            EXPECT_TRUE(app.news->impressionStore()->lastAutomaticPresentationDate());
        }
    }
}

// A droplet run (a non-interactive session) loads no network code, not even to learn whether the network is
// there; an interactive launch asks at its end, and its launch item is shown.
TEST(NewsHuskFacade, OnlyAnInteractiveLaunchLoadsTheNetworkModule)
{
    // Whether loading was tried is remembered for the whole process, so the test means something
    // only if nothing before it has loaded the module.
    if (net::NetworkModule::loadTried())
        GTEST_SKIP() << "an earlier test of this process loaded the network module";
    {
        // The inner block ends the first launch completely before the second one starts.
        ReturningUser user;
        Launch app(user.dir.path(), false, false);
        app.delegate->nonInteractive = true;
        app.launch();
        app.news->finishedProcessing();
        EXPECT_FALSE(app.windowShown(300));
        EXPECT_FALSE(net::NetworkModule::loadTried());
    }
    ReturningUser user;
    Launch app(user.dir.path(), true, false);
    EXPECT_TRUE(net::NetworkModule::loadTried());
    app.clock.advance(1.0);
    EXPECT_TRUE(app.windowShown());
    // Finding out whether the network is there sends no request to the news server; only the page
    // itself is asked for.
    EXPECT_EQ(app.server.paths, QStringList{"/launch.html"});
}

TEST(NewsHuskFacade, AnAutomaticItemWhosePageFailsUsesAnImpressionButIsNotShown)
{
    ReturningUser user;
    Launch app(user.dir.path(), false);
    // Replaces the page set up by the constructor. This has to happen before the clock is
    // advanced, since that starts the load.
    app.server.route("/launch.html", {404, "gone", false});
    LogCapture log;
    app.launch();
    app.clock.advance(1.0);
    // The log line is the only sign that the load has ended, because a failed page opens no window
    // to wait for.
    ASSERT_TRUE(spinUntil([&] { return !log.linesStartingWith("NewsHuskFacade: automatic").isEmpty(); }));
    EXPECT_EQ(log.linesStartingWith("NewsHuskFacade: automatic"),
              QStringList{"NewsHuskFacade: automatic news item launch-item was not shown: http status 404"});
    EXPECT_FALSE(app.news->currentNewsWindow());
    // The impression is spent although nothing was shown, so a page that keeps failing uses up its
    // allowance instead of being tried without end.
    EXPECT_EQ(app.news->impressionStore()->impressionCount("launch-item"), 1);
    EXPECT_FALSE(QFileInfo::exists(user.dir.filePath("org.example/appnews/automatic-presentation.json")))
        << "a failed page is no automatic presentation";
}

// On a first launch one day after the build counts as inside the window and four days after as
// outside. A build date that is unknown or lies in the future is treated as inside, the cautious
// choice. On a later launch the build date plays no part.
TEST(NewsHuskFacade, NoAutomaticNewsShortlyAfterTheBuildOnAFirstLaunch)
{
    struct Row {
        const char *name;
        bool firstLaunch;
        // Days before now: a negative number puts the build in the future, and no value means that
        // the date is unknown.
        std::optional<double> builtDaysAgo;
        bool inWindow;
    };
    const Row rows[] = {
        {"first launch, built yesterday", true, 1, true},
        {"first launch, built four days ago", true, 4, false},
        {"first launch, build date unknown", true, std::nullopt, true},
        {"first launch, built in the future", true, -2, true},
        {"later launch, built yesterday", false, 1, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ReturningUser user;
        // Without the stored date the service takes this for the first launch ever.
        if (row.firstLaunch)
            UserDefaults::standard().removeObject(NewsHuskFacade::firstLaunchDateKey);
        Launch app(user.dir.path(), false);
        app.news->setAppBuildDate(row.builtDaysAgo ? std::optional<Date>(Date::now().addingTimeInterval(-*row.builtDaysAgo * 86400))
                                                   : std::nullopt);
        app.launch();
        EXPECT_EQ(app.news->isInReviewSuppressWindow(), row.inWindow);
    }
}

// An action stored by the previous run takes the place of the automatic item and is carried out at
// once. It counts as something the user asked for: the item is marked as seen, but none of its
// automatic impressions is used.
TEST(NewsHuskFacade, APendingNextLaunchActionReplacesTheAutomaticPresentation)
{
    ReturningUser user;
    // The spaces around the id are intended: the item must still be found, so the id is trimmed
    // when read.
    UserDefaults::standard().setValue(NextLaunchNewsActionStore::actionKey,
                                      QVariantMap{{"kind", "showItem"}, {"itemID", " launch-item "}});
    Launch app(user.dir.path());
    EXPECT_TRUE(app.clock.requestedDelays().empty()) << "no automatic presentation, no time-out: shown at once";
    EXPECT_TRUE(app.windowShown());
    ASSERT_TRUE(spinUntil([&] { return !app.server.userAgents.isEmpty(); }));
    EXPECT_TRUE(app.server.userAgents[0].endsWith("/next_launch_show_item"));
    // The action is removed once taken, so it can't run again at the next launch; its outcome is
    // kept under a separate key.
    EXPECT_FALSE(UserDefaults::standard().contains(NextLaunchNewsActionStore::actionKey));
    EXPECT_EQ(UserDefaults::standard().dictionary(NextLaunchNewsActionStore::resultKey)->value("status"), "executed");
    EXPECT_TRUE(app.news->impressionStore()->isItemSeen("launch-item"));
    EXPECT_EQ(app.news->impressionStore()->impressionCount("launch-item"), 0);
}

TEST(NewsHuskFacade, NewsTitleCarriesABulletWhileANewsItemIsUnseen)
{
    ReturningUser user;
    Launch app(user.dir.path(), false);
    app.setFeed({newsItem("tip", "news", "launch", app.server.url("/tips.html")),
                 newsItem("promo", "cross_sell", "launch", app.server.url("/tips.html"))});
    // Suppressed so that no automatic presentation marks an item as seen while the title is being
    // checked.
    UserDefaults::standard().setValue(NewsHuskFacade::suppressionKey, true);
    app.launch();
    QAction *news = app.helpItem("news");
    ASSERT_TRUE(news);
    validateMenuItems(app.help);
    EXPECT_EQ(news->text(), QStringLiteral("News \u2022"));
    // Only the news item is marked. The cross-sell item stays unseen, so the bullet's
    // disappearance shows that its category doesn't count.
    app.news->impressionStore()->markItemAsSeen("tip");
    validateMenuItems(app.help);
    EXPECT_EQ(news->text(), QStringLiteral("News")) << "an unseen cross-sell item adds no bullet";
}

// Choosing News is a request by the user, so it works even with automatic news suppressed. Items
// of the news and upgrade categories are shown together; cross-sell items are left out, and with
// nothing else to show an alert appears instead.
TEST(NewsHuskFacade, HelpNewsShowsEveryNewsItemOrTellsWhyThereIsNone)
{
    struct Row {
        const char *name;
        QList<const char *> categories;
        bool online;
        QStringList expectedAlerts;
        int expectedItems;
    };
    const Row rows[] = {
        {"two news items", {"news", "upgrade"}, true, {}, 2},
        {"only a cross-sell item", {"cross_sell"}, true, {"No News"}, 0},
        {"nothing, offline", {}, false, {"No Internet Connection"}, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ReturningUser user;
        UserDefaults::standard().setValue(NewsHuskFacade::suppressionKey, true);
        Launch app(user.dir.path(), false);
        QList<QByteArray> items;
        int i = 0;
        for (const char *category : row.categories)
            items << newsItem(qPrintable(QStringLiteral("item-%1").arg(i++)), category, "launch", app.server.url("/tips.html"));
        app.setFeed(items);
        app.launch();
        // Set after the launch, because the constructor reports the network as available and the
        // offline row needs the opposite when the menu item is chosen.
        app.news->setInternetAvailable(row.online);
        ScriptedAlerts alerts;
        bool done = false;
        // The choice ends either in an alert or in a window, and the wait below accepts both. A
        // wrong outcome then shows up in the comparisons instead of as a time-out.
        alerts.onAsk = [&](const AlertPresenter::Alert &) { done = true; };
        app.helpItem("news")->trigger();
        ASSERT_TRUE(spinUntil([&] { return done || app.windowOnScreen(); }));
        EXPECT_EQ(alerts.titles(), row.expectedAlerts);
        EXPECT_TRUE(app.server.paths.contains("/News/news-database.json")) << "Help > News refreshes the feed first";
        if (row.expectedItems) {
            ASSERT_TRUE(app.news->currentNewsWindow());
            EXPECT_EQ(int(app.news->currentNewsWindow()->items().size()), row.expectedItems);
            EXPECT_TRUE(app.news->currentNewsWindow()->toolbar());
            // Only the first item's page is on display when the window opens, so its count is the
            // one to check.
            const QString first = app.news->currentNewsWindow()->items().front().id;
            EXPECT_EQ(app.news->impressionStore()->impressionCount(first), 1) << "the page shown counts once";
        }
    }
}
