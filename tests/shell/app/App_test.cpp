/*
 * Drives the application delegate by sending it launch, activation and termination notifications
 * by hand, then checks its callback lists, its menu item manager, the news triggers it supports
 * and the startup trace. In-process tests make a delegate, register a main menu where one is
 * needed, and only then send the will-finish notification, after which the menus are read. Child
 * processes serve where a whole run, a fatal stop or a fresh trace clock is needed; the parent
 * judges them by exit code and output. The main menu, the place-holder registry and the
 * environment belong to the whole process, so each use sets them first.
 */
#include "shell/app/AppDescription.h"
#include "shell/app/ApplicationMain.h"
#include "shell/app/CommonsHuskFacade.h"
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
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

using namespace varnelle;
using namespace varnelle::test;

namespace {
const ApplicationNotification willFinish{ApplicationNotification::Kind::willFinishLaunching};
const ApplicationNotification didFinish{ApplicationNotification::Kind::didFinishLaunching};
} // namespace

// The texts are checked in both directions: first the exact spelling of each value, then the way
// back from text to trigger, then texts that must be refused.
TEST(NewsTrigger, RawValues)
{
    // Spelled out by hand, because the round trip below would still pass if both directions
    // changed together.
    EXPECT_EQ(rawValue(NewsTrigger::launch), QStringLiteral("launch"));
    EXPECT_EQ(rawValue(NewsTrigger::postUpdate), QStringLiteral("post_update"));
    EXPECT_EQ(rawValue(NewsTrigger::finishedProcessing), QStringLiteral("finished_processing"));
    for (NewsTrigger trigger : allNewsTriggers)
        EXPECT_EQ(newsTriggerFromRawValue(rawValue(trigger)), trigger);
    // Near misses: a hyphen for the underscore, a capital letter, nothing at all, a trailing
    // space. The match is exact, with no trimming and no folding of case.
    for (const char *text : {"post-update", "Launch", "", "launch "})
        EXPECT_FALSE(newsTriggerFromRawValue(QString::fromUtf8(text))) << text;
    // The fifth argument is left out on purpose: this pins its default to true, while
    // CommonsFixture passes it explicitly.
    const AppDescription description(QStringLiteral("P 1"), QStringLiteral("https://u.example.com"),
                                     QStringLiteral("https://w.example.com"), {NewsTrigger::launch});
    EXPECT_TRUE(description.hasStandardMenus);
}

TEST(SmartAppDelegate, SupportsNewsTriggers)
{
    // Without a description the delegate falls back on a built-in choice: launch and postUpdate
    // yes, finishedProcessing no.
    auto delegate = SmartAppDelegate::make<SmartAppDelegate>();
    EXPECT_TRUE(delegate->supportsNewsTrigger(NewsTrigger::launch));
    EXPECT_TRUE(delegate->supportsNewsTrigger(NewsTrigger::postUpdate));
    EXPECT_FALSE(delegate->supportsNewsTrigger(NewsTrigger::finishedProcessing));
    // The description's triggers replace that choice and are not added to it, so launch, supported
    // a moment ago, is now refused.
    delegate->setAppDescription(AppDescription(QStringLiteral("P"), {}, {}, {NewsTrigger::finishedProcessing}));
    EXPECT_FALSE(delegate->supportsNewsTrigger(NewsTrigger::launch));
    EXPECT_TRUE(delegate->supportsNewsTrigger(NewsTrigger::finishedProcessing));

}

// A delegate without subclass, description or facade must still get through launching, with a menu
// item manager of its own.
TEST(SmartAppDelegate, UsedDirectly)
{
    QMenuBar bar;
    bar.addMenu(QStringLiteral("Help"))->addAction(QStringLiteral("Varnelle Help"));
    setApplicationMainMenu(&bar);
    auto delegate = SmartAppDelegate::make<SmartAppDelegate>();
    // These are the answers before any notification. The manager is still null here and comes into
    // being with the will-finish notification, even though no description is ever set.
    EXPECT_FALSE(delegate->isNonInteractiveSession());
    EXPECT_FALSE(delegate->customUserAgentString());
    EXPECT_FALSE(delegate->menuItemManager());
    EXPECT_FALSE(delegate->appDescription());
    delegate->applicationWillFinishLaunching(willFinish);
    // Asserted, since the next line goes through the pointer.
    ASSERT_TRUE(delegate->menuItemManager());
    EXPECT_TRUE(delegate->menuItemManager()->helpGroup());
    delegate->applicationDidFinishLaunching(didFinish);
    // The bar is a local, so its registration is withdrawn before it is destroyed.
    setApplicationMainMenu(nullptr);
}

TEST(SmartAppDelegate, EachListRunsInOrderAndOnlyWhatItHeldAtTheStart)
{
    using Kind = ApplicationNotification::Kind;
    // Pairs a list's accessor with the method that should run it, both as member pointers, so that
    // one loop body covers every kind. A method that ran another list would leave the calls empty.
    struct Row {
        const char *name;
        SmartAppDelegate::CallbackList &(SmartAppDelegate::*list)();
        void (SmartAppDelegate::*notify)(const ApplicationNotification &);
        Kind kind;
    };
    const Row rows[] = {
        {"will finish", &SmartAppDelegate::willFinishLaunchingCallbackList, &SmartAppDelegate::applicationWillFinishLaunching, Kind::willFinishLaunching},
        {"did finish", &SmartAppDelegate::didFinishLaunchingCallbackList, &SmartAppDelegate::applicationDidFinishLaunching, Kind::didFinishLaunching},
        {"will become active", &SmartAppDelegate::willBecomeActiveCallbackList, &SmartAppDelegate::applicationWillBecomeActive, Kind::willBecomeActive},
        {"did become active", &SmartAppDelegate::didBecomeActiveCallbackList, &SmartAppDelegate::applicationDidBecomeActive, Kind::didBecomeActive},
        {"will resign active", &SmartAppDelegate::willResignActiveCallbackList, &SmartAppDelegate::applicationWillResignActive, Kind::willResignActive},
        {"did resign active", &SmartAppDelegate::didResignActiveCallbackList, &SmartAppDelegate::applicationDidResignActive, Kind::didResignActive},
        {"will terminate", &SmartAppDelegate::willTerminateCallbackList, &SmartAppDelegate::applicationWillTerminate, Kind::willTerminate},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto delegate = SmartAppDelegate::make<SmartAppDelegate>();
        // Kept as a plain pointer to compare with the delegate each callback is handed.
        SmartAppDelegate *expected = delegate.get();
        QStringList calls;
        // Bound by reference: a copy would take the callbacks and leave the delegate's own list
        // empty.
        auto &list = ((*delegate).*row.list)();
        // This callback adds to the very list that is being run. Such an addition may move the
        // list's storage or lengthen it, so the run must neither depend on the old storage nor
        // reach the new entry.
        list.push_back([&](SmartAppDelegate &d, const ApplicationNotification &n) {
            EXPECT_EQ(&d, expected);
            EXPECT_EQ(n.kind, row.kind);
            calls << QStringLiteral("first");
            // Appended while the list runs: waits for the next notification.
            ((d).*row.list)().push_back([&](SmartAppDelegate &, const ApplicationNotification &) { calls << QStringLiteral("late"); });
        });
        list.push_back([&](SmartAppDelegate &, const ApplicationNotification &) { calls << QStringLiteral("second"); });
        ((*delegate).*row.notify)({row.kind});
        EXPECT_EQ(calls, (QStringList{"first", "second"}));
        // After the first run the list holds first, second and late. The second run calls those
        // three, while "first" adds another "late" that would wait for a third.
        calls.clear();
        ((*delegate).*row.notify)({row.kind});
        EXPECT_EQ(calls, (QStringList{"first", "second", "late"}));
    }
}

// The variable is set anew for each row within one process, so the trace must follow its present
// value and not one remembered from an earlier row.
TEST(StartupInstrumentation, OnlyTheExactValueOneTurnsItOn)
{
    struct Row {
        const char *value; // null: unset
        bool enabled;
    };
    const Row rows[] = {{"1", true}, {nullptr, false}, {"true", false}, {"01", false}, {"1 ", false}, {"0", false}, {"", false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.value ? row.value : "(unset)");
        EnvironmentScope env("NEWS_STARTUP_TRACE", row.value);
        LogCapture log;
        // Read before and after begin, so that its answer is held between two readings of the same
        // clock.
        const double before = StartupInstrumentation::systemUptime();
        const double started = StartupInstrumentation::begin(QStringLiteral("Step"));
        EXPECT_GE(started, before) << "begin answers the uptime whether or not it logs";
        EXPECT_LE(started, StartupInstrumentation::systemUptime());
        StartupInstrumentation::end(QStringLiteral("Step"), started);
        StartupInstrumentation::logEvent(QStringLiteral("Event"));
        EXPECT_EQ(StartupInstrumentation::isEnabled(), row.enabled);
        // One line each for begin, end and the event makes 3. When the trace is off none of them
        // may write.
        EXPECT_EQ(log.linesStartingWith(QStringLiteral("{Startup}")).size(), row.enabled ? 3 : 0);
    }
}

// Fixes the exact form of the lines, with the times matched by pattern because they differ from
// run to run.
TEST(StartupInstrumentation, LineForms)
{
    EnvironmentScope env("NEWS_STARTUP_TRACE", "1");
    LogCapture log;
    // The percent sign must come out unchanged, which it might not if the name were used as a
    // format string.
    const double started = StartupInstrumentation::begin(QStringLiteral("Step 100%"));
    StartupInstrumentation::end(QStringLiteral("Step 100%"), started);
    StartupInstrumentation::logEvent(QStringLiteral("Event"));
    // Joined at once, so that this line is complete before the log is read and surely comes
    // fourth.
    std::thread([] { StartupInstrumentation::logEvent(QStringLiteral("Elsewhere")); }).join();
    const QStringList lines = log.linesStartingWith(QStringLiteral("{Startup}"));
    // Asserted, because the loop below reads indexes 0 to 3.
    ASSERT_EQ(lines.size(), 4);
    // Exactly one decimal and an optional minus: "12.3 ms" matches, "12 ms" and "12.34 ms" do not.
    const QString ms = QStringLiteral("-?\\d+\\.\\d ms");
    const QStringList patterns = {
        "^\\{Startup\\} BEGIN Step 100% \\| since-start=" + ms + " \\| thread=main$",
        "^\\{Startup\\} END Step 100% \\| duration=" + ms + " \\| since-start=" + ms + " \\| thread=main$",
        "^\\{Startup\\} Event \\| since-start=" + ms + " \\| thread=main$",
        "^\\{Startup\\} Elsewhere \\| since-start=" + ms + " \\| thread=background$",
    };
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(QRegularExpression(patterns[i]).match(lines[i]).hasMatch()) << lines[i].toStdString();
}

// Body of the child that the next test starts by this name; the value returned is the exit code
// the parent compares with 0.
VARNELLE_CHILD_ENTRY(firstStartupLine)
{
    StartupInstrumentation::logEvent(QStringLiteral("first"));
    return 0;
}

// Needs a new process, because earlier tests in this one may already have logged a line and
// started the clock. The first line must then read exactly 0.0 ms.
TEST(StartupInstrumentation, FirstLineOfARunStartsTheClock)
{
    // Set before the child is started, since it is the child that has to find the trace turned on.
    EnvironmentScope env("NEWS_STARTUP_TRACE", "1");
    QByteArray err;
    ASSERT_EQ(test::runProgram(test::testProgramPath(), test::childProgramArguments(QStringLiteral("firstStartupLine")), nullptr, &err), 0);
    EXPECT_TRUE(err.contains("{Startup} first | since-start=0.0 ms | thread=main")) << err.toStdString();
}

namespace {
// A delegate with only the commons facade, and a main menu of the given menus.
struct CommonsFixture {
    // The order matters: the menu, the empty registry, the description and the facade are in place
    // before the notification goes out, so a test finds the launch's effect on the menu already
    // done.
    explicit CommonsFixture(bool hasStandardMenus, bool withHelp)
    {
        bar.addMenu(QStringLiteral("File"))->addAction(QStringLiteral("Close"));
        if (withHelp) {
            help = bar.addMenu(QStringLiteral("Help"));
            help->addAction(QStringLiteral("Varnelle Help"));
        }
        setApplicationMainMenu(&bar);
        // The registry is shared by the process. Emptied here, it cannot let an entry from an
        // earlier fixture pass for one made by this one.
        MenuPlaceHolderHelper::shared().setRegistry({});
        delegate = SmartAppDelegate::make<SmartAppDelegate>();
        delegate->setAppDescription(AppDescription(QStringLiteral("Varnelle 7"), {}, {}, {}, hasStandardMenus));
        facade = std::make_shared<CommonsHuskFacade>(QStringLiteral("https://www.example.com/contact"));
        facade->finishInitialization(*delegate);
        delegate->applicationWillFinishLaunching(willFinish);
    }
    // Runs before the members are destroyed, so the bar is no longer registered when it goes.
    ~CommonsFixture() { setApplicationMainMenu(nullptr); }

    // Declared first and therefore destroyed last, after the facade and the delegate that worked
    // with it.
    QMenuBar bar;
    // Owned by the bar; stays null when the fixture is built without Help.
    QMenu *help = nullptr;
    std::unique_ptr<SmartAppDelegate> delegate;
    std::shared_ptr<CommonsHuskFacade> facade;
};
} // namespace

// Both conditions are needed. The second and third rows each take one away, and then the menu
// item, the place holder and the group must all be missing.
TEST(CommonsHuskFacade, AddsContactTheDeveloperOnlyWhereThereIsAHelpMenu)
{
    struct Row {
        const char *name;
        bool hasStandardMenus, withHelp;
        QStringList helpMenu;
        bool registered;
    };
    const Row rows[] = {
        {"standard menus with Help", true, true, {"Varnelle Help", "-", "Contact the Developer"}, true},
        {"no standard menus", false, true, {"Varnelle Help"}, false},
        {"no Help group", true, false, {}, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        CommonsFixture fixture(row.hasStandardMenus, row.withHelp);
        // Without Help there is no menu to read, so the empty list in the third row is not
        // compared.
        if (fixture.help) {
            EXPECT_EQ(menuTitles(fixture.help), row.helpMenu);
        }
        EXPECT_EQ(MenuPlaceHolderHelper::shared().registry().contains(CommonsHuskFacade::MenuItemPlaceHolderKeys::contactTheDeveloper),
                  row.registered);
        EXPECT_EQ(fixture.delegate->menuItemManager()->menuItemGroups().contains(QStringLiteral("developer contact")), row.registered);
    }
}

// The item is tried twice: made directly and triggered, then put in by the helper in place of an
// action that carries only the key.
TEST(CommonsHuskFacade, ContactItemOpensTheContactPageAndReplacesItsPlaceHolder)
{
    CommonsFixture fixture(true, true);
    // Must exist before the trigger, so that the address opened is recorded here.
    UrlRecorder browser;
    // The caller owns the new item, which has no menu as parent here.
    std::unique_ptr<SmartMenuItem> item(fixture.facade->createContactDeveloperMenuItem());
    EXPECT_EQ(item->text(), QStringLiteral("Contact the Developer"));
    EXPECT_TRUE(item->shortcut().isEmpty());
    item->trigger();
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(QStringLiteral("https://www.example.com/contact"))});

    QMenu menu;
    // A place holder is an ordinary action whose text is the key. The fixture's launch registered
    // that key, and after the replacement the real item alone remains.
    menu.addAction(CommonsHuskFacade::MenuItemPlaceHolderKeys::contactTheDeveloper);
    MenuPlaceHolderHelper::shared().replacePlaceHolders(&menu);
    EXPECT_EQ(menuTitles(&menu), QStringList{"Contact the Developer"});
}

TEST(CommonsHuskFacadeDeathTest, BrokenSettingsStopTheProgram)
{
    // This style runs the test program again for each death statement instead of only forking,
    // which suits a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The expected message is a regular expression, hence the escaped dots.
    EXPECT_DEATH(
        {
            CommonsHuskFacade facade(QStringLiteral("not a web address"));
            facade.createContactDeveloperMenuItem();
        },
        "cannot create Contact the Developer\\.\\.\\. url");
    // The same steps as in CommonsFixture, but with no description set on the delegate, which is
    // what must stop the launch.
    EXPECT_DEATH(
        {
            auto delegate = SmartAppDelegate::make<SmartAppDelegate>();
            auto facade = std::make_shared<CommonsHuskFacade>();
            facade->finishInitialization(*delegate);
            delegate->applicationWillFinishLaunching(willFinish);
        },
        "no description");
}

// A whole run in a process of its own: launch, activation, quit. Each list run is written to standard output.
VARNELLE_CHILD_ENTRY(wholeRun)
{
    // The recorders are added before anything else, so each list writes its name ahead of whatever
    // follows in it.
    auto delegate = SmartAppDelegate::make<SmartAppDelegate>();
    auto recordTo = [](SmartAppDelegate::CallbackList &list, const char *name) {
        list.push_back([name](SmartAppDelegate &, const ApplicationNotification &) {
            std::printf("%s\n", name);
            // Standard output to a pipe is buffered; flushing each line keeps what was written
            // even if the process ends badly.
            std::fflush(stdout);
        });
    };
    recordTo(delegate->willFinishLaunchingCallbackList(), "willFinishLaunching");
    recordTo(delegate->didFinishLaunchingCallbackList(), "didFinishLaunching");
    recordTo(delegate->willBecomeActiveCallbackList(), "willBecomeActive");
    recordTo(delegate->didBecomeActiveCallbackList(), "didBecomeActive");
    recordTo(delegate->willResignActiveCallbackList(), "willResignActive");
    recordTo(delegate->didResignActiveCallbackList(), "didResignActive");
    recordTo(delegate->willTerminateCallbackList(), "willTerminate");
    // Added after the recorder, so the name is written before the end is asked for. The zero timer
    // puts quit off until the event loop is turning, as a quit before that has no effect.
    delegate->didFinishLaunchingCallbackList().push_back([](SmartAppDelegate &, const ApplicationNotification &) {
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    });
    // Made outside the lambda, so that the window and the bar live through the whole run and not
    // just its set-up.
    QWidget window;
    QMenuBar bar;
    bar.addMenu(QStringLiteral("Help"))->addAction(QStringLiteral("Help"));
    return applicationMain(*delegate, [&] {
        setApplicationMainMenu(&bar);
        window.show();
        window.activateWindow();
    });
}

TEST(ApplicationLauncher, AWholeRunReachesEveryListInOrder)
{
    QByteArray out;
    ASSERT_EQ(test::runProgram(test::testProgramPath(), test::childProgramArguments(QStringLiteral("wholeRun")), &out), 0);
    QStringList events = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The first two events and the last are read by place, and the middle is size minus 3 long, so
    // fewer than three would make no sense.
    ASSERT_GE(events.size(), 3) << out.toStdString();
    EXPECT_EQ(events.first(), QStringLiteral("willFinishLaunching"));
    EXPECT_EQ(events.at(1), QStringLiteral("didFinishLaunching"));
    EXPECT_EQ(events.last(), QStringLiteral("willTerminate"));
    // Activation, where the desktop reports it, comes after launching, each "will" before its "did".
    const QStringList middle = events.mid(2, events.size() - 3);
    // Walks the middle in pairs. With seven events the middle is indexes 2 to 5, two pairs; with
    // three it is empty and nothing is checked. An odd count fails the assertion.
    for (qsizetype i = 0; i < middle.size(); i += 2) {
        ASSERT_LT(i + 1, middle.size()) << out.toStdString();
        // Cutting "will" (4) and "did" (3) leaves the same rest, for instance "BecomeActive", when
        // the two belong together.
        EXPECT_EQ(middle.at(i).mid(4), middle.at(i + 1).mid(3)) << out.toStdString();
        EXPECT_TRUE(middle.at(i).startsWith(QLatin1String("will")));
    }
}
