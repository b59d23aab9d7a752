#pragma once

#include "news/JsonNewsFeed.h"
#include "news/NewsScheduler.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAction;
class QToolBar;

namespace varnelle {

class NewsDownload;
class NewsPageView;
class SmartAppDelegate;

// Title and floating rule of the news and other-products windows, from the application's description.
struct AppWindowPresentation {
    bool hasStandardMenus = true;
    std::optional<QString> appName;

    // From the application's delegate (set by the news service at start-up): its name only when it has
    // no standard menus. Without a delegate or description: standard menus, no name.
    static AppWindowPresentation current();
    static void setApplicationDelegate(SmartAppDelegate *delegate);

    bool shouldFloat() const { return !hasStandardMenus; }
    // base + " - " + name when there is a name.
    QString title(const QString &base) const;
    // Escape closes the window, as it would a panel.
    static void closeOnEscape(QWidget *window);
};

// A window that shows news items' pages, one at a time, with Previous and Next when it holds several.
// A window made to present after a successful load stays hidden until its first page has loaded; a
// failure (no page address, an address that is not allowed, HTTP status 400 or more, a network error,
// the time-out) closes it unseen and tells onPresentationFailure why. Pages come from allowed https
// addresses (plain http only from this computer) in the direct-sale channel, from the program's
// "NewsMAS" resources in the App Store channel. Main thread.
class NewsItemWindow : public QWidget {
    Q_OBJECT
public:
    using ItemCallback = std::function<void(const JsonNewsItem &)>;

    static inline std::optional<QString> defaultUserAgent;
    // Seconds a held-back window waits for its first page.
    static inline double loadTimeout = 20;
    static constexpr double requestTimeout = 60;
    static constexpr qint64 maximumPageBytes = 2 * 1024 * 1024;
    // Where the load time-out is scheduled (tests replace it); Qt's timers by default.
    static void setScheduler(NewsScheduler scheduler);

    static NewsItemWindow *show(const JsonNewsItem &item, JsonNewsItem::Channel channel,
                                const std::optional<QString> &userAgent, bool presentAfterSuccessfulLoad,
                                ItemCallback onItemViewed);
    static NewsItemWindow *show(const std::vector<JsonNewsItem> &items, int startingAt, JsonNewsItem::Channel channel,
                                const std::optional<QString> &userAgent, bool presentAfterSuccessfulLoad,
                                ItemCallback onItemViewed);
    ~NewsItemWindow() override;

    std::function<bool(const JsonNewsItem &)> shouldPresent;
    std::function<void(const JsonNewsItem &, const QString &reason)> onPresentationFailure;

    const std::vector<JsonNewsItem> &items() const { return m_items; }
    int currentIndex() const { return m_currentIndex; }
    bool isAwaitingFirstLoad() const { return m_isAwaitingFirstLoad; }
    std::optional<QString> userAgent() const;
    NewsPageView *webView() const { return m_webView; }
    QAction *backItem() const { return m_backItem; }
    QAction *forwardItem() const { return m_forwardItem; }
    QToolBar *toolbar() const { return m_toolbar; }

    void navigateBack();
    void navigateForward();

signals:
    // A page load has ended, well or not (for tests and screenshots).
    void pageLoadEnded(bool succeeded);

private:
    NewsItemWindow(std::vector<JsonNewsItem> items, int startingAt, JsonNewsItem::Channel channel,
                   std::optional<QString> userAgent, bool presentsAfterSuccessfulLoad);

    void setupWebView();
    void loadCurrentItem();
    void scheduleLoadTimeout();
    void cancelLoadTimeout();
    void failLater(const QString &reason);
    void pageArrived(const QString &html, const QUrl &base);
    void presentAfterSuccessfulLoad();
    void handleLoadFailure(const QString &reason);
    void discardPendingPresentation(const JsonNewsItem &item, const QString &reason);
    void updateNavigationState();
    void bringToFront();
    void stopLoading();

    std::vector<JsonNewsItem> m_items;
    int m_currentIndex = 0;
    JsonNewsItem::Channel m_channel;
    AppWindowPresentation m_presentation;
    std::optional<QString> m_userAgent;
    NewsPageView *m_webView = nullptr;
    QToolBar *m_toolbar = nullptr;
    QPointer<QAction> m_backItem;
    QPointer<QAction> m_forwardItem;
    bool m_presentsAfterSuccessfulLoad = false;
    bool m_isAwaitingFirstLoad = false;
    NewsCancel m_loadTimeoutWorkItem;
    QPointer<NewsDownload> m_download;
    quint64 m_loadGeneration = 0; // a page that arrives for an older load is dropped
    ItemCallback m_onItemViewed;
};

} // namespace varnelle
