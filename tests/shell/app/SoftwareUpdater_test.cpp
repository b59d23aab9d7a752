/*
 * Checks what SoftwareUpdater tells the user for a given feed, which page it opens, and when it
 * has to stay silent or make no connection. The feed is built as text, put in a local file and run
 * through one check, either asked for or scheduled, whose alerts and opened pages are collected. A
 * check ends with the checkFinished signal, so the tests connect to it first and then spin the
 * event loop until it arrives. The last check time and the interval live in shared UserDefaults
 * and are set beforehand where a test depends on them.
 */
#include "shell/app/SoftwareUpdater.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/BuildSettings.h"
#include "platform/net/NetworkModule.h"
#include "shell/time/Clock.h"
#include "support/QtTestHelpers.h"
#include "support/UiTestHelpers.h"
#include "support/ScriptedAlerts.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

const QString productPage = QStringLiteral("https://www.example.com/varnelle/");

// The padding sits inside an XML comment, so it makes the feed larger without changing the items
// it offers.
QByteArray feedWith(const QByteArray &items, const QByteArray &padding = {})
{
    return R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>)"
           + items + "<!-- " + padding + " --></channel></rss>";
}

// A null minimum leaves the element out, so the item sets no condition on the system version.
QByteArray item(const char *version, const char *minimum = nullptr)
{
    QByteArray text = QByteArray("<item><title>") + version + "</title><sparkle:version>" + version + "</sparkle:version>";
    if (minimum)
        text += QByteArray("<sparkle:minimumSystemVersion>") + minimum + "</sparkle:minimumSystemVersion>";
    return text + "</item>";
}

// Runs one check of the feed (held in a local file) and answers what the user saw.
struct CheckResult {
    // Filled after the check has finished; the text is that of the first alert and stays empty
    // when there was none.
    QStringList titles;
    QList<QUrl> opened;
    QString text;
};

CheckResult check(const QByteArray &feed, bool userInitiated, int answer = 0)
{
    TempDir dir;
    const QString path = dir.filePath("feed.xml");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(feed);
    // Closing writes out buffered data, so the updater reads the whole feed.
    file.close();

    SoftwareUpdater updater(QUrl::fromLocalFile(path).toString(), productPage);
    updater.setCurrentVersion("7.1");
    ScriptedAlerts alerts;
    alerts.answer(answer);
    UrlRecorder browser;
    bool finished = false;
    // Connected before the check starts, so that a finish during the starting call is not missed.
    QObject::connect(&updater, &SoftwareUpdater::checkFinished, [&] { finished = true; });
    if (userInitiated) {
        updater.checkForUpdates(nullptr);
    } else {
        // A scheduled check: the interval has passed since the last one.
        UserDefaults::standard().setValue(SoftwareUpdater::lastCheckTimeKey, Clock::now() - 700000);
        // The last check lies 700000 back, which is more than the interval of 604800, so
        // awakeFromNib() finds a check due.
        UserDefaults::standard().setValue(SoftwareUpdater::updateCheckIntervalKey, 604800.0);
        updater.awakeFromNib();
    }
    EXPECT_TRUE(spinUntil([&] { return finished; }, 10000));
    CheckResult result{alerts.titles(), browser.opened, {}};
    if (!alerts.alerts.empty())
        result.text = alerts.alerts[0].text;
    return result;
}

} // namespace

TEST(SoftwareUpdater, TellsTheUserWhatTheFeedOffers)
{
    struct Row {
        const char *name;
        QByteArray feed;
        bool userInitiated;
        int answer;
        QStringList expectedTitles;
        int expectedPagesOpened;
    };
    // The padding alone has the maximum size, so the tags around it push the feed over the limit.
    // That feed is otherwise well formed and offers 9.0, which leaves its size as the cause of the
    // error.
    const QByteArray padding(SoftwareUpdater::maximumFeedBytes, 'x');
    const Row rows[] = {
        {"newer version: the product page on request", feedWith(item("7.1") + item("7.2")), true, 0,
         {"A new version of Varnelle is available!"}, 1},
        {"newer version found by the schedule, later", feedWith(item("7.2")), false, 1,
         {"A new version of Varnelle is available!"}, 0},
        {"newer version only for a newer system", feedWith(item("7.1") + item("8.0", "999.0")), true, 0,
         {"You're up to date!"}, 0},
        {"a beta of this version is older", feedWith(item("7.1b3")), true, 0, {"You're up to date!"}, 0},
        {"up to date on schedule: silent", feedWith(item("7.1")), false, 0, {}, 0},
        {"not a feed, asked", "<html>gone</html>", true, 0, {"Update Error!"}, 0},
        {"not a feed on schedule: silent", "<html>gone</html>", false, 0, {}, 0},
        {"feed beyond the size limit", feedWith(item("9.0"), padding), true, 0, {"Update Error!"}, 0},
    };
    // Answer 0 to the update alert opens the product page and 1 puts it off. Errors and "up to
    // date" appear only for a check the user asked for.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const CheckResult result = check(row.feed, row.userInitiated, row.answer);
        EXPECT_EQ(result.titles, row.expectedTitles);
        EXPECT_EQ(int(result.opened.size()), row.expectedPagesOpened);
        for (const QUrl &url : result.opened)
            EXPECT_EQ(url, QUrl(productPage));
    }
}

TEST(SoftwareUpdater, NeverFetchesAFeedOverPlainHttp)
{
    // A server that really listens, so an attempt to fetch the feed would connect and be counted
    // instead of failing unnoticed.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        ++connections;
        delete server.nextPendingConnection();
    });
    SoftwareUpdater updater(QStringLiteral("http://127.0.0.1:%1/feed.xml").arg(server.serverPort()), productPage);
    ScriptedAlerts alerts;
    bool finished = false;
    QObject::connect(&updater, &SoftwareUpdater::checkFinished, [&] { finished = true; });
    updater.checkForUpdates(nullptr);
    ASSERT_TRUE(spinUntil([&] { return finished; }, 5000));
    // The condition is never true, so this runs the event loop for the full 200 ms and lets a late
    // connection still be counted.
    spinUntil([] { return false; }, 200);
    EXPECT_EQ(connections, 0);
    EXPECT_EQ(alerts.titles(), QStringList({"Update Error!"}));
}

TEST(SoftwareUpdater, FirstRunOnlyNotesTheTimeAndAChosenIntervalIsKept)
{
    // A missing last check time is what makes this a first run.
    UserDefaults::standard().removeObject(SoftwareUpdater::lastCheckTimeKey);
    // Whether loading was tried is remembered for the whole process, and an earlier test may have
    // caused it, so only a change during this test counts.
    const bool networkLoadedBefore = net::NetworkModule::loadTried();
    SoftwareUpdater updater(QStringLiteral("https://updates.example.com/varnelle/feed.xml"), productPage);
    ScriptedAlerts alerts;
    const double before = Clock::now();
    updater.awakeFromNib();
    EXPECT_FALSE(updater.isChecking());
    // If no time was stored, the fallback 0 fails the comparison. Equality is allowed because the
    // clock may not have advanced.
    EXPECT_GE(UserDefaults::standard().doubleValue(SoftwareUpdater::lastCheckTimeKey).value_or(0), before);

    updater.setUpdateCheckInterval(86400);
    EXPECT_EQ(UserDefaults::standard().doubleValue(SoftwareUpdater::updateCheckIntervalKey), 86400.0);
    EXPECT_FALSE(updater.isChecking());
    // Nothing of the network is loaded before the first check.
    EXPECT_EQ(net::NetworkModule::loadTried(), networkLoadedBefore);
    EXPECT_EQ(alerts.count(), 0);
}

// Without the network module a check the user asked for ends with an error that names the module.
TEST(SoftwareUpdater, AMissingNetworkModuleIsReported)
{
    const QString missing = QDir(QString::fromUtf8(build::buildDir)).filePath("no-such/varnelle-network.so");
    // The replacement path applies to the whole process, so it is taken back right after the
    // check, before any expectation. Even a feed in a local file is read through the module, so
    // this check fails.
    net::NetworkModule::reloadForTesting(missing);
    const CheckResult result = check(feedWith(item("7.2")), true);
    net::NetworkModule::reloadForTesting(std::nullopt);
    EXPECT_EQ(result.titles, QStringList({"Update Error!"}));
    EXPECT_TRUE(result.text.contains(missing)) << qPrintable(result.text);
}
