/*
 * Drives the dialogs through their public calls and checks the codes they return, the settings
 * they store and the state of the updater. Two means stand in for the user: ScriptedAlerts
 * supplies the answers and records what an alert offered, while whenModalAppears works a real
 * window from inside its modal loop. The latter has to be armed before the blocking run(), because
 * nothing after run() executes until the window has closed. The preferences tests share the
 * process-wide settings store, so their fixture resets the values they depend on before it creates
 * the updater.
 */
#include "views/dialogs/GenericDontShowAgainDialogController.h"
#include "views/dialogs/PreferencesController.h"
#include "views/dialogs/SaveListWindowController.h"

#include "platform/BuildSettings.h"
#include "platform/defaults/UserDefaults.h"
#include "shell/app/SoftwareUpdater.h"
#include "shell/time/Clock.h"
#include "support/QtTestHelpers.h"
#include "support/ScriptedAlerts.h"
#include "support/TestSupport.h"
#include "support/UiTestHelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace varnelle;
using namespace varnelle::test;

namespace {

using Dialog = GenericDontShowAgainDialogController;

// Runs `act` on the modal window once it is up (the caller then enters its modal loop).
void whenModalAppears(std::function<void(QWidget *)> act)
{
    // On the heap because this function returns before the modal window exists. The timer has no
    // parent and deletes itself once it has fired on a visible window.
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, act = std::move(act)] {
        QWidget *modal = QApplication::activeModalWidget();
        // Timers already run while the window is being set up, so a modal widget that is not
        // visible yet is left for the next tick, 10 ms later.
        if (!modal || !modal->isVisible())
            return;
        // Stopped before act runs: act may process events itself, for example to take a
        // screenshot, and a timer still ticking would then call act a second time inside the
        // first.
        poll->stop();
        // Deleted later rather than now, because this lambda, and act stored in it, lives in the
        // timer's connection and is still executing.
        poll->deleteLater();
        act(modal);
    });
    poll->start();
}

// Compares the whole visible text, so a title must match exactly. The first match wins, and
// nullptr means the window has no such button.
QPushButton *buttonTitled(QWidget *window, const QString &title)
{
    for (QPushButton *button : window->findChildren<QPushButton *>())
        if (button->text() == title)
            return button;
    return nullptr;
}

TEST(GenericDontShowAgainDialogTest, EachButtonGivesItsCodeAndTheCheckBoxIsReadWhicheverButtonClosedIt)
{
    // The codes follow the position of the button: 0 gives ok, 1 gives cancel and 2 gives help for
    // both dialogs, though their button titles differ. Closing without a button gives none.
    struct Row {
        const char *name;
        const char *dialog;
        int pressed; // index of the button; -1: closed another way
        bool ticked;
        int code;
    } const rows[] = {
        {"droplet: Save Droplet", Dialog::dropletInformation, 0, false, Dialog::ok},
        {"droplet: Cancel, ticked", Dialog::dropletInformation, 1, true, Dialog::cancel},
        {"droplet: Help, ticked", Dialog::dropletInformation, 2, true, Dialog::help},
        {"droplet: closed", Dialog::dropletInformation, -1, false, Dialog::none},
        {"edit mode: Continue, ticked", Dialog::dropletEditModeInformation, 0, true, Dialog::ok},
        {"edit mode: Quit", Dialog::dropletEditModeInformation, 1, false, Dialog::cancel},
        {"edit mode: Help", Dialog::dropletEditModeInformation, 2, false, Dialog::help},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new recorder for each row, so that count() is 1 and alerts[0] is this row's alert.
        ScriptedAlerts alerts;
        alerts.answer(row.pressed, row.ticked);
        Dialog dialog(QString::fromLatin1(row.dialog));
        // Before run() there is no choice yet, which reads the same as a dialog closed without a
        // button.
        EXPECT_EQ(dialog.choice(), Dialog::none);
        EXPECT_EQ(dialog.run(), row.code);
        EXPECT_EQ(dialog.choice(), row.code);
        // The tick is reported apart from the code, so a ticked Cancel or Help still counts as
        // ticked.
        EXPECT_EQ(dialog.showAgainCheckBoxState(), row.ticked);
        ASSERT_EQ(alerts.count(), 1);
        EXPECT_EQ(alerts.alerts[0].suppressionText, QStringLiteral("Do not show this message again"));
        EXPECT_EQ(alerts.alerts[0].buttons.size(), 3);
        EXPECT_EQ(alerts.alerts[0].defaultButton, 0);
    }
}

TEST(GenericDontShowAgainDialogTest, EscapeCancelsSavingADropletButNeverQuitsEditMode)
{
    // No answer is scripted here: what matters is which button each alert declares for Escape, not
    // which one was pressed.
    ScriptedAlerts alerts;
    Dialog(QString::fromLatin1(Dialog::dropletInformation)).run();
    Dialog(QString::fromLatin1(Dialog::dropletEditModeInformation)).run();
    ASSERT_EQ(alerts.count(), 2);
    // escapeButton is an index into buttons. value() gives an empty string for an index out of
    // range, so a missing Escape button fails the comparison instead of stopping the program.
    EXPECT_EQ(alerts.alerts[0].buttons.value(alerts.alerts[0].escapeButton), QStringLiteral("Cancel"));
    // Editing a droplet has no cancel: Escape goes on as Continue does.
    EXPECT_EQ(alerts.alerts[1].buttons.value(alerts.alerts[1].escapeButton), QStringLiteral("Continue"));
}

TEST(GenericDontShowAgainDialogTest, NotShownWhileItsKeyExistsAndTheKeyIsStoredOnlyWhenTicked)
{
    // The calls below build on each other through one settings file of their own: shown and
    // unticked, shown and ticked, then suppressed. Their order matters.
    TempDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("settings.plist")));
    const QString key = QString::fromLatin1(Dialog::dontShowDropletInformationAgainKey);
    const QString name = QString::fromLatin1(Dialog::dropletInformation);
    ScriptedAlerts alerts;

    alerts.answer(0, false);
    EXPECT_EQ(Dialog::runUnlessSuppressed(name, key, defaults), std::optional<int>(Dialog::ok));
    // Unticked leaves no key at all, not a stored false, since a false would suppress the dialog
    // as well.
    EXPECT_FALSE(defaults.contains(key));

    // Ticked and then cancelled: the wish not to see it again holds all the same.
    alerts.answer(1, true);
    EXPECT_EQ(Dialog::runUnlessSuppressed(name, key, defaults), std::optional<int>(Dialog::cancel));
    // A second reader of the same file finds the value, so it was written out and not just held in
    // memory by defaults.
    EXPECT_EQ(UserDefaults(defaults.filePath()).boolean(key), std::optional<bool>(true));

    // nullopt means not shown, as distinct from a code of a dialog that ran. The alert count stays
    // at 2 to confirm it.
    EXPECT_EQ(Dialog::runUnlessSuppressed(name, key, defaults), std::nullopt);
    EXPECT_EQ(alerts.count(), 2);

    // The key's presence decides, not its value.
    defaults.setValue(key, false);
    EXPECT_EQ(Dialog::runUnlessSuppressed(name, key, defaults), std::nullopt);
    EXPECT_EQ(alerts.count(), 2);
}

// The real message box: the check box and the buttons as a user works them, and its pictures.
TEST(GenericDontShowAgainDialogTest, RealDialogHelpReturnsThreeWithTheBoxTicked)
{
    // The palette belongs to the whole application, so it is kept here and put back after the
    // screenshots. Otherwise later windows would be drawn dark.
    const QPalette light = QApplication::palette();
    struct Row {
        const char *dialog;
        const char *shot;
    } const rows[] = {{Dialog::dropletInformation, "dialog-droplet-information"},
                      {Dialog::dropletEditModeInformation, "dialog-droplet-edit-mode-information"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.dialog);
        // An ASSERT inside the lambda leaves the lambda and not the test, so this flag tells
        // whether its last step was reached.
        bool pressed = false;
        whenModalAppears([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            ASSERT_NE(box, nullptr);
            ASSERT_NE(box->checkBox(), nullptr);
            box->checkBox()->setChecked(true);
            for (bool dark : {false, true}) {
                QApplication::setPalette(dark ? darkPalette(light) : light);
                // Lets the box handle the palette change and repaint before its picture is taken.
                QCoreApplication::processEvents();
                EXPECT_TRUE(saveScreenshot(box, QString::fromLatin1(row.shot) + (dark ? "-dark" : "-light")));
            }
            QApplication::setPalette(light);
            QPushButton *help = buttonTitled(box, QStringLiteral("Help"));
            ASSERT_NE(help, nullptr);
            // The click ends the modal loop, and with it the run() call further down that this
            // lambda is executing within.
            help->click();
            pressed = true;
        });
        Dialog dialog(QString::fromLatin1(row.dialog));
        EXPECT_EQ(dialog.run(), Dialog::help);
        EXPECT_TRUE(pressed);
        EXPECT_TRUE(dialog.showAgainCheckBoxState());
    }
}

// Gives each test a stored interval that starts out unset, a last check of just now and an updater
// with an unreadable feed. The settings are written first, so they are in place when the updater
// is constructed.
class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 604800 seconds is 7 × 86400, the weekly choice. It is a fallback that applies while
        // nothing is stored under the key.
        defaults().registerDefaults({{intervalKey(), qint64(604800)}});
        // Earlier tests store intervals in the same shared settings; a leftover would hide the
        // registered default.
        defaults().removeObject(intervalKey());
        // Checked just now: no scheduled check starts while a test runs.
        defaults().setValue(QString::fromLatin1(SoftwareUpdater::lastCheckTimeKey), Clock::now());
        // A local feed that does not exist: a check ends at once, with an error to show.
        updater = std::make_unique<SoftwareUpdater>(QUrl::fromLocalFile(feedDir.filePath(QStringLiteral("missing.xml"))).toString(),
                                                    QStringLiteral("https://example.org/varnelle"));
    }
    static UserDefaults &defaults() { return UserDefaults::standard(); }
    static QString intervalKey() { return QString::fromLatin1(SoftwareUpdater::updateCheckIntervalKey); }
    // What another reader of the settings file finds there.
    static QVariant storedOnDisk(const QString &key) { return UserDefaults(defaults().filePath()).storedObject(key); }
    // The updater's next-check timer, in seconds.
    double updaterWait() const
    {
        // Finds the timer by its traits: a direct child of the updater, single-shot and running.
        // Its interval is in milliseconds, so 86400000 becomes 86400, and -1 means that no such
        // timer is waiting.
        for (QTimer *timer : updater->findChildren<QTimer *>(Qt::FindDirectChildrenOnly))
            if (timer->isSingleShot() && timer->isActive())
                return timer->interval() / 1000.0;
        return -1;
    }

    // Members are destroyed in reverse order, so the updater goes first, while the alerts and the
    // feed's directory still exist.
    TempDir feedDir;
    ScriptedAlerts alerts;
    std::unique_ptr<SoftwareUpdater> updater;
};

TEST_F(PreferencesTest, IntervalPopUpShowsTheStoredIntervalAndFollowsChangesMadeElsewhere)
{
    PreferencesController window(updater.get());
    QComboBox *popUp = window.intervalPopUp();
    EXPECT_EQ(popUp->currentText(), QStringLiteral("Weekly")); // the registered default
    EXPECT_EQ(popUp->count(), 3);

    // The pop-up has to follow inside setValue itself: no events are processed before the next
    // line reads it.
    defaults().setValue(intervalKey(), qint64(86400));
    EXPECT_EQ(popUp->currentText(), QStringLiteral("Daily"));
    // An interval none of the choices names is shown as it is.
    defaults().setValue(intervalKey(), qint64(3 * 86400));
    // 259200 / 86400 = 3 days. No fixed choice matches, so an entry is added to the three and the
    // count becomes 4.
    EXPECT_EQ(popUp->currentText(), QStringLiteral("Every 3 day(s)"));
    EXPECT_EQ(popUp->count(), 4);
}

TEST_F(PreferencesTest, ChoosingAnIntervalStoresItAndHandsItToTheUpdaterAtOnceWhileTheWindowStaysOpen)
{
    bool stillOpen = false;
    whenModalAppears([&](QWidget *) {
        PreferencesController *window = PreferencesController::openWindow();
        ASSERT_NE(window, nullptr);
        window->intervalPopUp()->setCurrentIndex(0);
        // QComboBox emits activated for a user's choice but not for setCurrentIndex, so the test
        // emits it by hand.
        emit window->intervalPopUp()->activated(0);
        // Read from the file while the window is still open, which shows that storing does not
        // wait for OK.
        EXPECT_EQ(storedOnDisk(intervalKey()), QVariant(qint64(86400)));
        window->intervalPopUp()->setCurrentIndex(2);
        emit window->intervalPopUp()->activated(2);
        stillOpen = window->isVisible();
        window->okButton()->click();
    });
    PreferencesController window(updater.get());
    window.run();
    EXPECT_TRUE(stillOpen);
    EXPECT_FALSE(window.isVisible());
    // 2592000 is 30 × 86400, the monthly choice. It replaced the daily value chosen first.
    EXPECT_EQ(storedOnDisk(intervalKey()), QVariant(qint64(2592000)));
    EXPECT_EQ(PreferencesController::openWindow(), nullptr);
}

TEST_F(PreferencesTest, UpdaterWaitsForTheChosenInterval)
{
    PreferencesController window(updater.get());
    window.intervalPopUp()->setCurrentIndex(0);
    emit window.intervalPopUp()->activated(0);
    // The last check was set to just now, so nearly the whole interval remains. The 120 seconds of
    // tolerance cover the time the test itself takes.
    EXPECT_NEAR(updaterWait(), 86400, 120);
    window.intervalPopUp()->setCurrentIndex(1);
    emit window.intervalPopUp()->activated(1);
    EXPECT_NEAR(updaterWait(), 604800, 120);
    // A month is waited for in steps of at most 24 days (the longest a timer takes).
    window.intervalPopUp()->setCurrentIndex(2);
    emit window.intervalPopUp()->activated(2);
    // A QTimer interval is an int of milliseconds, at most 2147483647. 24 days are 2073600000 and
    // fit; 25 days would be 2160000000 and would not.
    EXPECT_NEAR(updaterWait(), 24 * 86400, 120);
}

TEST_F(PreferencesTest, CheckNowClosesTheWindowBeforeTheCheckStarts)
{
    PreferencesController window(updater.get());
    // Starts as true so that the test fails if finished is never emitted.
    bool checkingWhenClosed = true;
    // Samples the updater at the moment the window closes, when the check must not have started
    // yet.
    QObject::connect(&window, &QDialog::finished, [&] { checkingWhenClosed = updater->isChecking(); });
    bool finished = false;
    QObject::connect(updater.get(), &SoftwareUpdater::checkFinished, [&] { finished = true; });
    whenModalAppears([&](QWidget *) { window.checkNowButton()->click(); });
    window.run();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(checkingWhenClosed);
    // A missing local file can fail very quickly, so by now the check may be running or already
    // over. Either proves that it was started.
    EXPECT_TRUE(updater->isChecking() || finished);
    // The check the user asked for shows its outcome (here: the feed cannot be read).
    EXPECT_TRUE(spinUntil([&] { return finished && alerts.count() == 1; }));
}

TEST_F(PreferencesTest, FileManagerHelpOpensTheInstallationPageOrTheGivenCommand)
{
    UrlRecorder urls;
    // With no command given, the button opens the help page, which the recorder catches.
    PreferencesController plain(updater.get());
    plain.systemServiceButton()->click();
    ASSERT_EQ(urls.opened.size(), 1);
    EXPECT_TRUE(urls.opened[0].toString().endsWith(QStringLiteral("/Installation.html"))) << urls.opened[0].toString().toStdString();

    int asked = 0;
    PreferencesController wired(updater.get(), [&] { ++asked; });
    wired.systemServiceButton()->click();
    EXPECT_EQ(asked, 1);
    // Still the one address from the first window: a given command replaces the page and does not
    // come in addition to it.
    EXPECT_EQ(urls.opened.size(), 1);
}

TEST_F(PreferencesTest, PreferencesCommandRaisesTheOpenWindowInsteadOfOpeningASecond)
{
    int windows = 0;
    whenModalAppears([&](QWidget *) {
        PreferencesController *open = PreferencesController::openWindow();
        ASSERT_NE(open, nullptr);
        // Returns at once: the open window is brought to the front.
        PreferencesController::showPreferencesDialog(updater.get(), {}, nullptr);
        // Counts visible windows while the outer call is still in its modal loop, the one time at
        // which a second window would show.
        for (QWidget *top : QApplication::topLevelWidgets())
            windows += qobject_cast<PreferencesController *>(top) && top->isVisible() ? 1 : 0;
        EXPECT_EQ(open->windowTitle(), QStringLiteral("Varnelle Preferences"));
        const QPalette light = QApplication::palette();
        for (bool dark : {false, true}) {
            QApplication::setPalette(dark ? darkPalette(light) : light);
            QCoreApplication::processEvents();
            EXPECT_TRUE(saveScreenshot(open, dark ? QStringLiteral("preferences-dark") : QStringLiteral("preferences-light")));
        }
        QApplication::setPalette(light);
        open->okButton()->click();
    });
    PreferencesController::showPreferencesDialog(updater.get(), {}, nullptr);
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(PreferencesController::openWindow(), nullptr);
}

TEST(SaveListWindowTest, ButtonsGiveTheirCodesAndTheSelectedTabIsTheFormat)
{
    const QPalette light = QApplication::palette();
    // Cancel and Escape are told apart: the button gives cancel, Escape gives none. The tab is set
    // in each row, so the format can be checked whatever the code.
    struct Row {
        const char *name;
        const char *button; // nullptr: closed with Escape
        int tab;
        int code;
    } const rows[] = {
        {"save the second format", "Save", 1, SaveListWindowController::save},
        {"cancel", "Cancel", 0, SaveListWindowController::cancel},
        {"help", "Help", 1, SaveListWindowController::help},
        {"escape", nullptr, 0, SaveListWindowController::none},
    };
    // The window looks alike for these rows apart from its tab, so the first row alone is
    // photographed, with the second tab selected.
    bool shot = false;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SaveListWindowController dialog;
        whenModalAppears([&](QWidget *modal) {
            dialog.tab()->setCurrentIndex(row.tab);
            if (!shot) {
                for (bool dark : {false, true}) {
                    QApplication::setPalette(dark ? darkPalette(light) : light);
                    QCoreApplication::processEvents();
                    EXPECT_TRUE(saveScreenshot(modal, dark ? QStringLiteral("save-list-dark") : QStringLiteral("save-list-light")));
                }
                QApplication::setPalette(light);
                shot = true;
            }
            if (row.button)
                buttonTitled(modal, QString::fromLatin1(row.button))->click();
            else
                dialog.reject();
        });
        EXPECT_EQ(dialog.run(), row.code);
        // The selected tab stays readable after the window has closed, even when nothing is to be
        // saved.
        EXPECT_EQ(dialog.getFormatChoice(), row.tab);
    }
}

} // namespace
