#include "app/MainController.h"
#include "platform/defaults/UserDefaults.h"
#include "shell/app/MailingListManager.h"

#include "AppTestSupport.h"
#include "support/QtTestHelpers.h"
#include "support/UiTestHelpers.h"

#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {
// These tests start the program many times over one settings folder; from the sixth start the mailing-list
// invitation would stop a test at a real message box. Declined for good before any test runs.
class InvitationDeclined : public ::testing::Environment {
public:
    void SetUp() override
    {
        UserDefaults::standard().setValue(MailingListManager::haveShownKey, qint64(1));
        UserDefaults::standard().synchronize();
    }
};
[[maybe_unused]] ::testing::Environment *const invitationDeclined =
    ::testing::AddGlobalTestEnvironment(new InvitationDeclined);
} // namespace

TEST(ShellServices, InvitationAtTheSixthInteractiveStartAndUpdateMenuItem)
{
    UserDefaults::standard().setValue(MailingListManager::launchCounterKey, qint64(5));
    UserDefaults::standard().setValue(MailingListManager::haveShownKey, qint64(0));
    {
        RecordingAlerts alerts;
        const std::unique_ptr<RunningApplication> app = startForTest({});
        ASSERT_TRUE(app->controller && app->controller->hasFinishedInitializing());
        // Joining opens the list's page; the offscreen platform opens nothing, so the user is told where to go.
        EXPECT_EQ(alerts.titles, QStringList({"Would you like to join our mailing list?",
                                              "The page https://www.example.com/varnelle/mailing-list could not be opened."}));
        EXPECT_EQ(UserDefaults::standard().integer(MailingListManager::launchCounterKey), 6);
        ASSERT_TRUE(app->controller->softwareUpdater());

        EXPECT_EQ(menuTitles(app->controller->window()->menuBar()->actions().value(0)->menu()),
                  QStringList({"About Varnelle", "Check for Updates…", "-", "Preferences…", "-", "Quit Varnelle"}));
    }
    UserDefaults::standard().setValue(MailingListManager::haveShownKey, qint64(1));
}
