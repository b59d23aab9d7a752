/*
 * Takes MailingListManager through series of launches with scripted answers and checks at which
 * launches the invitation appears, how often the page is opened and what count remains. The launch
 * counter and the suppression mark live in the shared UserDefaults, so each run sets or clears
 * both keys before it uses a manager. A last test calls doIt() directly to check the invitation's
 * wording and buttons.
 */
#include "shell/app/MailingListManager.h"

#include "platform/BuildSettings.h"
#include "platform/defaults/UserDefaults.h"
#include "shell/defaults/StandardUserDefaultsStorage.h"
#include "support/QtTestHelpers.h"
#include "support/UiTestHelpers.h"
#include "support/ScriptedAlerts.h"

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::test;

// Each letter is one launch: "I" interactive, "D" a droplet run. The scripted answers go, in order, to
// the invitations that appear.
TEST(MailingListManager, InvitesFromTheSixthInteractiveLaunchUntilSuppressed)
{
    // The positions in expectedShownAt are zero-based indices into launches. In "IIIIIDDDIDI" the
    // first five letters count, the three droplet runs do not, and the sixth interactive launch is
    // at index 8, the next at 10.
    struct Row {
        const char *name;
        const char *launches;
        std::vector<AlertPresenter::Answer> answers;
        std::vector<int> expectedShownAt;
        int expectedPagesOpened;
    };
    // Each answer is a button index and whether the suppression box is ticked: 0 joins, 1
    // declines, and the -1 used below closes the alert without a button.
    const AlertPresenter::Answer notNow{1, false}, notNowNeverAgain{1, true}, join{0, false},
        joinNeverAgain{0, true};
    const Row rows[] = {
        {"five launches only count", "IIIII", {}, {}, 0},
        {"sixth launch and every one after", "IIIIIIII", {notNow, notNow, notNow}, {5, 6, 7}, 0},
        {"droplet runs neither count nor show", "IIIIIDDDIDI", {notNow, notNow}, {8, 10}, 0},
        {"not now with the box stops for good", "IIIIIIIII", {notNowNeverAgain}, {5}, 0},
        {"join alone opens the page and comes back", "IIIIIII", {join, join}, {5, 6}, 2},
        {"join with the box opens the page once", "IIIIIIII", {joinNeverAgain}, {5}, 1},
        {"closed without a button", "IIIIII", {{-1, false}}, {5}, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Without this, the count and suppression left by the previous row would carry over into
        // this one.
        UserDefaults::standard().removeObject(MailingListManager::launchCounterKey);
        UserDefaults::standard().removeObject(MailingListManager::haveShownKey);
        MailingListManager manager(StandardUserDefaultsStorage::shared(), "https://www.example.com/join");
        ScriptedAlerts alerts;
        for (const AlertPresenter::Answer &answer : row.answers)
            alerts.answer(answer.button, answer.suppressed);
        UrlRecorder browser;

        std::vector<int> shownAt;
        int interactiveLaunches = 0;
        for (int i = 0; row.launches[i]; ++i) {
            // An increase in the number of alerts across the call shows that this very launch
            // brought up the invitation.
            const int before = alerts.count();
            const bool interactive = row.launches[i] == 'I';
            manager.offerAtLaunch(interactive);
            interactiveLaunches += interactive;
            if (alerts.count() > before)
                shownAt.push_back(i);
        }
        EXPECT_EQ(shownAt, row.expectedShownAt);
        EXPECT_EQ(int(browser.opened.size()), row.expectedPagesOpened);
        for (const QUrl &url : browser.opened)
            EXPECT_EQ(url, QUrl("https://www.example.com/join"));
        // Counting goes on after suppression: nine interactive launches leave 9, although the
        // invitation stopped after index 5.
        EXPECT_EQ(UserDefaults::standard().integer(MailingListManager::launchCounterKey).value_or(0),
                  interactiveLaunches);
    }
}

TEST(MailingListManager, TheInvitationAsksWithTheWordsAndChoicesOfTheInvitation)
{
    UserDefaults::standard().setValue(MailingListManager::launchCounterKey, qint64(40));
    UserDefaults::standard().removeObject(MailingListManager::haveShownKey);
    ScriptedAlerts alerts;
    alerts.answer(1);
    MailingListManager::sharedInstance().doIt();
    ASSERT_EQ(alerts.count(), 1);
    const AlertPresenter::Alert &alert = alerts.alerts[0];
    EXPECT_EQ(alert.title, "Would you like to join our mailing list?");
    EXPECT_TRUE(alert.text.startsWith("Be the first to hear about exciting new products"));
    EXPECT_EQ(alert.buttons, QStringList({"Join", "Not Now"}));
    // Index 1 is "Not Now", so Escape declines.
    EXPECT_EQ(alert.escapeButton, 1);
    EXPECT_EQ(alert.style, AlertPresenter::Style::informational);
    EXPECT_FALSE(alert.suppressionText.isEmpty());
    EXPECT_EQ(MailingListManager::sharedInstance().subscriptionUrl(), QString::fromUtf8(build::mailingListUrl));
    EXPECT_TRUE(MailingListManager::sharedInstance().subscriptionUrl().startsWith("https://"));
}
