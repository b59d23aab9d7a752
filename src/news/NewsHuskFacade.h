#pragma once

#include "news/JsonAppContext.h"
#include "news/JsonNewsFeed.h"
#include "news/NewsItemEvaluator.h"
#include "news/NewsScheduler.h"
#include "platform/Date.h"
#include "shell/app/HuskInitializationAPI.h"

#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace varnelle {

class AppPresenceStore;
class CentralDatabaseManager;
class FeatureSignalStore;
class NewsImpressionStore;
class NewsItemWindow;
class SmartAppDelegate;
class SmartMenuItem;
struct ApplicationNotification;

// The news service's one entry point. The application's delegate makes it while it initialises and
// hands itself over through finishInitialization(); from then on the service works through the launch
// callbacks it appends: it picks the sales channel, opens that channel's stores, notes this program's
// presence, tells a first launch and the first launch after an update, adds News, Suppress Automatic
// News Display and Other Products to the Help menu, loads the feed, runs a pending next-launch
// instruction and schedules the automatic presentation. Main thread (the reachability flag excepted).
// Make it with std::make_shared: its launch callbacks keep it alive.
class NewsHuskFacade : public HuskInitializationAPI, public std::enable_shared_from_this<NewsHuskFacade> {
public:
    static constexpr const char *firstLaunchDateKey = "news.firstLaunchDate";
    static constexpr const char *lastKnownVersionKey = "news.lastKnownVersion";
    static constexpr const char *suppressionKey = "doNotAutomaticallyFetchOrShowNews";
    // Seconds after the build during which a first launch shows no automatic news.
    static constexpr double reviewSuppressWindow = 259200;

    NewsHuskFacade();
    ~NewsHuskFacade() override;

    // Seams for tests, set before finishInitialization(): the program's short version, the build date
    // (the executable's modification date by default), where delays are scheduled and how a database
    // manager is made.
    void setShortVersion(const QString &version) { m_shortVersion = version; }
    void setAppBuildDate(std::optional<Date> date) { m_appBuildDateOverride = date; m_hasBuildDateOverride = true; }
    void setScheduler(NewsScheduler scheduler) { m_scheduler = std::move(scheduler); }
    void setDatabaseManagerFactory(std::function<std::shared_ptr<CentralDatabaseManager>()> factory)
    {
        m_managerFactory = std::move(factory);
    }
    void setInternetAvailable(bool available)
    {
        m_reachabilityMonitorStarted = true;
        m_isInternetAvailable = available;
    }

    QString appGroupSuiteName() const { return m_appGroupSuiteName; }
    void setAppGroupSuiteName(const QString &name) { m_appGroupSuiteName = name; }
    JsonNewsItem::Channel channel() const { return m_channel; }
    bool isNewsSubsystemDisabled() const { return m_isNewsSubsystemDisabled; }
    NewsImpressionStore *impressionStore() const { return m_impressionStore.get(); }
    AppPresenceStore *presenceStore() const { return m_presenceStore.get(); }
    FeatureSignalStore *featureSignalStore() const { return m_featureSignalStore.get(); }
    const std::optional<JsonAppContext> &appContext() const { return m_appContext; }
    const std::optional<JsonNewsFeed> &newsFeed() const { return m_newsFeed; }
    void setNewsFeed(std::optional<JsonNewsFeed> feed) { m_newsFeed = std::move(feed); }
    bool isPostUpdate() const { return m_isPostUpdate; }
    bool isFirstLaunchEver() const { return m_isFirstLaunchEver; }
    // The network module and the reachability backend (plugins, a D-Bus connection) are loaded at the first
    // question, so that a run that never asks (a droplet's) does not pay for them.
    bool isInternetAvailable();
    SmartMenuItem *newsMenuItem() const;
    NewsItemWindow *currentNewsWindow() const;

    void finishInitialization(SmartAppDelegate &delegate) override;
    void willFinishLaunching(SmartAppDelegate &delegate, const ApplicationNotification &notification);

    // The stored suppression flag, or a non-interactive session.
    bool isSuppressionEffective() const;
    void toggleNewsSuppression();
    void loadBundledNewsFeed();
    void detectPostUpdate();
    bool isInReviewSuppressWindow() const;
    std::optional<Date> appBuildDate() const;

    void presentSingleItem(const JsonNewsItem &item, NewsPagePresentationSource source, bool presentAfterSuccessfulLoad);
    void presentItems(const std::vector<JsonNewsItem> &items, NewsPagePresentationSource source);
    void updateNewsMenuIndicator();
    bool hasUnseenNewsItems();
    std::optional<NewsItemEvaluator> makeEvaluator();
    std::vector<JsonNewsItem> manualNewsItems(bool skipNotInstalledCheck);
    // Meant for the end of a processing run.
    void finishedProcessing();
    void triggerAutomaticNews(JsonNewsItem::Trigger trigger, double delay);
    void evaluateAndPresentAutomaticNews(JsonNewsItem::Trigger trigger);
    // Help > News: refreshes the feed (direct sale), then shows every eligible news and upgrade item.
    void showNews();
    void showNoNewsAlert();
    void showOtherProducts();
    void noteFeatureUsage(const QString &key);
    bool hasUsedFeature(const QString &key);
    bool hasUsedSharedFeature(const QString &key);

private:
    void didFinishLaunching(SmartAppDelegate &delegate, const ApplicationNotification &notification);
    void handlePendingNextLaunchAction(const std::shared_ptr<CentralDatabaseManager> &manager,
                                       std::function<void(bool shouldSkipAutomaticNews)> completion);
    bool openStores();
    void startReachabilityMonitor();
    std::shared_ptr<CentralDatabaseManager> makeDatabaseManager() const;
    QString newsTitle();
    void replaceCurrentWindow(NewsItemWindow *window);
    std::optional<QString> pageUserAgent(NewsPagePresentationSource source) const;

    QString m_appGroupSuiteName;
    JsonNewsItem::Channel m_channel = JsonNewsItem::Channel::direct;
    bool m_isNewsSubsystemDisabled = false;
    std::unique_ptr<NewsImpressionStore> m_impressionStore;
    std::unique_ptr<AppPresenceStore> m_presenceStore;
    std::unique_ptr<FeatureSignalStore> m_featureSignalStore;
    std::optional<JsonAppContext> m_appContext;
    std::optional<JsonNewsFeed> m_newsFeed;
    bool m_isPostUpdate = false;
    QPointer<SmartAppDelegate> m_smartAppDelegate;
    bool m_isFirstLaunchEver = false;
    std::atomic<bool> m_isInternetAvailable{false};
    bool m_reachabilityMonitorStarted = false;
    QPointer<SmartMenuItem> m_newsMenuItem;
    QPointer<NewsItemWindow> m_currentNewsWindow;

    std::optional<QString> m_shortVersion;
    std::optional<Date> m_appBuildDateOverride;
    bool m_hasBuildDateOverride = false;
    NewsScheduler m_scheduler;
    std::function<std::shared_ptr<CentralDatabaseManager>()> m_managerFactory;
};

} // namespace varnelle
