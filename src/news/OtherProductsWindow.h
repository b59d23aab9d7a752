#pragma once

#include "news/JsonNewsFeed.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QScrollArea;

namespace varnelle {

class NewsPageView;

// The maker's other products as a scrolling grid of tiles, two per row; each tile is a small page shipped
// with the program (folder "OtherProducts", or "OtherProductsMAS" in the App Store channel, listed in its
// "product-tiles.json"). A link in a tile opens in the user's browser, tagged "otherproducts-<tile>".
// One window at a time. Main thread.
class OtherProductsWindow : public QWidget {
    Q_OBJECT
public:
    struct Tile {
        QString name;
        QString slug;
        QString html;
        bool operator==(const Tile &) const = default;
    };

    // Replaces the current window with a new one; nothing opens when no tile is left.
    static void show(const std::optional<QString> &excludingProductName, JsonNewsItem::Channel channel);
    // The window on screen or last shown; none before the first.
    static OtherProductsWindow *current();
    // Tiles of a channel from the program's resources (or from `folder`, for tests); none after a log line.
    static std::optional<std::vector<Tile>> loadBundledTiles(JsonNewsItem::Channel channel,
                                                             const QString &folder = QString());
    static void show(const std::optional<QString> &excludingProductName, const std::vector<Tile> &tiles);

    const std::vector<NewsPageView *> &webViews() const { return m_webViews; }
    QString campaignToken(const NewsPageView *view) const;
    QScrollArea *scrollView() const { return m_scrollView; }
    QWidget *documentView() const { return m_documentView; }

private:
    OtherProductsWindow();
    void setupScrollView();
    void populateTiles(const std::vector<Tile> &tiles);
    NewsPageView *createTileWebView();

    std::vector<NewsPageView *> m_webViews;
    QHash<const NewsPageView *, QString> m_webViewCampaignTokens;
    QScrollArea *m_scrollView = nullptr;
    QWidget *m_documentView = nullptr;
};

} // namespace varnelle
