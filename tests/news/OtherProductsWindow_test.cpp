/*
 * Checks the window that advertises the maker's other products: which tiles it shows, where their
 * links lead, how the grid is sized and how unusable tile files are handled. The window is reached
 * through the static show() and current(), so it outlives a single call; tests close it when done,
 * or before they expect none. Some tests use the shipped tiles, others pass in numbered tiles or
 * load from a temporary folder.
 */
#include "news/NewsPageView.h"
#include "news/OtherProductsWindow.h"

#include "NewsTestSupport.h"
#include "NewsWindowTestSupport.h"
#include "support/QtTestHelpers.h"
#include "support/TestSupport.h"
#include "support/UiTestHelpers.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// Makes tiles that need no files. For a count of 2 the names are "Product 0" and "Product 1", with
// "product-0" and "product-1" as their second fields.
std::vector<OtherProductsWindow::Tile> numberedTiles(int count)
{
    std::vector<OtherProductsWindow::Tile> result;
    for (int i = 0; i < count; ++i)
        result.push_back({QStringLiteral("Product %1").arg(i), QStringLiteral("product-%1").arg(i),
                          QStringLiteral("<p>Product %1</p>").arg(i)});
    return result;
}

} // namespace

TEST(OtherProductsWindow, TheShippedTilesLeaveOutTheRunningProductAndTagTheirLinks)
{
    UrlRecorder browser;
    OtherProductsWindow::show(QStringLiteral("Varnelle"), JsonNewsItem::Channel::direct);
    OtherProductsWindow *window = OtherProductsWindow::current();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Other Products"));
    QStringList tokens;
    for (NewsPageView *view : window->webViews()) {
        tokens << window->campaignToken(view);
        EXPECT_FALSE(view->toPlainText().startsWith("Varnelle")) << "the running product has no tile";
    }
    // The comparison covers the order of the tiles as well as their tokens.
    EXPECT_EQ(tokens, (QStringList{"otherproducts-geomarker", "otherproducts-stillroom", "otherproducts-ledgerline",
                                   "otherproducts-tidemark", "otherproducts-cobaltnotes"}));

    NewsPageView *geomarker = window->webViews().at(0);
    struct Row {
        const char *name;
        QString link;
        QString opened; // empty: refused
    };
    const Row rows[] = {
        {"store link gets the tile's campaign", "https://apps.example.com/app/geomarker/",
         "https://apps.example.com/app/geomarker/?pt=424242&ct=otherproducts-geomarker&mt=12"},
        {"relative link resolves against the maker's site", "geomarker/", "https://www.example.com/geomarker/"},
        {"script", "javascript:alert(1)", QString()},
        {"file", "file:///etc/passwd", QString()},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The recorder serves the whole test, so the previous row's link has to be cleared;
        // otherwise a refused link would seem to have been opened.
        browser.opened.clear();
        LogCapture log;
        geomarker->activateLink(QUrl(row.link));
        if (row.opened.isEmpty()) {
            EXPECT_TRUE(browser.opened.isEmpty());
            // A refusal must leave exactly one line in the log, so that a dead link can be
            // explained.
            EXPECT_EQ(log.linesStartingWith("OtherProductsWindow: refused link").size(), 1);
        } else {
            EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(row.opened)});
        }
    }

    // Pictures for a person to look at.
    spinUntil([] { return false; }, 50);
    const QPixmap picture = window->grab();
    EXPECT_TRUE(picture.save(screenshotFolder() + QStringLiteral("/other-products.png")));
    // An evenly filled picture would give a count of 1.
    EXPECT_GT(sampledColourCount(picture), 20) << "tiles are drawn";

    // A second opening replaces the first window.
    QPointer<OtherProductsWindow> first(window);
    OtherProductsWindow::show(std::nullopt, JsonNewsItem::Channel::mas);
    ASSERT_TRUE(OtherProductsWindow::current());
    EXPECT_NE(OtherProductsWindow::current(), first.data());
    // The old window may be deleted already, which empties the QPointer, or merely be hidden;
    // either will do.
    EXPECT_TRUE(!first || !first->isVisible());
    EXPECT_EQ(OtherProductsWindow::current()->webViews().size(), 4u) << "the App Store set, the running product included";
    OtherProductsWindow::current()->close();
}

// Tiles of 380 by 250 stand in two columns with a margin of 16 and gaps of 12. The width is 16 +
// 380 + 12 + 380 + 16 = 804. Five tiles fill three rows: 3 * 250 + 2 * 12 + 2 * 16 = 806.
TEST(OtherProductsWindow, GridGeometry)
{
    struct Row {
        const char *name;
        int tiles;
        int documentHeight, contentHeight, minimumHeight;
        QPoint lastTile;
    };
    const Row rows[] = {
        {"one tile", 1, 282, 282, 282, QPoint(16, 16)},
        {"two tiles", 2, 282, 282, 282, QPoint(408, 16)},
        {"five tiles", 5, 806, 806, 300, QPoint(16, 540)},
        {"seven tiles scroll", 7, 1068, 806, 300, QPoint(16, 802)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        OtherProductsWindow::show(std::nullopt, numberedTiles(row.tiles));
        OtherProductsWindow *window = OtherProductsWindow::current();
        ASSERT_TRUE(window);
        EXPECT_EQ(window->documentView()->height(), row.documentHeight);
        EXPECT_EQ(window->size(), QSize(804, row.contentHeight));
        EXPECT_EQ(window->minimumHeight(), row.minimumHeight);
        EXPECT_EQ(window->webViews().back()->geometry(), QRect(row.lastTile, QSize(380, 250)));
        // The scroll bar is expected even where all the tiles fit.
        EXPECT_EQ(window->scrollView()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        EXPECT_EQ(window->scrollView()->verticalScrollBar()->value(), 0);
        window->close();
    }
}

TEST(OtherProductsWindow, MissingResourcesAreLoggedAndLeftOut)
{
    TempDir dir;
    // Only geomarker.html is written below. The other two entries, one of them pointing outside
    // the folder, are each logged as missing, and the good tile still loads.
    writeFile(dir.filePath("product-tiles.json"),
          R"([{"name":"Geomarker","file":"geomarker.html"},{"name":"Ghost","file":"ghost.html"},
              {"name":"Sneaky","file":"../../etc/passwd.html"}])");
    writeFile(dir.filePath("geomarker.html"), "<p>Geomarker</p>");
    {
        LogCapture log;
        const auto loaded = OtherProductsWindow::loadBundledTiles(JsonNewsItem::Channel::direct, dir.path());
        ASSERT_TRUE(loaded);
        ASSERT_EQ(loaded->size(), 1u);
        EXPECT_EQ(loaded->at(0), (OtherProductsWindow::Tile{"Geomarker", "geomarker", "<p>Geomarker</p>"}));
        EXPECT_EQ(log.linesStartingWith("OtherProductsWindow:"),
                  (QStringList{"OtherProductsWindow: missing tile: ghost.html",
                               "OtherProductsWindow: missing tile: ../../etc/passwd.html"}));
    }
    {
        // An entry without "file" spoils the whole list: nothing is returned, unlike a missing
        // tile file, which costs only that tile.
        writeFile(dir.filePath("product-tiles.json"), R"([{"name":"Geomarker"}])");
        LogCapture log;
        EXPECT_FALSE(OtherProductsWindow::loadBundledTiles(JsonNewsItem::Channel::direct, dir.path()));
        EXPECT_EQ(log.linesStartingWith("OtherProductsWindow:"),
                  QStringList{"OtherProductsWindow: product-tiles.json not found or invalid in OtherProducts"});
    }
    {
        // Only the running product's tile: no window and no log line.
        if (OtherProductsWindow::current())
            OtherProductsWindow::current()->close();
        // Capturing starts after the old window is closed, so only show() can add lines.
        LogCapture log;
        OtherProductsWindow::show(QStringLiteral("Varnelle"), {OtherProductsWindow::Tile{"Varnelle", "varnelle", "<p/>"}});
        EXPECT_FALSE(OtherProductsWindow::current());
        EXPECT_TRUE(log.lines().isEmpty());
    }
}
