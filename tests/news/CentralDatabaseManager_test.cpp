/*
 * Runs the manager that keeps a central copy of the news feed against temporary folders, a clock
 * the test sets and a small local web server. Loading is checked without network: the shipped and
 * the central copy are compared by date and the newer one is kept on disk. The background refresh
 * needs both a stale copy and an expired cooldown before it asks the server, while the immediate
 * refresh ignores the cooldown. The feeds differ in the id of their single item, so that id tells
 * which copy won. The clock, the remote address and the files have to be in place before the call
 * under test.
 */
#include "news/CentralDatabaseManager.h"
#include "news/JsonAppContext.h"
#include "news/NewsDownload.h"

#include "NewsTestServer.h"
#include "NewsTestSupport.h"
#include "support/QtTestHelpers.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// Builds a complete feed with one item, so that decoding succeeds and rows differ just in date and
// item id. A null date gives a feed without the database_date key, which is not the same as an
// empty date.
QByteArray datedFeed(const char *date, const char *itemID = "item")
{
    // The comma belongs to the dated part: with a date the text reads
    // "database_date":"2025-03-01", and without one nothing is left between spec_version and
    // items, so the JSON stays valid both ways.
    QByteArray dated = date ? QByteArray(R"("database_date":")") + date + "\"," : QByteArray();
    return R"({"spec_version":1,)" + dated + R"("items":[{"id":")" + itemID
           + R"(","title":"T","body":"B","url":"https://news.example.com/a.html","channel":["direct"],"category":"news",
"conditions":{"products":{"current_app":[],"not_current_app":[],"not_installed":[],"any_installed":[]},"version":{},
"mutually_exclusive_with":[]},"display":{"max_impressions":1,"min_days_between_impressions":0,"triggers":["launch"],
"priority":0,"priority_adjustments":{}}}]})";
}

// Expects ISO text ending in Z, which makes the instant UTC whatever the zone of the computer.
// Fractions of a second are read too, which the cooldown test relies on.
Date instant(const char *text)
{
    return Date::fromQDateTime(QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate));
}

// A manager over a news folder and a shipped feed in a temporary folder, with a settable clock.
struct ManagerFixture {
    // The order of the members matters: folder and shipped are built from dir, and dir is
    // destroyed after the manager, so the folder is still there as long as the manager is.
    TempDir dir;
    QString folder = dir.filePath("appnews");
    QString shipped = dir.filePath("shipped/news-database.json");
    Date now = instant("2025-03-20T12:00:00Z");
    std::shared_ptr<CentralDatabaseManager> manager;

    ManagerFixture()
    {
        manager = std::make_shared<CentralDatabaseManager>(folder, shipped);
        // The clock reads the member at each call, so a test can move the time by assigning now.
        // Since the lambda holds this, the fixture must stay where it was built and outlive any
        // use of the clock.
        manager->setClock([this] { return now; });
    }
};

} // namespace

// Each row puts down one pair of copies and checks three results: the feed returned, the bytes
// left in the central file, and that no fetch was recorded. The shipped feed must be strictly
// newer to win over a readable central copy, so equal dates leave the central file as it was.
TEST(CentralDatabaseManager, LoadDatabaseTakesTheNewerCopy)
{
    struct Row {
        const char *name;
        std::optional<QByteArray> shipped;
        std::optional<QByteArray> central;
        const char *expectedItem; // nullptr: no feed
        // The exact bytes expected in the central file after loading; nullopt means that loading
        // must not create the file.
        std::optional<QByteArray> centralAfter;
    };
    const QByteArray shipped0301 = datedFeed("2025-03-01", "shipped");
    const QByteArray central0201 = datedFeed("2025-02-01", "central");
    const QByteArray central0301 = datedFeed("2025-03-01", "central");
    const QByteArray undatedShipped = datedFeed(nullptr, "shipped");
    const Row rows[] = {
        {"first launch: the shipped feed is copied", shipped0301, std::nullopt, "shipped", shipped0301},
        {"shipped newer than central", shipped0301, central0201, "shipped", shipped0301},
        {"equal dates keep the central copy", shipped0301, central0301, "central", central0301},
        {"an undated shipped feed never replaces", undatedShipped, central0201, "central", central0201},
        {"a corrupt central copy counts as missing", shipped0301, QByteArray("{\"spec_version\":1,"), "shipped", shipped0301},
        {"only a central copy", std::nullopt, central0201, "central", central0201},
        {"neither", std::nullopt, std::nullopt, nullptr, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ManagerFixture f;
        // A copy that is nullopt is not written at all, so the manager meets a missing file and
        // not an empty one.
        if (row.shipped)
            writeFile(f.shipped, *row.shipped);
        if (row.central)
            writeFile(f.manager->databaseURL(), *row.central);
        // The rows without a central copy give this check its weight: there the test itself has
        // put nothing into the folder.
        EXPECT_TRUE(QFileInfo(f.folder).isDir()) << "the shared folder is made with the manager";
        const std::optional<JsonNewsFeed> result = f.manager->loadDatabase();
        if (!row.expectedItem) {
            EXPECT_FALSE(result);
        } else {
            ASSERT_TRUE(result);
            EXPECT_EQ(result->items.at(0).id, QString::fromLatin1(row.expectedItem));
        }
        EXPECT_EQ(readFile(f.manager->databaseURL()), row.centralAfter);
        EXPECT_FALSE(QFileInfo::exists(f.manager->metadataURL())) << "loading never fetches";
    }
}

// Pins both limits at their edges. On March 1 a feed of February 15 is 14 days old and still good,
// one of February 14 is 15 days old and stale; a fetch on February 23 is 6 days back and still
// blocks, one on February 22 is 7 days back and no longer does. A missing or unreadable date
// counts as stale or expired, so that it leads to a fetch and does not prevent one.
TEST(CentralDatabaseManager, StalenessAndCooldownCountWholeDays)
{
    // The zone is pinned because the rows sit exactly on day limits, where a local offset could
    // move an instant to the neighbouring day.
    TimeZoneScope zone("UTC");
    ManagerFixture f;
    f.now = instant("2025-03-01T00:00:00Z");
    struct StaleRow {
        const char *name;
        const char *databaseDate;
        bool stale;
    };
    const StaleRow staleRows[] = {
        {"14 whole days", "2025-02-15", false},
        {"15 whole days", "2025-02-14", true},
        {"undated", nullptr, true},
        {"in the future", "2025-04-01", false},
    };
    for (const StaleRow &row : staleRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(f.manager->isDatabaseStale(*JsonNewsFeed::decode(datedFeed(row.databaseDate))), row.stale);
    }

    struct CooldownRow {
        const char *name;
        std::optional<QByteArray> metadata;
        bool expired;
    };
    // The last row would be one day old and still blocking if its date were read; it expects an
    // expired cooldown because the fraction makes the text unreadable.
    const CooldownRow cooldownRows[] = {
        {"6 whole days ago", QByteArray(R"({"last_fetch_date":"2025-02-23T00:00:00Z"})"), false},
        {"7 whole days ago", QByteArray(R"({"last_fetch_date":"2025-02-22T00:00:00Z"})"), true},
        {"no metadata", std::nullopt, true},
        {"unreadable metadata", QByteArray("last_fetch_date"), true},
        {"fractional seconds are not the stored form", QByteArray(R"({"last_fetch_date":"2025-02-28T00:00:00.5Z"})"), true},
    };
    for (const CooldownRow &row : cooldownRows) {
        SCOPED_TRACE(row.name);
        // The rows share one manager and one folder, so the file of the row before has to go, or
        // the row without metadata would read the date of its predecessor.
        QFile::remove(f.manager->metadataURL());
        if (row.metadata)
            writeFile(f.manager->metadataURL(), *row.metadata);
        EXPECT_EQ(f.manager->isFetchCooldownExpired(), row.expired);
    }

    // The .75 must be dropped on writing: the stored form has whole seconds, and the reader above
    // refuses a fraction, so keeping it would make the cooldown look expired at once.
    f.manager->saveLastFetchDate(instant("2025-03-01T09:30:00.75Z"));
    const QJsonObject saved = QJsonDocument::fromJson(*readFile(f.manager->metadataURL())).object();
    EXPECT_EQ(saved.value("last_fetch_date").toString(), QStringLiteral("2025-03-01T09:30:00Z"));
    EXPECT_TRUE(readFile(f.manager->metadataURL())->contains("\n    \"last_fetch_date\"")) << "written indented";
}

// The value is trimmed first, then taken if it is https with a host, or plain http to this
// computer. Whatever else is set falls back to the built-in address instead of leaving the program
// without one.
TEST(CentralDatabaseManager, RemoteAddressComesFromTheEnvironmentOnlyWhenSafe)
{
    const QUrl builtIn(QStringLiteral("https://news.example.com/News/news-database.json"));
    struct Row {
        const char *name;
        const char *value;
        QUrl expected;
    };
    const Row rows[] = {
        {"https with blanks and a line break", "  https://feeds.example.net/n.json\n", QUrl("https://feeds.example.net/n.json")},
        {"another scheme", "ftp://feeds.example.net/n.json", builtIn},
        {"no host", "https:///n.json", builtIn},
        {"blanks only", "   ", builtIn},
        {"plain http to another computer", "http://feeds.example.net/n.json", builtIn},
        {"plain http on this computer", "http://127.0.0.1:8080/n.json", QUrl("http://127.0.0.1:8080/n.json")},
        {"unset", nullptr, builtIn},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EnvironmentScope env("NEWS_REMOTE_FEED_URL", row.value);
        EXPECT_EQ(CentralDatabaseManager::remoteFeedURL(), std::optional<QUrl>(row.expected));
    }
}

namespace {
// A stale central copy (dated 2025-02-01, 47 days before the clock) and a server that serves `route`.
struct FetchFixture : ManagerFixture {
    NewsTestServer server;
    QByteArray central = datedFeed("2025-02-01", "central");

    // No metadata file is written, so the cooldown counts as expired, and with the stale copy both
    // conditions for a background fetch hold from the start. A test that wants a cooldown has to
    // write that file itself.
    explicit FetchFixture(const NewsTestServer::Route &route)
    {
        writeFile(manager->databaseURL(), central);
        server.route("/News/news-database.json", route);
        // Without the override the manager would ask the built-in or environment address and not
        // the test's server.
        manager->setRemoteFeedURLOverride(server.url("/News/news-database.json"));
        manager->userAgent = JsonAppContext::make("org.example.Varnelle", "7.0", *JsonMacOSVersionString::fromString("6.1.4"),
                                                  JsonNewsItem::Channel::direct, {}, {})
                                 ->userAgent();
    }

    // The callback is awaited even when no request is due, so it must also come for a fresh copy.
    // A failed ASSERT here leaves just this helper, and the calling test goes on to its own
    // checks.
    void fetchInBackground()
    {
        bool finished = false;
        manager->fetchRemoteIfNeeded([&] { finished = true; });
        ASSERT_TRUE(spinUntil([&] { return finished; }, 10000));
    }
};
} // namespace

// Follows one successful refresh through the request header, the stored feed, the saved fetch date
// and the log. The version 7.0 given to the context appears as 7.00 in the header.
TEST(CentralDatabaseManager, AStaleCopyIsRefreshedWithTheFeedUserAgent)
{
    const QByteArray newer = datedFeed("2025-03-15", "remote");
    FetchFixture f({200, newer, false});
    LogCapture log;
    f.fetchInBackground();
    EXPECT_EQ(f.server.userAgents, QStringList{"AppNews/1/org.example.Varnelle/7.00/6.1.4"});
    EXPECT_EQ(readFile(f.manager->databaseURL()), std::optional<QByteArray>(newer)) << "the received bytes, not re-encoded";
    EXPECT_EQ(QJsonDocument::fromJson(*readFile(f.manager->metadataURL())).object().value("last_fetch_date").toString(),
              QStringLiteral("2025-03-20T12:00:00Z"));
    EXPECT_TRUE(log.lines().contains("CentralDatabaseManager: updated central from remote (date: 2025-03-15)"))
        << log.lines().join('\n').toStdString();

    // Fresh now: the next call asks nothing of the server.
    f.fetchInBackground();
    // Still the single request of the first call: the stored feed is now 5 days old against the
    // fixture's March 20, and the last fetch is 0 days back.
    EXPECT_EQ(f.server.paths.size(), 1);
}

// Separates two outcomes that both keep the central copy. A failure saves no fetch date, so the
// next call may try again; a readable feed that is older or undated does save it, so the server is
// not asked again for the same answer within the cooldown.
TEST(CentralDatabaseManager, AFailedOrRefusedFetchChangesNothingOnDisk)
{
    QByteArray oversized = datedFeed("2025-03-15", "remote");
    // The padding goes in before the last closing brace, so the body stays valid JSON with a newer
    // date and its size is the sole reason to refuse it. The filler alone is as long as the limit,
    // which puts the whole body above it.
    oversized.insert(oversized.size() - 1, ",\"padding\":\"" + QByteArray(CentralDatabaseManager::maximumFeedBytes, 'x') + "\"");
    struct Row {
        const char *name;
        NewsTestServer::Route route;
        // Null means that the manager must log nothing: an older or undated feed is a normal
        // answer.
        const char *logLine;
        bool fetchDateSaved;
    };
    const Row rows[] = {
        {"404", {404, "gone", false}, "CentralDatabaseManager: remote fetch returned HTTP 404", false},
        {"304", {304, "", false}, "CentralDatabaseManager: remote fetch returned HTTP 304", false},
        {"time-out", {200, {}, true}, "CentralDatabaseManager: fetch failed: The request timed out.", false},
        {"oversized body", {200, oversized, false}, "CentralDatabaseManager: remote fetch returned more than 1048576 bytes",
         false},
        {"empty body", {200, "", false}, "CentralDatabaseManager: remote fetch returned no data", false},
        {"spec_version 2", {200, datedFeed("2025-03-15").replace("\"spec_version\":1", "\"spec_version\":2"), false},
         "CentralDatabaseManager: failed to decode remote feed", false},
        {"a redirect to plain http elsewhere", {302, "", false, "http://news.example.com/News/news-database.json"},
         "CentralDatabaseManager: fetch failed: redirected to an address that is not allowed", false},
        {"an older feed restarts the cooldown only", {200, datedFeed("2025-01-01", "remote"), false}, nullptr, true},
        {"an undated feed likewise", {200, datedFeed(nullptr, "remote"), false}, nullptr, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FetchFixture f(row.route);
        f.manager->setTimeoutScale(0.02); // 60 s becomes 1.2 s
        LogCapture log;
        f.fetchInBackground();
        // One request per row: a failed fetch is not repeated within the same call.
        EXPECT_EQ(f.server.paths.size(), 1);
        EXPECT_EQ(readFile(f.manager->databaseURL()), std::optional<QByteArray>(f.central));
        EXPECT_EQ(QFileInfo::exists(f.manager->metadataURL()), row.fetchDateSaved);
        const QStringList lines = log.linesStartingWith("CentralDatabaseManager:");
        if (row.logLine) {
            // Comparing the whole list also catches a second message for the same failure.
            EXPECT_EQ(lines, QStringList{QString::fromLatin1(row.logLine)});
        } else {
            EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
        }
    }
}

// A feed address that redirects to itself, and two that redirect to each other: the loop is ended and
// named as such in the log (not as the status of its last answer), and nothing changes on disk.
TEST(CentralDatabaseManager, ARedirectLoopIsLoggedAsOne)
{
    for (const char *next : {"/News/news-database.json", "/News/other.json"}) {
        SCOPED_TRACE(next);
        // The redirect targets contain the server's own address, which is known only once the
        // fixture exists. The fixture therefore starts with an empty redirect, and the real routes
        // replace it before the fetch.
        FetchFixture f({302, "", false, {}});
        f.server.route("/News/news-database.json", {302, "", false, f.server.url(QString::fromLatin1(next)).toEncoded()});
        f.server.route("/News/other.json", {302, "", false, f.server.url("/News/news-database.json").toEncoded()});
        LogCapture log;
        f.fetchInBackground();
        const QStringList lines = log.linesStartingWith("CentralDatabaseManager:");
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines.first().startsWith("CentralDatabaseManager: fetch failed: a redirect loop: no answer after "))
            << lines.first().toStdString();
        // An upper bound and not an exact count: following N redirects takes N + 1 requests, and
        // the test leaves room for where exactly the loop is noticed.
        EXPECT_LE(f.server.paths.size(), 2 * (NewsDownload::maximumRedirects + 1));
        EXPECT_EQ(readFile(f.manager->databaseURL()), std::optional<QByteArray>(f.central));
        EXPECT_FALSE(QFileInfo::exists(f.manager->metadataURL()));
    }
}

// Three outcomes for the caller: a newer feed is handed over, an older one (January 15 against
// February 1) is answered with the central copy, and a server error gives no feed even though a
// central copy exists.
TEST(CentralDatabaseManager, AnImmediateRefreshAnswersWithTheCentralCopy)
{
    struct Row {
        const char *name;
        NewsTestServer::Route route;
        const char *expectedItem;
    };
    const Row rows[] = {
        {"newer feed", {200, datedFeed("2025-03-15", "remote"), false}, "remote"},
        {"older feed: the central copy", {200, datedFeed("2025-01-15", "remote"), false}, "central"},
        {"500: none", {500, "", false}, nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FetchFixture f(row.route);
        // This date is 12 hours before the fixture's clock, so a background fetch would be held
        // back; the immediate one must still reach the server.
        writeFile(f.manager->metadataURL(), R"({"last_fetch_date":"2025-03-20T00:00:00Z"})"); // no cooldown here
        int calls = 0;
        std::optional<JsonNewsFeed> received;
        f.manager->fetchRemote([&](std::optional<JsonNewsFeed> feed) {
            ++calls;
            received = std::move(feed);
        });
        ASSERT_TRUE(spinUntil([&] { return calls > 0; }));
        // The condition is never true, so this just lets another 50 ms pass, in which a wrong
        // second callback could still arrive before the count is checked.
        spinUntil([] { return false; }, 50);
        EXPECT_EQ(calls, 1);
        if (row.expectedItem) {
            ASSERT_TRUE(received);
            EXPECT_EQ(received->items.at(0).id, QString::fromLatin1(row.expectedItem));
        } else {
            EXPECT_FALSE(received);
        }
    }
}
