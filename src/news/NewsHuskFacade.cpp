/*
 * Runs in-app news from launch to window: it opens the stores, loads a feed, asks an evaluator
 * which items are eligible and shows them. finishInitialization comes first; it picks the channel
 * and registers the launch callbacks, the later of which loads the feed and settles a pending
 * next-launch action before automatic news is considered. Menu commands and automatic triggers
 * share one feed, one set of stores and one current window. Without stores only the Other Products
 * item remains. Menu, fetch and window callbacks hold weak references, so one that arrives after
 * the facade is gone has no effect on it.
 */
#include "news/NewsHuskFacade.h"

#include "news/AppPresenceStore.h"
#include "news/CentralDatabaseManager.h"
#include "news/CompanyProduct.h"
#include "news/FeatureSignalStore.h"
#include "news/NewsImpressionStore.h"
#include "news/NewsItemWindow.h"
#include "news/NewsSettings.h"
#include "news/NextLaunchNewsAction.h"
#include "news/OtherProductsWindow.h"
#include "platform/AppText.h"
#include "platform/BuildSettings.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/net/NetworkModule.h"
#include "shell/app/SmartAppDelegate.h"
#include "shell/app/StartupInstrumentation.h"
#include "shell/controls/AlertPresenter.h"
#include "shell/controls/SmartMenuItem.h"
#include "shell/menus/MenuItemGroup.h"
#include "shell/menus/MenuItemManager.h"
#include "shell/text/Versions.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace varnelle {

namespace {

UserDefaults &defaults()
{
    return UserDefaults::standard();
}

void logHusk(const QString &text)
{
    systemLog(QStringLiteral("NewsHuskFacade: ") + text);
}

// The trigger as the application's description names it.
NewsTrigger newsTrigger(JsonNewsItem::Trigger trigger)
{
    // The two enums are joined through their raw values and the result is dereferenced directly,
    // so each trigger passed in must have a NewsTrigger with the same raw value.
    return *newsTriggerFromRawValue(JsonNewsItem::rawValue(trigger));
}

// The filter for the News menu: it decides both what the menu command lists and what counts for
// the unseen bullet. The automatic path does not apply it, so an item of another category can
// still be shown there.
bool isShownManually(const JsonNewsItem &item)
{
    return item.category == JsonNewsItem::Category::news || item.category == JsonNewsItem::Category::upgrade;
}

} // namespace

NewsHuskFacade::NewsHuskFacade()
    : m_appGroupSuiteName(QString::fromUtf8(news_settings::appGroupIdentifier)), m_scheduler(mainQueueNewsScheduler())
{
}

NewsHuskFacade::~NewsHuskFacade()
{
    // Deferred deletion lets a window whose own handler led here finish running that handler
    // first.
    if (m_currentNewsWindow)
        m_currentNewsWindow->deleteLater();
}

SmartMenuItem *NewsHuskFacade::newsMenuItem() const
{
    return m_newsMenuItem.data();
}

NewsItemWindow *NewsHuskFacade::currentNewsWindow() const
{
    return m_currentNewsWindow.data();
}

bool NewsHuskFacade::isInternetAvailable()
{
    // Asking is what starts the monitor, and with it the network backend, so callers that can do
    // without the answer should return before they get here.
    if (!m_reachabilityMonitorStarted)
        startReachabilityMonitor();
    return m_isInternetAvailable;
}

void NewsHuskFacade::startReachabilityMonitor()
{
    // Set before the backend is looked up, so a missing backend is not tried again: the answer
    // then stays true for the life of this object.
    m_reachabilityMonitorStarted = true;
    // No backend, one that cannot tell, or no network module counts as online: the evaluator and the alert
    // then err on the side of trying.
    auto isOnline = [](net::Reachability reachability) { return reachability != net::Reachability::offline; };
    net::NetworkBackend *network = net::NetworkModule::backend();
    if (!network) {
        m_isInternetAvailable = true;
        return;
    }
    // The return value of the watch gives the state right now and the callback keeps it current.
    // The callback may outlive this object, hence the weak pointer.
    std::weak_ptr<NewsHuskFacade> weak = weak_from_this();
    m_isInternetAvailable = isOnline(network->watchReachability([weak, isOnline](net::Reachability reachability) {
        if (auto self = weak.lock())
            self->m_isInternetAvailable = isOnline(reachability);
    }));
}

bool NewsHuskFacade::openStores()
{
    // The direct channel keeps its records in files and cannot fail here; the other channel needs
    // the application group, and each of its stores may be refused.
    if (m_channel == JsonNewsItem::Channel::direct) {
        m_impressionStore = std::make_unique<FileImpressionStore>();
        m_presenceStore = std::make_unique<FilePresenceStore>();
        m_featureSignalStore = std::make_unique<MarkerFileFeatureSignalStore>();
        return true;
    }
    // Each store is tried only when the one before it was created, and the members are assigned
    // only once all three exist. A failure therefore leaves the members untouched, and no caller
    // meets a half-opened set.
    std::unique_ptr<NewsImpressionStore> impressions = UserDefaultsImpressionStore::create(m_appGroupSuiteName);
    std::unique_ptr<AppPresenceStore> presence =
        impressions ? UserDefaultsPresenceStore::create(m_appGroupSuiteName) : nullptr;
    std::unique_ptr<FeatureSignalStore> signals_ =
        presence ? MarkerFileFeatureSignalStore::forAppGroup(m_appGroupSuiteName) : nullptr;
    if (!impressions || !presence || !signals_) {
        logHusk(QStringLiteral("App Group '%1' is unavailable — news subsystem disabled").arg(m_appGroupSuiteName));
        return false;
    }
    m_impressionStore = std::move(impressions);
    m_presenceStore = std::move(presence);
    m_featureSignalStore = std::move(signals_);
    return true;
}

void NewsHuskFacade::finishInitialization(SmartAppDelegate &delegate)
{
    const QString step = QStringLiteral("NewsHuskFacade.finishInitialization");
    const double started = StartupInstrumentation::begin(step);
    m_smartAppDelegate = &delegate;
    AppWindowPresentation::setApplicationDelegate(&delegate);
    // Must be read before the date is written below, or no launch would count as the first. The
    // flag then stands for the whole run, and isInReviewSuppressWindow relies on it.
    m_isFirstLaunchEver = !defaults().object(key(firstLaunchDateKey)).isValid();
    if (m_isFirstLaunchEver)
        defaults().setValue(key(firstLaunchDateKey), Date::now().toQDateTime());

    // Only the presence of the variable counts, not its value: set but empty still selects the mas
    // channel.
    m_channel = qEnvironmentVariableIsSet("APP_SANDBOX_CONTAINER_ID") ? JsonNewsItem::Channel::mas
                                                                      : JsonNewsItem::Channel::direct;
    // The object must already be owned by a shared_ptr. The launch callbacks copy this strong
    // pointer, so the delegate's lists keep the facade alive, unlike the weak pointers used for
    // menus and fetches.
    std::shared_ptr<NewsHuskFacade> self = shared_from_this();
    if (!openStores()) {
        // Only the menu step is registered in this case. didFinishLaunching never runs from here,
        // so no feed is loaded, and m_appContext stays empty, which the methods below check for.
        m_isNewsSubsystemDisabled = true;
        delegate.willFinishLaunchingCallbackList().push_back(
            [self](SmartAppDelegate &d, const ApplicationNotification &n) { self->willFinishLaunching(d, n); });
        StartupInstrumentation::end(step, started);
        return;
    }

    const QString bundleID = QString::fromUtf8(build::appId);
    if (!bundleID.isEmpty())
        m_presenceStore->recordPresence(bundleID);
    detectPostUpdate();
    QSet<QString> used;
    QSet<QString> shared;
    // These sets are a snapshot taken at launch. makeEvaluator reads the store again for each
    // evaluation, so features used later in the run count there too.
    if (!bundleID.isEmpty()) {
        used = m_featureSignalStore->usedKeys(bundleID);
        shared = m_featureSignalStore->sharedKeys();
    }
    m_appContext = JsonAppContext::make(bundleID, m_shortVersion.value_or(applicationShortVersion()),
                                        runningSystemVersion(), m_channel, used, shared);

    delegate.willFinishLaunchingCallbackList().push_back(
        [self](SmartAppDelegate &d, const ApplicationNotification &n) { self->willFinishLaunching(d, n); });
    delegate.didFinishLaunchingCallbackList().push_back(
        [self](SmartAppDelegate &d, const ApplicationNotification &n) { self->didFinishLaunching(d, n); });
    StartupInstrumentation::end(step, started);
}

void NewsHuskFacade::detectPostUpdate()
{
    const QString current = m_shortVersion.value_or(applicationShortVersion());
    // Returning before the write keeps the last real version on record, so a run that cannot tell
    // its version does not make the next one look like an update.
    if (current.isEmpty())
        return;
    const std::optional<QString> stored = defaults().string(key(lastKnownVersionKey));
    // Any difference counts, not just a higher number: stored 2.1 and current 2.0 also gives true.
    // With nothing stored the result is false. The current version is written straight after, so
    // one change of version is reported in one launch only.
    m_isPostUpdate = stored && *stored != current;
    defaults().setValue(key(lastKnownVersionKey), current);
}

bool NewsHuskFacade::isSuppressionEffective() const
{
    // The stored choice comes first; a non-interactive session suppresses as well, without
    // changing what is stored.
    if (defaults().boolean(key(suppressionKey)).value_or(false))
        return true;
    return m_smartAppDelegate && m_smartAppDelegate->isNonInteractiveSession();
}

void NewsHuskFacade::toggleNewsSuppression()
{
    // Turns round the effective state, the same one the check mark shows, rather than the stored
    // value alone.
    defaults().setValue(key(suppressionKey), !isSuppressionEffective());
}

QString NewsHuskFacade::newsTitle()
{
    QString title = tr("News");
    // Worked out anew on each call, so the bullet follows the feed, the seen marks and the
    // connection as they are when a menu opens.
    if (hasUnseenNewsItems())
        title += QStringLiteral(" \u2022");
    return title;
}

void NewsHuskFacade::updateNewsMenuIndicator()
{
    // A droplet run shows no menu (the item sets its own title whenever a menu shows it), and working the
    // title out there would load the reachability backend for nobody.
    if (m_smartAppDelegate && m_smartAppDelegate->isNonInteractiveSession())
        return;
    if (m_newsMenuItem)
        m_newsMenuItem->setText(newsTitle());
}

void NewsHuskFacade::willFinishLaunching(SmartAppDelegate &delegate, const ApplicationNotification &)
{
    const QString step = QStringLiteral("NewsHuskFacade.willFinishLaunching");
    const double started = StartupInstrumentation::begin(step);
    MenuItemManager *manager = delegate.menuItemManager();
    // The delegate must have its menu item manager before this callback runs; there is no way to
    // go on without it.
    if (!manager)
        qFatal("the application delegate has no menu item manager when launching finishes");
    const MenuItemManager::GroupPointer helpGroup = manager->helpGroup();
    // Without a Help group there is nothing to attach to, so not even Other Products is added and
    // m_newsMenuItem stays null.
    if (!helpGroup) {
        StartupInstrumentation::end(step, started);
        return;
    }
    std::weak_ptr<NewsHuskFacade> weak = weak_from_this();
    QList<QAction *> items;
    auto *separator = new QAction;
    separator->setSeparator(true);
    items << separator;

    // With the subsystem disabled, News and its switch are left out. m_newsMenuItem then stays
    // null, which updateNewsMenuIndicator allows for.
    if (!m_isNewsSubsystemDisabled) {
        auto *news = new SmartMenuItem(tr("News"), [weak] {
            if (auto self = weak.lock())
                self->showNews();
        });
        news->setObjectName(QStringLiteral("news"));
        news->setTraditionalValidateFunc([weak](SmartMenuItem &item) {
            if (auto self = weak.lock())
                item.setText(self->newsTitle());
            return true;
        });
        m_newsMenuItem = news;
        // Linux menus have no items that replace another while a modifier is held, so the switch stands
        // as a check item of its own right below News.
        auto *suppress = new SmartMenuItem(tr("Suppress Automatic News Display"), [weak] {
            if (auto self = weak.lock())
                self->toggleNewsSuppression();
        });
        suppress->setObjectName(QStringLiteral("suppressAutomaticNews"));
        suppress->setCheckable(true);
        suppress->setTraditionalValidateFunc([weak](SmartMenuItem &item) {
            auto self = weak.lock();
            // The mark is read afresh each time the item is validated, so it also shows
            // suppression that comes from a non-interactive session and not from the user's
            // choice.
            item.setChecked(self && self->isSuppressionEffective());
            return true;
        });
        items << news << suppress;
    }
    auto *otherProducts = new SmartMenuItem(tr("Other Products"), [weak] {
        if (auto self = weak.lock())
            self->showOtherProducts();
    });
    otherProducts->setObjectName(QStringLiteral("otherProducts"));
    items << otherProducts;
    manager->addMenuItemGroupAfterExistingGroup(*helpGroup, std::make_shared<MenuItemGroup>(items),
                                                QStringLiteral("news"));
    StartupInstrumentation::end(step, started);
}

void NewsHuskFacade::showOtherProducts()
{
    // Stays empty when there is no context or the bundle ID belongs to no known product; otherwise
    // it carries the running program's own product name.
    std::optional<QString> excluded;
    if (m_appContext)
        if (const auto product = company_products::product(m_appContext->bundleID))
            excluded = company_products::productName(*product);
    OtherProductsWindow::show(excluded, m_channel);
}

std::shared_ptr<CentralDatabaseManager> NewsHuskFacade::makeDatabaseManager() const
{
    // A factory, when one is set, replaces the standard manager. The user agent is assigned to
    // either kind, so one the factory had put there is overwritten, with none when there is no
    // context.
    std::shared_ptr<CentralDatabaseManager> manager =
        m_managerFactory ? m_managerFactory() : std::make_shared<CentralDatabaseManager>();
    manager->userAgent = m_appContext ? std::optional<QString>(m_appContext->userAgent()) : std::nullopt;
    return manager;
}

// Each failure is logged and leaves m_newsFeed as it was. With no feed, the later steps find no
// items and simply show nothing, so launch goes on.
void NewsHuskFacade::loadBundledNewsFeed()
{
    const QString path = resourcePath(QStringLiteral("news/news-database-mas.json"));
    if (path.isEmpty()) {
        logHusk(QStringLiteral("no bundled news-database-mas.json found"));
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        logHusk(QStringLiteral("failed to decode news database: %1").arg(file.errorString()));
        return;
    }
    FeedDecodingError error;
    std::optional<JsonNewsFeed> feed = JsonNewsFeed::decode(file.readAll(), &error);
    if (!feed) {
        logHusk(QStringLiteral("failed to decode news database: %1").arg(error.description()));
        return;
    }
    m_newsFeed = std::move(feed);
}

void NewsHuskFacade::didFinishLaunching(SmartAppDelegate &, const ApplicationNotification &)
{
    const QString step = QStringLiteral("NewsHuskFacade.didFinishLaunching");
    const double started = StartupInstrumentation::begin(step);
    // Set before the pending action is handled, since that can already open a news window.
    NewsItemWindow::defaultUserAgent =
        m_appContext ? std::optional<QString>(m_appContext->newsPageUserAgent(NewsPagePresentationSource::manual))
                     : std::nullopt;
    // Stays null on the mas channel, which works from the bundled feed. The steps below take null
    // to mean that there is nothing to fetch.
    std::shared_ptr<CentralDatabaseManager> manager;
    if (m_channel == JsonNewsItem::Channel::direct) {
        manager = makeDatabaseManager();
        const QString load = QStringLiteral("NewsHuskFacade.loadDirectDatabase");
        const double loadStarted = StartupInstrumentation::begin(load);
        // The feed is loaded within this call, so the pending action and the menu title have
        // something to work from before any remote answer arrives.
        m_newsFeed = manager->loadDatabase();
        StartupInstrumentation::end(load, loadStarted);
        // The scan belongs to the file store alone, not to the common store interface, hence the
        // cast. It is started asynchronously and launch does not wait for it.
        if (auto *presence = dynamic_cast<FilePresenceStore *>(m_presenceStore.get())) {
            StartupInstrumentation::logEvent(QStringLiteral("NewsHuskFacade dispatching direct presence scan"));
            presence->performDirectPresenceScanAsync();
        }
    } else {
        const QString load = QStringLiteral("NewsHuskFacade.loadBundledDatabase");
        const double loadStarted = StartupInstrumentation::begin(load);
        loadBundledNewsFeed();
        StartupInstrumentation::end(load, loadStarted);
    }

    const QString pending = QStringLiteral("NewsHuskFacade.handlePendingNextLaunchAction");
    const double pendingStarted = StartupInstrumentation::begin(pending);
    std::weak_ptr<NewsHuskFacade> weak = weak_from_this();
    // Automatic news waits for this completion because a pending action may ask for it to be
    // skipped. The completion can come after this method has returned, when the action needs a
    // refresh first, so the pending step's timing is closed in here and not below.
    handlePendingNextLaunchAction(manager, [weak, manager, pending, pendingStarted](bool shouldSkipAutomaticNews) {
        StartupInstrumentation::end(pending, pendingStarted);
        auto self = weak.lock();
        if (!self)
            return;
        self->updateNewsMenuIndicator();
        // The menu is brought up to date before this check, so the bullet appears even when
        // automatic display is switched off. Everything after it, the remote fetch included, is
        // skipped.
        if (defaults().boolean(key(suppressionKey)).value_or(false) || shouldSkipAutomaticNews)
            return;
        if (self->m_smartAppDelegate && self->m_smartAppDelegate->isNonInteractiveSession())
            return;
        // No feed is taken from this call here: the delayed trigger below chooses from whatever
        // m_newsFeed holds when it fires.
        if (manager)
            manager->fetchRemoteIfNeeded();
        self->triggerAutomaticNews(self->m_isPostUpdate ? JsonNewsItem::Trigger::postUpdate : JsonNewsItem::Trigger::launch,
                                   1.0);
    });
    StartupInstrumentation::end(step, started);
}

void NewsHuskFacade::handlePendingNextLaunchAction(const std::shared_ptr<CentralDatabaseManager> &manager,
                                                   std::function<void(bool)> completion)
{
    std::weak_ptr<NewsHuskFacade> weak = weak_from_this();
    const JsonNewsItem::Channel channel = m_channel;
    // The controller decides what to do; the functions passed to it supply, in turn, the items
    // eligible for manual display, one item by its ID, the window and a refreshed feed. The lookup
    // by ID searches the feed directly and does not go through makeEvaluator or the category
    // filter.
    auto controller = std::make_shared<NextLaunchNewsActionController>(
        channel, NextLaunchNewsActionStore(defaults()),
        [weak] {
            auto self = weak.lock();
            return self ? self->manualNewsItems(false) : std::vector<JsonNewsItem>{};
        },
        [weak, channel](const QString &id) -> std::optional<JsonNewsItem> {
            auto self = weak.lock();
            if (!self || !self->m_newsFeed)
                return std::nullopt;
            return activeItem(*self->m_newsFeed, id, channel);
        },
        [weak](const JsonNewsItem &item, NextLaunchNewsActionKind kind) {
            if (auto self = weak.lock())
                self->presentSingleItem(item,
                                        kind == NextLaunchNewsActionKind::showFirstEligible
                                            ? NewsPagePresentationSource::nextLaunchShowFirstEligible
                                            : NewsPagePresentationSource::nextLaunchShowItem,
                                        false);
        },
        [weak, manager](std::function<void(bool)> done) {
            // Answering false at once ends the refresh on a channel without a manager; otherwise
            // the controller would wait for an answer that never comes.
            if (!manager) {
                done(false);
                return;
            }
            manager->fetchRemote([weak, done](std::optional<JsonNewsFeed> feed) {
                if (!feed) {
                    done(false);
                    return;
                }
                // The new feed must be in place before done(true), because the controller's
                // lookups read m_newsFeed. A failed fetch returns earlier and keeps the old feed.
                if (auto self = weak.lock())
                    self->m_newsFeed = std::move(feed);
                done(true);
            });
        });
    // The controller lives until its completion has run (a refresh ends later).
    controller->handlePendingAction(isSuppressionEffective(),
                                    [controller, completion](NextLaunchNewsActionHandlingResult result) mutable {
                                        completion(result.shouldSkipAutomaticNews);
                                        // The handler itself holds the controller. Letting go here
                                        // breaks the cycle that exists if the controller stores
                                        // the handler, and it comes last so that the completion
                                        // has already run.
                                        controller.reset();
                                    });
}

std::optional<NewsItemEvaluator> NewsHuskFacade::makeEvaluator()
{
    // Nothing can be judged without the context and all three stores; callers treat the missing
    // evaluator as no eligible items.
    if (!m_appContext || !m_impressionStore || !m_presenceStore || !m_featureSignalStore)
        return std::nullopt;
    // Works on a copy, so the fresh signals affect this evaluation only and m_appContext keeps its
    // launch-time sets, which hasUsedFeature looks at first.
    JsonAppContext context = *m_appContext;
    context.featureSignals = m_featureSignalStore->usedKeys(context.bundleID);
    context.sharedFeatureSignals = m_featureSignalStore->sharedKeys();
    NewsItemEvaluator evaluator(context, *m_impressionStore, *m_presenceStore);
    // Left unset when no date is stored, rather than filled with the current time.
    if (const std::optional<QDateTime> first = defaults().date(key(firstLaunchDateKey)))
        evaluator.firstLaunchDate = Date::fromQDateTime(*first);
    return evaluator;
}

bool NewsHuskFacade::hasUnseenNewsItems()
{
    if (m_isNewsSubsystemDisabled || !m_newsFeed)
        return false;
    std::optional<NewsItemEvaluator> evaluator = makeEvaluator();
    if (!evaluator)
        return false;
    // Uses the same manual context and category filter as manualNewsItems, so the bullet stands
    // for items that the News command would list. What clears it is the seen mark; an impression
    // alone does not.
    for (const JsonNewsItem &item : evaluator->eligibleItems(*m_newsFeed, NewsItemEvaluator::PresentationContext::manual(),
                                                             isInternetAvailable(), false))
        if (isShownManually(item) && !m_impressionStore->isItemSeen(item.id))
            return true;
    return false;
}

// Passing true drops the evaluator's not-installed check and so gives a wider list; showNews falls
// back on it when the normal list is empty.
std::vector<JsonNewsItem> NewsHuskFacade::manualNewsItems(bool skipNotInstalledCheck)
{
    if (!m_newsFeed)
        return {};
    std::optional<NewsItemEvaluator> evaluator = makeEvaluator();
    if (!evaluator)
        return {};
    std::vector<JsonNewsItem> items;
    for (JsonNewsItem &item : evaluator->eligibleItems(*m_newsFeed, NewsItemEvaluator::PresentationContext::manual(),
                                                       isInternetAvailable(), skipNotInstalledCheck))
        if (isShownManually(item))
            items.push_back(std::move(item));
    return items;
}

std::optional<Date> NewsHuskFacade::appBuildDate() const
{
    // The flag is kept apart from the value so that an override can also mean that no build date
    // is known.
    if (m_hasBuildDateOverride)
        return m_appBuildDateOverride;
    // The executable's modification time stands in for the build date, so replacing or touching
    // the file moves the date.
    const QFileInfo executable(QCoreApplication::applicationFilePath());
    const QDateTime modified = executable.exists() ? executable.lastModified() : QDateTime();
    if (!modified.isValid())
        return std::nullopt;
    return Date::fromQDateTime(modified);
}

bool NewsHuskFacade::isInReviewSuppressWindow() const
{
    // Only the run that first stored a launch date can fall in the window; from the second launch
    // on, the age of the build no longer matters.
    if (!m_isFirstLaunchEver)
        return false;
    const std::optional<Date> built = appBuildDate();
    // An unknown build date counts as inside the window, so automatic news stays away when in
    // doubt. So does a build date ahead of the clock, since its negative interval is below any
    // positive window.
    return !built || Date::now().timeIntervalSince(*built) < reviewSuppressWindow;
}

void NewsHuskFacade::finishedProcessing()
{
    if (!m_isNewsSubsystemDisabled)
        triggerAutomaticNews(JsonNewsItem::Trigger::finishedProcessing, 0);
}

void NewsHuskFacade::triggerAutomaticNews(JsonNewsItem::Trigger trigger, double delay)
{
    // Suppression and the session are judged when the trigger arrives. Support for the trigger is
    // asked here too, and once more in evaluateAndPresentAutomaticNews, which may run after a
    // delay.
    if (defaults().boolean(key(suppressionKey)).value_or(false))
        return;
    if (m_smartAppDelegate && m_smartAppDelegate->isNonInteractiveSession())
        return;
    if (!m_smartAppDelegate || !m_smartAppDelegate->supportsNewsTrigger(newsTrigger(trigger)))
        return;
    std::weak_ptr<NewsHuskFacade> weak = weak_from_this();
    auto fire = [weak, trigger] {
        if (auto self = weak.lock())
            self->evaluateAndPresentAutomaticNews(trigger);
    };
    // A positive delay goes to the scheduler. With no delay, a call on the application's thread
    // evaluates before it returns, while a call from another thread is queued to that thread,
    // where the windows belong.
    if (delay > 0) {
        StartupInstrumentation::logEvent(QStringLiteral("NewsHuskFacade scheduled automatic ")
                                         + JsonNewsItem::rawValue(trigger) + QStringLiteral(" display"));
        m_scheduler(delay, fire);
    } else if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
        fire();
    } else {
        QMetaObject::invokeMethod(QCoreApplication::instance(), fire, Qt::QueuedConnection);
    }
}

void NewsHuskFacade::evaluateAndPresentAutomaticNews(JsonNewsItem::Trigger trigger)
{
    StartupInstrumentation::logEvent(QStringLiteral("NewsHuskFacade.evaluateAndPresentAutomaticNews fired for ")
                                     + JsonNewsItem::rawValue(trigger));
    if (!m_smartAppDelegate || !m_smartAppDelegate->supportsNewsTrigger(newsTrigger(trigger)))
        return;
    // A first run of a fresh build ends here before anything is recorded, so the item keeps its
    // full count of impressions for later.
    if (isInReviewSuppressWindow() || !m_newsFeed)
        return;
    std::optional<NewsItemEvaluator> evaluator = makeEvaluator();
    if (!evaluator)
        return;
    const std::vector<JsonNewsItem> items = evaluator->eligibleItems(
        *m_newsFeed, NewsItemEvaluator::PresentationContext::automatic(trigger), isInternetAvailable(), false);
    if (items.empty())
        return;
    // One item at most is shown per trigger: the first in the evaluator's order. The others get no
    // impression and remain candidates for a later trigger.
    const JsonNewsItem &item = items.front();
    // The impression is stored before the window opens. If it cannot be stored the item is not
    // shown, since an uncounted display could come up again and again. It is not taken back when
    // the page later fails to load.
    if (!m_impressionStore->recordImpression(item.id)) {
        logHusk(QStringLiteral("impression for %1 could not be persisted, not showing it automatically").arg(item.id));
        return;
    }
    presentSingleItem(item, newsPagePresentationSource(trigger), true);
}

std::optional<QString> NewsHuskFacade::pageUserAgent(NewsPagePresentationSource source) const
{
    return m_appContext ? std::optional<QString>(m_appContext->newsPageUserAgent(source)) : std::nullopt;
}

void NewsHuskFacade::replaceCurrentWindow(NewsItemWindow *window)
{
    // Passing null just closes the current window. Passing the window already held leaves it open,
    // so it is not destroyed and then kept.
    if (m_currentNewsWindow && m_currentNewsWindow != window) {
        m_currentNewsWindow->close();
        m_currentNewsWindow->deleteLater();
    }
    m_currentNewsWindow = window;
}

void NewsHuskFacade::presentSingleItem(const JsonNewsItem &item, NewsPagePresentationSource source,
                                       bool presentAfterSuccessfulLoad)
{
    replaceCurrentWindow(nullptr);
    std::weak_ptr<NewsHuskFacade> weak = weak_from_this();
    // Viewing marks the item as seen but records no impression here: the automatic path has
    // already done so. An item shown by a next-launch action gets none from this method.
    NewsItemWindow *window = NewsItemWindow::show(item, m_channel, pageUserAgent(source), presentAfterSuccessfulLoad,
                                                  [weak](const JsonNewsItem &viewed) {
                                                      if (auto self = weak.lock()) {
                                                          self->m_impressionStore->markItemAsSeen(viewed.id);
                                                          self->updateNewsMenuIndicator();
                                                      }
                                                  });
    // Only a window that waits for its page gets this check. Recording the presentation doubles as
    // the permission: when the store returns false, or the facade is gone by then, the answer is
    // no.
    if (presentAfterSuccessfulLoad)
        window->shouldPresent = [weak](const JsonNewsItem &) {
            auto self = weak.lock();
            return self && self->m_impressionStore->recordAutomaticPresentation(Date::now());
        };
    QPointer<NewsItemWindow> guard(window);
    window->onPresentationFailure = [weak, guard](const JsonNewsItem &failed, const QString &reason) {
        logHusk(QStringLiteral("automatic news item %1 was not shown: %2").arg(failed.id, reason));
        auto self = weak.lock();
        // The failure may arrive after another window has taken this one's place. Comparing with
        // the guard leaves the newer window alone, and deferred deletion lets this handler, called
        // for the window, return first.
        if (self && self->m_currentNewsWindow == guard) {
            self->m_currentNewsWindow.clear();
            if (guard)
                guard->deleteLater();
        }
    };
    m_currentNewsWindow = window;
}

void NewsHuskFacade::presentItems(const std::vector<JsonNewsItem> &items, NewsPagePresentationSource source)
{
    replaceCurrentWindow(nullptr);
    std::weak_ptr<NewsHuskFacade> weak = weak_from_this();
    m_currentNewsWindow = NewsItemWindow::show(items, 0, m_channel, pageUserAgent(source), false,
                                               [weak](const JsonNewsItem &viewed) {
                                                   if (auto self = weak.lock()) {
                                                       // Runs for the item being viewed, so an item the
                                                       // user never pages to gets neither an impression nor
                                                       // a seen mark and keeps the bullet in the menu. Here
                                                       // the impression is recorded on viewing, not before
                                                       // the window opens as on the automatic path.
                                                       self->m_impressionStore->recordImpression(viewed.id);
                                                       self->m_impressionStore->markItemAsSeen(viewed.id);
                                                       self->updateNewsMenuIndicator();
                                                   }
                                               });
}

void NewsHuskFacade::showNews()
{
    std::weak_ptr<NewsHuskFacade> weak = weak_from_this();
    auto present = [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        std::vector<JsonNewsItem> items = self->manualNewsItems(false);
        // The user asked for news, so an empty result is tried again without the not-installed
        // check before giving up with an alert.
        if (items.empty())
            items = self->manualNewsItems(true);
        if (items.empty())
            self->showNoNewsAlert();
        else
            self->presentItems(items, NewsPagePresentationSource::manual);
    };
    // Other channels have no remote feed, so the bundled one is shown at once.
    if (m_channel != JsonNewsItem::Channel::direct) {
        present();
        return;
    }
    makeDatabaseManager()->fetchRemote([weak, present](std::optional<JsonNewsFeed> feed) {
        auto self = weak.lock();
        if (!self)
            return;
        // A failed fetch keeps the feed already loaded, and the window or alert follows in either
        // case, so the command always gets a visible response while the facade exists.
        if (feed)
            self->m_newsFeed = std::move(feed);
        present();
    });
}

void NewsHuskFacade::showNoNewsAlert()
{
    AlertPresenter::Alert alert;
    alert.style = AlertPresenter::Style::informational;
    // An unknown connection state counts as online, so the connection text appears only when the
    // backend has reported being offline.
    if (isInternetAvailable()) {
        alert.title = tr("No News");
        alert.text = tr("There are no news items to display at this time.");
    } else {
        alert.title = tr("No Internet Connection");
        alert.text = tr("News items require an internet connection. Please check your connection and try again.");
    }
    alert.buttons = {tr("OK")};
    AlertPresenter::present(alert, nullptr);
}

void NewsHuskFacade::noteFeatureUsage(const QString &featureKey)
{
    // Usage noted before finishInitialization has opened the stores is dropped, not kept for
    // later.
    if (m_isNewsSubsystemDisabled || featureKey.isEmpty() || !m_featureSignalStore)
        return;
    const QString bundleID = m_appContext ? m_appContext->bundleID : QString::fromUtf8(build::appId);
    if (bundleID.isEmpty())
        return;
    // Recorded twice, under this program and in the shared set, because hasUsedFeature and
    // hasUsedSharedFeature read them separately. The launch-time sets in m_appContext are left as
    // they are.
    m_featureSignalStore->noteUsage(bundleID, featureKey);
    m_featureSignalStore->noteSharedUsage(featureKey);
}

bool NewsHuskFacade::hasUsedFeature(const QString &featureKey)
{
    if (m_isNewsSubsystemDisabled || featureKey.isEmpty() || !m_featureSignalStore)
        return false;
    const QString bundleID = m_appContext ? m_appContext->bundleID : QString::fromUtf8(build::appId);
    if (bundleID.isEmpty())
        return false;
    // The launch-time set answers first and spares a look at the store. A miss there proves
    // nothing, since the feature may have been used since launch, so the store has the last word.
    if (m_appContext && m_appContext->featureSignals.contains(featureKey))
        return true;
    return m_featureSignalStore->hasUsed(bundleID, featureKey);
}

bool NewsHuskFacade::hasUsedSharedFeature(const QString &featureKey)
{
    // No bundle ID is needed here, as shared keys are not kept per program.
    if (m_isNewsSubsystemDisabled || featureKey.isEmpty() || !m_featureSignalStore)
        return false;
    if (m_appContext && m_appContext->sharedFeatureSignals.contains(featureKey))
        return true;
    return m_featureSignalStore->hasUsedShared(featureKey);
}

} // namespace varnelle
