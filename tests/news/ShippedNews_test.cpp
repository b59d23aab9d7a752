/*
 * Decodes the news feeds shipped with the program and holds each against the rules of its channel,
 * then loads the tiles bundled for both channels. The feed name and its channel travel together in
 * a row, so the same loop picks the address check that fits. A feed that cannot be opened or
 * decoded ends the test before the tiles are tried.
 */
#include "news/JsonNewsFeed.h"
#include "news/NewsDownload.h"
#include "news/NewsSettings.h"
#include "news/OtherProductsWindow.h"
#include "platform/Resources.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace varnelle;

// What the program ships must be usable as shipped: feeds that decode, pages that the news window
// accepts, tiles that all load.
TEST(ShippedNews, FeedsPagesAndTilesAreUsable)
{
    struct Row {
        const char *feed;
        JsonNewsItem::Channel channel;
    };
    const Row rows[] = {{"news/news-database.json", JsonNewsItem::Channel::direct},
                        {"news/news-database-mas.json", JsonNewsItem::Channel::mas}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.feed);
        QFile file(resourcePath(QString::fromLatin1(row.feed)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        FeedDecodingError error;
        const std::optional<JsonNewsFeed> feed = JsonNewsFeed::decode(file.readAll(), &error);
        ASSERT_TRUE(feed) << error.description().toStdString();
        EXPECT_TRUE(feed->databaseDate);
        EXPECT_FALSE(feed->items.empty());
        for (const JsonNewsItem &item : feed->items) {
            SCOPED_TRACE(item.id.toStdString());
            // The list must hold this one channel and nothing else: an item marked for both would
            // fail in either feed.
            EXPECT_EQ(item.channel, std::vector<JsonNewsItem::Channel>{row.channel});
            if (row.channel == JsonNewsItem::Channel::mas) {
                // Here url is a name under news/NewsMAS/, so the page must exist as a bundled
                // file.
                EXPECT_TRUE(QFileInfo::exists(resourcePath(QStringLiteral("news/NewsMAS/") + item.url)));
            } else {
                const QUrl url(item.url);
                EXPECT_EQ(url.scheme(), QStringLiteral("https"));
                EXPECT_TRUE(news_addresses::isAllowedPageAddress(url, QString::fromUtf8(news_settings::newsPageDomain)));
            }
        }
    }
    for (const auto channel : {JsonNewsItem::Channel::direct, JsonNewsItem::Channel::mas}) {
        const auto tiles = OtherProductsWindow::loadBundledTiles(channel);
        ASSERT_TRUE(tiles);
        EXPECT_GE(tiles->size(), 4u);
    }
}
