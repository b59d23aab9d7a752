/*
 * Checks the path from a help topic to a page name, from there to a full address under a base, and
 * on to a request to the desktop. A recorder registered as handler for http and https stands
 * between the program and the real browser, so an address passed to QDesktopServices lands in its
 * list. Tests that open pages create the recorder first and clear its list before each open, so
 * that the count belongs to one call. The action functions take no manager, so their results are
 * compared with the shared one.
 */
#include "shell/help/HelpActions.h"
#include "shell/help/HelpManager.h"
#include "shell/help/HelpTopic.h"

#include "platform/BuildSettings.h"
#include "support/TestSupport.h"

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

using namespace varnelle;

namespace {
// Stands in for the web browser: records every address the program asks the desktop to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    UrlRecorder()
    {
        // The handler is looked up by name at run time, so openUrl must stay a slot of a Q_OBJECT
        // class. Handlers are kept per scheme, hence one call for each.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
    }
    ~UrlRecorder() override
    {
        // The registration is process-wide and would outlast this object, so it is taken back
        // before the object dies and before later tests run.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }
    QList<QUrl> opened;

public slots:
    void openUrl(const QUrl &url) { opened << url; }
};
} // namespace

TEST(HelpTopic, PageNames)
{
    struct Row {
        HelpTopic topic;
        const char *page;
    };
    // The page name is not always the enumerator's name: Main maps to "index" and sequoiaDroplet
    // to "DropletsInSequoia". Renaming a page therefore means changing its row here too.
    const Row rows[] = {
        {HelpTopic::ContentCreationDateDestinations, "ContentCreationDateDestinations"},
        {HelpTopic::InconsistentFileDates, "InconsistentFileDates"},
        {HelpTopic::supported, "supported"},
        {HelpTopic::Main, "index"},
        {HelpTopic::sequoiaDroplet, "DropletsInSequoia"},
        {HelpTopic::removeContentDateAction, "RemoveContentDateAction"},
        {HelpTopic::standardizeTimeZoneAction, "StandardizeTimeZoneAction"},
        {HelpTopic::folderDatesFromFiles, "FolderDatesFromFiles"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.page);
        EXPECT_EQ(rawValue(row.topic), QString::fromUtf8(row.page));
        EXPECT_EQ(helpTopicFromRawValue(QString::fromUtf8(row.page)), row.topic);
    }
    // A set drops duplicates, so a size equal to the number of topics proves that no two topics
    // share a page.
    QSet<QString> pages;
    for (HelpTopic topic : allHelpTopics) {
        EXPECT_EQ(helpTopicFromRawValue(rawValue(topic)), topic);
        pages.insert(rawValue(topic));
    }
    EXPECT_EQ(pages.size(), int(allHelpTopics.size()));
    // The lookup goes by page name and minds case: "Main" is only the enumerator, since its page
    // is "index", and "Index" differs in its first letter. A null string finds no topic either.
    EXPECT_FALSE(helpTopicFromRawValue(QStringLiteral("Main")));
    EXPECT_FALSE(helpTopicFromRawValue(QStringLiteral("Index")));
    EXPECT_FALSE(helpTopicFromRawValue(QString()));
}

TEST(HelpManager, PathsAndAddresses)
{
    const HelpManager manager(QStringLiteral("https://manual.example.org/varnelle/"));
    // A path is the base, the page name and ".html" joined together, so Main under this base ends
    // in "varnelle/index.html".
    EXPECT_EQ(manager.path(HelpTopic::Main), QStringLiteral("https://manual.example.org/varnelle/index.html"));
    EXPECT_TRUE(manager.path(HelpTopic::sequoiaDroplet).endsWith(QLatin1String("/DropletsInSequoia.html")));
    EXPECT_EQ(manager.url(HelpTopic::supported), QUrl(QStringLiteral("https://manual.example.org/varnelle/supported.html")));
    EXPECT_EQ(HelpManager(QStringLiteral("https://manual.example.org/v")).path(HelpTopic::Main),
              QStringLiteral("https://manual.example.org/v/index.html"))
        << "a base address without its final slash gets one";

    // The last character is left off for the comparison, so it holds whether or not the configured
    // address ends in a slash.
    const QString base = QString::fromUtf8(build::manualUrl);
    EXPECT_TRUE(HelpManager::shared().urlRootPath().startsWith(base.left(base.size() - 1)));
    EXPECT_TRUE(HelpManager::shared().url(HelpTopic::Main)->host().endsWith(QLatin1String("example.org")))
        << "the manual lives on a reserved example domain";
}

TEST(HelpManager, OpensTheTopicsPageInTheBrowser)
{
    UrlRecorder browser;
    const HelpManager manager(QStringLiteral("https://manual.example.org/varnelle/"));
    for (HelpTopic topic : allHelpTopics) {
        SCOPED_TRACE(rawValue(topic).toStdString());
        browser.opened.clear();
        manager.open(topic);
        // A fatal check, because first() below must not be called on an empty list.
        ASSERT_EQ(browser.opened.size(), 1);
        EXPECT_EQ(browser.opened.first().toString(), "https://manual.example.org/varnelle/" + rawValue(topic) + ".html");
    }
    browser.opened.clear();
    // Showing the manual is the same as opening the Main topic, so exactly one request for
    // index.html is expected.
    manager.showHelpManual();
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(QStringLiteral("https://manual.example.org/varnelle/index.html"))});
}

TEST(HelpManager, ABaseThatIsNoAddressOpensNothing)
{
    UrlRecorder browser;
    const HelpManager manager(QStringLiteral("not an address"));
    // The base has no scheme and contains spaces, so no URL comes back, and open() must then
    // return without asking the desktop for anything.
    EXPECT_FALSE(manager.url(HelpTopic::Main));
    manager.open(HelpTopic::Main);
    EXPECT_TRUE(browser.opened.isEmpty());
}

TEST(HelpActions, EachOpensItsPage)
{
    struct Row {
        const char *name;
        std::function<void()> action;
        HelpTopic topic;
    };
    // The inconsistent dates action leads to the manual's main page, although a topic of its own
    // exists; only the anchor checked at the end of this test points to that topic's page.
    const Row rows[] = {
        {"droplet edit mode", helpActions::showDropletEditModeInfoURL, HelpTopic::EditingDroplets},
        {"file selection", helpActions::showHelpForFileSelectionURL, HelpTopic::FileSelection},
        {"droplet creation", helpActions::showHelpForDropletCreationURL, HelpTopic::CreatingDroplets},
        {"manual", helpActions::showHelpManual, HelpTopic::Main},
        {"installation", helpActions::showHelpForInstallationURL, HelpTopic::Installation},
        {"force update", helpActions::showHelpForForceUpdateSettingURL, HelpTopic::ForceUpdateSetting},
        {"inconsistent dates opens the manual", helpActions::showInconsistentDateHelpURL, HelpTopic::Main},
        {"remove invisibles", helpActions::showRemoveInvisiblesHelpURL, HelpTopic::RemoveInvisibleFiles},
    };
    UrlRecorder browser;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        browser.opened.clear();
        row.action();
        ASSERT_EQ(browser.opened.size(), 1);
        EXPECT_EQ(browser.opened.first(), HelpManager::shared().url(row.topic));
    }
    // The anchor is returned as a path string and opens nothing, so it is compared with path() and
    // not with the recorder.
    EXPECT_EQ(helpActions::helpAnchorForInconsistentFileDates(), HelpManager::shared().path(HelpTopic::InconsistentFileDates));
}

#include "Help_test.moc"
