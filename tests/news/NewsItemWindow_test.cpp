/*
 * Tests the window that shows news items and the page view inside it, with pages that come from a
 * test server or are named by a relative address. The held-back cases go through
 * presentHeldBack(), which opens a hidden window, hooks its callbacks, spins the event loop until
 * the window shows or fails, and hands back what happened as an Outcome. The other cases work on
 * the window or the page view directly. The scheduler, the application delegate and the
 * application palette are shared by the whole process, so a test that replaces one of them puts it
 * back before it ends.
 */
#include "news/NewsItemWindow.h"
#include "news/NewsPageView.h"

#include "NewsTestServer.h"
#include "NewsTestSupport.h"
#include "NewsWindowTestSupport.h"
#include "shell/app/SmartAppDelegate.h"
#include "support/QtTestHelpers.h"
#include "support/TestSupport.h"
#include "support/UiTestHelpers.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPalette>
#include <QScopeGuard>
#include <QSet>
#include <QTextDocument>
#include <QToolBar>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

const QByteArray page = "<html><body><h1>Hello</h1><p>A page.</p></body></html>";

// Counts the times a widget was shown.
class ShowCounter : public QObject {
public:
    int shows = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            ++shows;
        // Returning false passes the event on to the window. Returning true would swallow it, and
        // the window would miss its own Show event.
        return false;
    }
};

// What one held-back window did, gathered by value so that it can be read after the window has
// been deleted.
struct Outcome {
    QStringList failures; // "id: reason"
    // Ids given to the viewed callback, in the order of the calls. A window that fails must leave
    // this empty.
    QStringList viewed;
    int shows = 0;
};

// Opens a held-back window for `item` and waits until it has been shown or has failed.
Outcome presentHeldBack(const JsonNewsItem &item, JsonNewsItem::Channel channel, bool accept = true,
                        const std::function<void(NewsItemWindow *)> &whileWaiting = {})
{
    Outcome outcome;
    // The fourth argument asks for the held-back mode. The hooks below are set right after the
    // call, before the event loop gets a chance to run and finish the load.
    NewsItemWindow *window = NewsItemWindow::show(item, channel, QStringLiteral("AppNews/1/test"), true,
                                                  [&](const JsonNewsItem &viewed) { outcome.viewed << viewed.id; });
    ShowCounter counter;
    window->installEventFilter(&counter);
    // The window asks this once its page has loaded. Answering false makes it stay hidden and
    // report a failure with a reason of its own.
    window->shouldPresent = [accept](const JsonNewsItem &) { return accept; };
    window->onPresentationFailure = [&](const JsonNewsItem &failed, const QString &reason) {
        outcome.failures << failed.id + QStringLiteral(": ") + reason;
    };
    // Runs with all hooks in place but before the wait, so a test can move a manual clock or look
    // at the window while it is still hidden.
    if (whileWaiting)
        whileWaiting(window);
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void, and the window
    // must still be deleted after a timeout.
    EXPECT_TRUE(spinUntil([&] { return !outcome.failures.isEmpty() || window->isVisible(); }, 10000));
    // The condition is never true, so this spins for the whole interval. It gives a late second
    // show or failure the time to turn up in the outcome.
    spinUntil([] { return false; }, 30);
    outcome.shows = counter.shows;
    // The callbacks refer to the outcome and the counter of this function, so the window has to go
    // before they do.
    delete window;
    return outcome;
}

JsonNewsItem itemAt(const QString &id, const QString &url)
{
    JsonNewsItem item = plainItem(id);
    item.url = url;
    return item;
}

} // namespace

// Each row must give exactly one failure with the expected reason, no Show event and no viewed
// report. The request count tells addresses refused beforehand (0) from pages that were fetched
// and then turned down (1).
TEST(NewsItemWindow, AHeldBackPageThatFailsIsNeverShown)
{
    NewsTestServer server;
    server.route("/ok.html", {200, page, false});
    // Pages that would hold the main thread for minutes in layout, or run it out of stack.
    server.route("/tables.html", {200, "<html><body>" + QByteArray("<table><tr><td>").repeated(20000) + "x</body></html>", false});
    // 120,000 times 3 bytes is about 360,000 bytes, below the limit of 512 KB (524,288 bytes). The
    // page therefore passes the size check and has to be refused for its depth.
    server.route("/bold.html", {200, "<html><body>" + QByteArray("<b>").repeated(120000) + "x</body></html>", false});
    // 150,000 times 5 bytes is 750,000 bytes, so this page breaks both limits. The row below
    // expects the size as the reason, which fixes the order of the two checks.
    server.route("/divs.html", {200, "<html><body>" + QByteArray("<div>").repeated(150000) + "x</body></html>", false});
    // One flat paragraph of 614,400 bytes: too large, but hardly nested, so size alone must be
    // enough to refuse it.
    server.route("/large.html", {200, "<html><body><p>" + QByteArray(600 * 1024, 'x') + "</p></body></html>", false});
    server.route("/missing.html", {404, "<html>missing</html>", false});
    server.route("/error.html", {500, "<html>error</html>", false});
    struct Row {
        const char *name;
        QString url;
        // The answer for shouldPresent. False is used for a page that loads well but may not be
        // presented.
        bool accept;
        QString reason;
        int requests;
    };
    const QString refused = QStringLiteral("refused a page address that is not https on example.com");
    const QString deep = QStringLiteral("the page nests its elements deeper than 64 levels");
    const QString large = QStringLiteral("the page is larger than 512 KB");
    const Row rows[] = {
        {"404", server.url("/missing.html").toString(), true, "http status 404", 1},
        {"500", server.url("/error.html").toString(), true, "http status 500", 1},
        {"no address", QString(), true, "cannot resolve URL", 0},
        {"a file on this computer", "file:///etc/passwd", true, refused, 0},
        {"plain http elsewhere", "http://news.example.com/a.html", true, refused, 0},
        {"https on another domain", "https://news.example.org/a.html", true, refused, 0},
        {"a script address", "javascript:alert(1)", true, refused, 0},
        {"20,000 nested tables", server.url("/tables.html").toString(), true, deep, 1},
        {"120,000 nested bold elements", server.url("/bold.html").toString(), true, deep, 1},
        {"150,000 nested divisions (750 KB)", server.url("/divs.html").toString(), true, large, 1},
        {"a page of 600 KB", server.url("/large.html").toString(), true, large, 1},
        {"loaded but the display could not be recorded", server.url("/ok.html").toString(), false,
         "presentation declined, the automatic display could not be recorded", 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The server collects paths across requests, so they are cleared to make the count below
        // belong to this row.
        server.paths.clear();
        LogCapture log;
        const Outcome outcome = presentHeldBack(itemAt("held", row.url), JsonNewsItem::Channel::direct, row.accept);
        EXPECT_EQ(outcome.failures, QStringList{QStringLiteral("held: ") + row.reason});
        EXPECT_EQ(outcome.shows, 0);
        EXPECT_TRUE(outcome.viewed.isEmpty());
        EXPECT_EQ(server.paths.size(), row.requests);
        // A declined presentation is not a failed load, so the load message is checked for the
        // other rows alone. Both values go into one arg() call, so a percent sign in the address
        // cannot be taken for a placeholder.
        if (row.accept) {
            EXPECT_TRUE(log.lines().contains(QStringLiteral("NewsItemWindow: could not load %1: %2").arg(row.url, row.reason)))
                << log.lines().join('\n').toStdString();
        }
    }
}

// Pages are measured as the rich-text reader reads their tags: what it nests counts, what it does not
// nest (empty elements, closed ones, paragraphs and items that end the one before, comments) does not.
TEST(NewsPageView, PagesAreMeasuredAsTheRichTextReaderReadsThem)
{
    // The html and body elements count as two levels themselves. 62 divisions inside make 64 and
    // pass, while 63 make 65 and are refused.
    const auto body = [](const QByteArray &inside) { return QString::fromUtf8("<html><body>" + inside + "</body></html>"); };
    struct Row {
        const char *name;
        QString html;
        bool shown;
    };
    // The refused rows after the first two each leave 100 elements open, well past the limit. For
    // example, the "/>" inside a quoted title does not close its division, and an end tag for i
    // does not close an open b.
    const Row rows[] = {
        {"62 nested divisions", body(QByteArray("<div>").repeated(62) + "x" + QByteArray("</div>").repeated(62)), true},
        {"63 nested divisions", body(QByteArray("<div>").repeated(63) + "x" + QByteArray("</div>").repeated(63)), false},
        {"1,000 divisions one after another", body(QByteArray("<div>x</div>").repeated(1000)), true},
        {"paragraphs and items without their end tags", body(QByteArray("<p><b>x").repeated(300) + "<ul>" + QByteArray("<li>x").repeated(300) + "</ul>"), true},
        {"line breaks and images", body(QByteArray("x<br><img src=a.png>").repeated(300)), true},
        {"elements closed in their tag", body(QByteArray("<div/><span />").repeated(300)), true},
        {"a comment holding tags", body("<!--" + QByteArray("<div>").repeated(300) + "-->"), true},
        {"a quoted attribute holding \"/>\"", body(QByteArray("<div title=\"/>\">").repeated(100)), false},
        {"a blank after \"<\"", body(QByteArray("< div>").repeated(100)), false},
        {"end tags of elements not open", body(QByteArray("<b></i>").repeated(100)), false},
        {"rows and cells without their end tags", body("<table>" + QByteArray("<tr><td>x<td>y").repeated(300) + "</table>"), true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // An accepted page gives no value, a refused one the full reason. The reason is wrapped in
        // an optional because the two branches of the conditional need a common type.
        EXPECT_EQ(NewsPageView::refusalOf(row.html), row.shown ? std::nullopt : std::optional<QString>(QStringLiteral("the page nests its elements deeper than 64 levels")));
    }
}

TEST(NewsItemWindow, AHeldBackPageIsShownOnceLoadedAndCountsAsViewedThen)
{
    NewsTestServer server;
    server.route("/ok.html", {200, page, false});
    const Outcome outcome = presentHeldBack(itemAt("fine", server.url("/ok.html").toString()), JsonNewsItem::Channel::direct);
    EXPECT_TRUE(outcome.failures.isEmpty());
    // One Show event and one viewed report: the window neither flashes up before the load nor
    // reports the item twice.
    EXPECT_EQ(outcome.shows, 1);
    EXPECT_EQ(outcome.viewed, QStringList{"fine"});
    // The list has a single entry, so the page was asked for once, under the agent string passed
    // to show().
    EXPECT_EQ(server.userAgents, QStringList{"AppNews/1/test"});
}

// Uses a manual clock, so the 20 seconds pass at once. Just before the limit the window must still
// be waiting, and the last tenth of a second must end the wait with a failure.
TEST(NewsItemWindow, ASlowHeldBackPageTimesOutAfterTwentySeconds)
{
    ManualScheduler clock;
    // The scheduler is set on the class, not on one window, so it must be in place before the
    // window is made and starts its timeout.
    NewsItemWindow::setScheduler(clock.scheduler());
    NewsTestServer server;
    server.route("/slow.html", {200, {}, true});
    const Outcome outcome =
        presentHeldBack(itemAt("slow", server.url("/slow.html").toString()), JsonNewsItem::Channel::direct, true,
                        [&](NewsItemWindow *window) {
                            // The request has to reach the server first, so that the timeout hits
                            // a load that is under way. A failing ASSERT leaves just this lambda,
                            // not the test.
                            ASSERT_TRUE(spinUntil([&] { return server.paths.size() == 1; }));
                            EXPECT_EQ(clock.requestedDelays(), std::vector<double>{20});
                            clock.advance(19.9);
                            // Lets pending events run, so a timeout that fired too early would
                            // show in the next check.
                            spinUntil([] { return false; }, 20);
                            EXPECT_TRUE(window->isAwaitingFirstLoad());
                            clock.advance(0.1);
                        });
    // An empty scheduler ends the use of the local clock, which is destroyed with this test while
    // later tests open windows too.
    NewsItemWindow::setScheduler({});
    EXPECT_EQ(outcome.failures, QStringList{"slow: timed out after 20 seconds"});
    EXPECT_EQ(outcome.shows, 0);
}

TEST(NewsItemWindow, SizeComesFromTheFirstItem)
{
    struct Row {
        const char *name;
        std::optional<qint64> width, height;
        QSize expected;
    };
    const Row rows[] = {
        {"no size given", std::nullopt, std::nullopt, QSize(560, 480)},
        {"both given", 700, 520, QSize(700, 520)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        JsonNewsItem item = itemAt("sized", "welcome-7.html");
        item.display.minWidth = row.width;
        item.display.minHeight = row.height;
        // The caller owns the returned window, hence the unique_ptr. presentHeldBack() deletes its
        // window by hand for the same reason.
        std::unique_ptr<NewsItemWindow> window(
            NewsItemWindow::show(item, JsonNewsItem::Channel::mas, std::nullopt, false, {}));
        EXPECT_EQ(window->size(), row.expected);
        // The size also becomes the minimum, so the user can enlarge the window but not shrink it
        // below what the item asks for.
        EXPECT_EQ(window->minimumSize(), row.expected);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("sized"));
        EXPECT_FALSE(window->toolbar()) << "one item: no toolbar";
    }
}

// Walks a, b, c and back to b. Steps past either end must change nothing and report nothing, so
// six moves and the first display give just four visits.
TEST(NewsItemWindow, PagingEnablesItsButtonsAndReportsEveryVisit)
{
    std::vector<JsonNewsItem> items{itemAt("a", "welcome-7.html"), itemAt("b", "batch-tips.html"),
                                    itemAt("c", "welcome-7.html")};
    QStringList viewed;
    std::unique_ptr<NewsItemWindow> window(NewsItemWindow::show(
        items, 0, JsonNewsItem::Channel::mas, std::nullopt, false, [&](const JsonNewsItem &item) { viewed << item.id; }));
    ASSERT_TRUE(window->toolbar());
    EXPECT_EQ(window->backItem()->text(), QStringLiteral("Previous"));
    EXPECT_EQ(window->backItem()->toolTip(), QStringLiteral("Previous item"));
    EXPECT_EQ(window->forwardItem()->toolTip(), QStringLiteral("Next item"));
    // Gives the index, then whether back and forward are enabled, as 1 or 0. "2 1 0" is the last
    // of three items: back works, forward does not.
    auto state = [&] {
        return QStringLiteral("%1 %2 %3")
            .arg(window->currentIndex())
            .arg(window->backItem()->isEnabled())
            .arg(window->forwardItem()->isEnabled());
    };
    EXPECT_EQ(state(), "0 0 1");
    window->navigateBack();
    EXPECT_EQ(state(), "0 0 1");
    window->forwardItem()->trigger();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("b"));
    window->navigateForward();
    EXPECT_EQ(state(), "2 1 0");
    // Already at the last item, so this must do nothing. The back step that follows would
    // otherwise not end at index 1.
    window->navigateForward();
    window->backItem()->trigger();
    EXPECT_EQ(state(), "1 1 1");
    EXPECT_EQ(viewed, (QStringList{"a", "b", "c", "b"}));
}

TEST(NewsItemWindow, LinksLeaveOnlyForWebAndMail)
{
    NewsTestServer server;
    server.route("/news/page.html", {200, page, false});
    // Collects the addresses that the window hands out, so the rows can compare them and no real
    // browser is needed.
    UrlRecorder browser;
    std::unique_ptr<NewsItemWindow> window(NewsItemWindow::show(
        itemAt("spring-offer", server.url("/news/page.html").toString()), JsonNewsItem::Channel::direct, std::nullopt,
        false, {}));
    bool loaded = false;
    QObject::connect(window.get(), &NewsItemWindow::pageLoadEnded, [&](bool ok) { loaded = ok; });
    // The page must be loaded before links are followed, because a relative link is resolved
    // against its address: more.html on /news/page.html becomes /news/more.html.
    ASSERT_TRUE(spinUntil([&] { return loaded; }));
    struct Row {
        const char *name;
        QString link;
        QString opened; // empty: refused
    };
    // For the store page the query already present stays in front and the campaign values are
    // added behind it, with the item's id as ct.
    const Row rows[] = {
        {"https", "https://www.example.com/varnelle/", "https://www.example.com/varnelle/"},
        {"http", "http://www.example.com/", "http://www.example.com/"},
        {"mail", "mailto:support@example.com", "mailto:support@example.com"},
        {"relative to the page", "more.html", server.url("/news/more.html").toString()},
        {"store page gets the campaign", "https://apps.example.com/app/geomarker/?mt=8",
         "https://apps.example.com/app/geomarker/?mt=8&pt=424242&ct=spring-offer&mt=12"},
        {"file", "file:///etc/passwd", QString()},
        {"script", "javascript:alert(1)", QString()},
        {"data", "data:text/html,<b>x</b>", QString()},
        {"custom handler", "vnc://example.com", QString()},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        browser.opened.clear();
        LogCapture log;
        window->webView()->activateLink(QUrl(row.link));
        if (row.opened.isEmpty()) {
            EXPECT_TRUE(browser.opened.isEmpty());
            // A refused link must leave exactly one line in the log, so that a link that seems
            // dead can be explained.
            EXPECT_EQ(log.linesStartingWith("NewsItemWindow: refused link").size(), 1) << log.lines().join('\n').toStdString();
        } else {
            EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(row.opened)});
        }
    }
    EXPECT_EQ(server.paths, QStringList{"/news/page.html"}) << "nothing navigated inside the window";

    // A page cannot pull files from this computer in as pictures or style sheets.
    TempDir dir;
    // The file really exists, so the empty result below cannot be put down to a missing file.
    writeFile(dir.filePath("private.png"), "not for the page");
    EXPECT_FALSE(window->webView()->loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile(dir.filePath("private.png")))
                     .isValid());
}

TEST(NewsItemWindow, AppWindowPresentationTitlesAndFloating)
{
    struct Delegate : SmartAppDelegate {};
    auto delegate = SmartAppDelegate::make<Delegate>();
    // Registers a plain pointer for the whole process. It must be taken back before the delegate
    // here is destroyed.
    AppWindowPresentation::setApplicationDelegate(delegate.get());
    EXPECT_EQ(AppWindowPresentation::current().title("Hello"), QStringLiteral("Hello")) << "no description";
    // The last argument decides both results: with true the window does not float and its title
    // stays bare, with false it floats and the program name is added to the title.
    delegate->setAppDescription(AppDescription("Varnelle 7", {}, {}, {}, true));
    EXPECT_FALSE(AppWindowPresentation::current().shouldFloat());
    EXPECT_EQ(AppWindowPresentation::current().title("Hello"), QStringLiteral("Hello"));
    delegate->setAppDescription(AppDescription("Varnelle 7", {}, {}, {}, false));
    EXPECT_TRUE(AppWindowPresentation::current().shouldFloat());
    std::unique_ptr<NewsItemWindow> window(
        NewsItemWindow::show(itemAt("Spring", "welcome-7.html"), JsonNewsItem::Channel::mas, std::nullopt, false, {}));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Spring - Varnelle 7"));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    // Ends the registration while the delegate still exists, and keeps the title suffix and the
    // floating out of later tests.
    AppWindowPresentation::setApplicationDelegate(nullptr);
}

TEST(NewsItemWindow, ScreenshotOfAShippedNewsItem)
{
    JsonNewsItem item = itemAt("varnelle-7-welcome-mas", "welcome-7.html");
    item.title = QStringLiteral("Welcome to Varnelle 7");
    item.display.minWidth = 600;
    item.display.minHeight = 520;
    std::unique_ptr<NewsItemWindow> window(NewsItemWindow::show(item, JsonNewsItem::Channel::mas, std::nullopt, false, {}));
    bool loaded = false;
    QObject::connect(window.get(), &NewsItemWindow::pageLoadEnded, [&](bool ok) { loaded = ok; });
    ASSERT_TRUE(spinUntil([&] { return loaded; }));
    // Reads the text from the page itself, so the item's title set above cannot satisfy this
    // check.
    EXPECT_TRUE(window->webView()->toPlainText().contains("Welcome to Varnelle 7"));
    const QPixmap picture = window->grab();
    EXPECT_TRUE(picture.save(screenshotFolder() + QStringLiteral("/news-item.png")));
    EXPECT_GT(sampledColourCount(picture), 20) << "the page is drawn, not a blank window";
}

// Pages are written for white paper: on a dark palette, whether the program started dark or the palette
// changed under the page, their own greys stay readable; on a light palette the page takes it as it is.
TEST(NewsPageView, PagesKeepTheirPaperOnADarkPalette)
{
    const QPalette light = QApplication::palette();
    // Restores the palette on any way out of the test, since it applies to the whole application.
    const auto restore = qScopeGuard([&] { QApplication::setPalette(light); });
    const QString page = QStringLiteral("<html><body><p style=\"font-size: 9pt; color: #6b6b6b;\">You can switch off "
                                        "news at launch in the Help menu.</p></body></html>");
    for (const bool startsDark : {true, false}) {
        SCOPED_TRACE(startsDark ? "started dark" : "switched to dark");
        QApplication::setPalette(startsDark ? darkPalette(light) : light);
        NewsPageView view({}, QStringLiteral("test"));
        view.resize(420, 60);
        view.showPage(page, QUrl());
        view.show();
        if (!startsDark) {
            EXPECT_EQ(view.palette().color(QPalette::Base), light.color(QPalette::Base)) << "a light palette is kept";
        }
        // In the first round this sets the dark palette again, in the second it changes the
        // palette under a page that is already shown.
        QApplication::setPalette(darkPalette(light));
        // Lets the view handle the palette change before the picture is taken.
        QApplication::processEvents();
        const QImage picture = view.viewport()->grab().toImage();
        // The text starts at the top left and does not reach the bottom right corner, so that
        // pixel stands for the paper.
        const QColor paper = picture.pixelColor(picture.width() - 1, picture.height() - 1);
        EXPECT_GE(strongestContrast(picture, paper), 4.5) << "the page's grey print is hard to read";
        if (startsDark) {
            EXPECT_TRUE(picture.save(screenshotFolder() + QStringLiteral("/news-page-dark.png")));
        }
    }
}
