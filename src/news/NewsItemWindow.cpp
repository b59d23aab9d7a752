/*
 * Shows news items as pages in a window, one at a time, with back and forward buttons when there
 * are several. A page comes from the program's resources or from an https download, depending on
 * the channel, and both routes end in the same success and failure handlers. A window can be shown
 * at once or kept hidden until its first page has loaded; the hidden kind has a time limit and
 * closes itself on failure. A load generation number makes results of abandoned loads count for
 * nothing.
 */
#include "news/NewsItemWindow.h"

#include "news/NewsDownload.h"
#include "news/NewsPageView.h"
#include "news/NewsSettings.h"
#include "platform/AppText.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "shell/app/SmartAppDelegate.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace varnelle {

namespace {

// A guarded pointer: it turns null when the delegate is destroyed, and current() then falls back
// to the default presentation.
QPointer<SmartAppDelegate> &applicationDelegate()
{
    static QPointer<SmartAppDelegate> delegate;
    return delegate;
}

// Made on first use and shared by all windows, so replacing it affects the timeouts scheduled
// afterwards.
NewsScheduler &scheduler()
{
    static NewsScheduler s = mainQueueNewsScheduler();
    return s;
}

void centre(QWidget *window)
{
    // Uses the area free of the menu bar and Dock. Without a screen the window stays where it is.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

} // namespace

AppWindowPresentation AppWindowPresentation::current()
{
    SmartAppDelegate *delegate = applicationDelegate().data();
    if (!delegate || !delegate->appDescription())
        return {};
    const AppDescription &description = *delegate->appDescription();
    AppWindowPresentation presentation;
    presentation.hasStandardMenus = description.hasStandardMenus;
    // The program's name is set only where the standard menus are missing; title() then adds it to
    // the window title.
    if (!description.hasStandardMenus)
        presentation.appName = description.productName;
    return presentation;
}

void AppWindowPresentation::setApplicationDelegate(SmartAppDelegate *delegate)
{
    applicationDelegate() = delegate;
}

// With the name "Editor", the base "News" becomes "News - Editor". A missing or empty name leaves
// the base as it is.
QString AppWindowPresentation::title(const QString &base) const
{
    if (appName && !appName->isEmpty())
        return base + QStringLiteral(" - ") + *appName;
    return base;
}

void AppWindowPresentation::closeOnEscape(QWidget *window)
{
    // The shortcut belongs to the window and is destroyed with it.
    QObject::connect(new QShortcut(QKeySequence::Cancel, window), &QShortcut::activated, window, &QWidget::close);
}

void NewsItemWindow::setScheduler(NewsScheduler s)
{
    // An empty scheduler restores the main queue one, so scheduleLoadTimeout has something to
    // call.
    scheduler() = s ? std::move(s) : mainQueueNewsScheduler();
}

NewsItemWindow *NewsItemWindow::show(const JsonNewsItem &item, JsonNewsItem::Channel channel,
                                     const std::optional<QString> &userAgent, bool presentAfterSuccessfulLoad,
                                     ItemCallback onItemViewed)
{
    return show(std::vector<JsonNewsItem>{item}, 0, channel, userAgent, presentAfterSuccessfulLoad,
                std::move(onItemViewed));
}

NewsItemWindow *NewsItemWindow::show(const std::vector<JsonNewsItem> &items, int startingAt,
                                     JsonNewsItem::Channel channel, const std::optional<QString> &userAgent,
                                     bool presentAfterSuccessfulLoad, ItemCallback onItemViewed)
{
    // A wrong index is a programming error and ends the program, because the window reads the item
    // at this index without further checks.
    if (items.empty() || startingAt < 0 || startingAt >= int(items.size()))
        qFatal("NewsItemWindow: the start index %d lies outside the %d items", startingAt, int(items.size()));
    auto *window = new NewsItemWindow(items, startingAt, channel, userAgent, presentAfterSuccessfulLoad);
    // Must be set before loadCurrentItem, which reports the first item as viewed right away when
    // the window is visible.
    window->m_onItemViewed = std::move(onItemViewed);
    centre(window);
    if (presentAfterSuccessfulLoad) {
        // Also set before the load starts: it keeps loadCurrentItem from reporting a view of a
        // page nobody can see yet.
        window->m_isAwaitingFirstLoad = true;
        window->scheduleLoadTimeout();
    } else {
        window->bringToFront();
    }
    window->loadCurrentItem();
    return window;
}

NewsItemWindow::NewsItemWindow(std::vector<JsonNewsItem> items, int startingAt, JsonNewsItem::Channel channel,
                               std::optional<QString> userAgent, bool presentsAfterSuccessfulLoad)
    : QWidget(nullptr, Qt::Window), m_items(std::move(items)), m_currentIndex(startingAt), m_channel(channel),
      m_presentation(AppWindowPresentation::current()), m_userAgent(std::move(userAgent)),
      m_presentsAfterSuccessfulLoad(presentsAfterSuccessfulLoad)
{
    // The starting item alone sets the size and the minimum size; moving to another item changes
    // only the title and the page.
    const JsonNewsItem &start = m_items[size_t(m_currentIndex)];
    const QSize size(int(start.display.minWidth.value_or(560)), int(start.display.minHeight.value_or(480)));
    setWindowTitle(m_presentation.title(start.title));
    // Set before the window is first shown, since changing window flags hides a visible window in
    // Qt.
    if (m_presentation.shouldFloat())
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
    AppWindowPresentation::closeOnEscape(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // With a single item there is no toolbar and both actions stay unset, which
    // updateNavigationState allows for.
    if (m_items.size() >= 2) {
        m_toolbar = new QToolBar(this);
        m_toolbar->setObjectName(QStringLiteral("newsNavigation"));
        m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        m_backItem = m_toolbar->addAction(style()->standardIcon(QStyle::SP_ArrowLeft), tr("Previous"), this,
                                          &NewsItemWindow::navigateBack);
        m_backItem->setObjectName(QStringLiteral("newsBack"));
        m_backItem->setToolTip(tr("Previous item"));
        m_forwardItem = m_toolbar->addAction(style()->standardIcon(QStyle::SP_ArrowRight), tr("Next"), this,
                                             &NewsItemWindow::navigateForward);
        m_forwardItem->setObjectName(QStringLiteral("newsForward"));
        m_forwardItem->setToolTip(tr("Next item"));
        layout->addWidget(m_toolbar);
    }
    // Creates m_webView, so it has to come before the layout takes it.
    setupWebView();
    layout->addWidget(m_webView, 1);
    resize(size);
    setMinimumSize(size);
}

NewsItemWindow::~NewsItemWindow()
{
    // Neither the timer nor a download should outlive the window. Their callbacks also hold
    // guarded pointers and return when it is gone.
    cancelLoadTimeout();
    stopLoading();
}

std::optional<QString> NewsItemWindow::userAgent() const
{
    return m_userAgent ? m_userAgent : defaultUserAgent;
}

void NewsItemWindow::setupWebView()
{
    // The id is looked up at each call rather than copied, so after navigation the page view gets
    // the id of the item now current.
    m_webView = new NewsPageView(
        [this] { return m_items[size_t(m_currentIndex)].id; }, QStringLiteral("NewsItemWindow"), this);
}

void NewsItemWindow::bringToFront()
{
    // Qualified because the static show functions of this class hide the inherited one.
    QWidget::show();
    raise();
    activateWindow();
}

void NewsItemWindow::stopLoading()
{
    if (m_download)
        m_download->cancel();
    m_download.clear();
}

// Starts the page at m_currentIndex and replaces a load still running. Results arrive later
// through pageArrived or handleLoadFailure.
void NewsItemWindow::loadCurrentItem()
{
    const JsonNewsItem item = m_items[size_t(m_currentIndex)];
    setWindowTitle(m_presentation.title(item.title));
    // A visible window reports a view at each load, also when the user returns to an item. A
    // waiting one reports it in presentAfterSuccessfulLoad.
    if (!m_isAwaitingFirstLoad && m_onItemViewed)
        m_onItemViewed(item);

    stopLoading();
    // Example: load 1 is still pending when the user presses Next, which makes the generation 2.
    // The late result of load 1 carries 1, no longer matches and is dropped.
    const quint64 generation = ++m_loadGeneration;
    QPointer<NewsItemWindow> self(this);
    if (m_channel == JsonNewsItem::Channel::mas) {
        // A page among the program's own resources, by its plain file name.
        const QString name = item.url;
        // Only a plain name is accepted: "page.html" is looked up in the news folder, while
        // "a/page.html" and "../page.html" give an empty path and fail.
        const QString path = name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.'))
                                 ? QString()
                                 : resourcePath(QStringLiteral("news/NewsMAS/") + name);
        if (path.isEmpty()) {
            failLater(QStringLiteral("cannot resolve URL"));
            return;
        }
        // Loads end on a later turn of the event loop, as network loads do, so the owner's callbacks
        // are in place first.
        QMetaObject::invokeMethod(
            this,
            [self, path, generation] {
                if (!self || generation != self->m_loadGeneration)
                    return;
                QFile file(path);
                if (file.size() > maximumPageBytes || !file.open(QIODevice::ReadOnly)) {
                    self->handleLoadFailure(file.errorString());
                    return;
                }
                self->pageArrived(QString::fromUtf8(file.readAll()), QUrl::fromLocalFile(path));
            },
            Qt::QueuedConnection);
        updateNavigationState();
        return;
    }

    // Strict parsing rejects a malformed address instead of repairing it. A relative address has
    // no scheme and fails as well.
    const QUrl url(item.url, QUrl::StrictMode);
    if (item.url.isEmpty() || !url.isValid() || url.scheme().isEmpty()) {
        failLater(QStringLiteral("cannot resolve URL"));
        return;
    }
    const QString domain = QString::fromUtf8(news_settings::newsPageDomain);
    if (!news_addresses::isAllowedPageAddress(url, domain)) {
        failLater(QStringLiteral("refused a page address that is not https on %1").arg(domain));
        return;
    }
    // The address test is handed over too, so that the download can apply the same rule to further
    // targets.
    m_download = NewsDownload::start(
        url, userAgent(), requestTimeout, maximumPageBytes,
        [domain](const QUrl &target) { return news_addresses::isAllowedPageAddress(target, domain); },
        [self, url, generation](const NewsDownloadResult &result) {
            if (!self || generation != self->m_loadGeneration)
                return;
            // Cleared first because the download has ended; a stopLoading call in the failure path
            // then finds nothing to cancel.
            self->m_download.clear();
            if (result.outcome != NewsDownloadResult::Outcome::finished) {
                self->handleLoadFailure(result.errorText);
                return;
            }
            // A status such as 404 fails only a window still waiting to appear. A visible window
            // shows the body the server sent with it.
            if (self->m_isAwaitingFirstLoad && result.httpStatus > 399) {
                self->handleLoadFailure(QStringLiteral("http status %1").arg(result.httpStatus));
                return;
            }
            self->pageArrived(QString::fromUtf8(result.body), url);
        });
    updateNavigationState();
}

void NewsItemWindow::failLater(const QString &reason)
{
    // Reported on a later turn of the event loop, like every other load's end, so that the owner's
    // failure callback, set right after show(), hears it.
    QPointer<NewsItemWindow> self(this);
    // Not incremented, since loadCurrentItem has just done so. If the user moves on before the
    // report runs, it is dropped.
    const quint64 generation = m_loadGeneration;
    QMetaObject::invokeMethod(
        this,
        [self, generation, reason] {
            if (self && generation == self->m_loadGeneration)
                self->handleLoadFailure(reason);
        },
        Qt::QueuedConnection);
    updateNavigationState();
}

void NewsItemWindow::pageArrived(const QString &html, const QUrl &base)
{
    // A returned text means that the page view refused the page, which counts as a failed load.
    if (const std::optional<QString> refusal = m_webView->showPage(html, base)) {
        handleLoadFailure(*refusal);
        return;
    }
    // Sent before the decision to present, so it tells of the load alone: it is true even if
    // shouldPresent then declines.
    emit pageLoadEnded(true);
    presentAfterSuccessfulLoad();
}

void NewsItemWindow::scheduleLoadTimeout()
{
    cancelLoadTimeout();
    QPointer<NewsItemWindow> self(this);
    m_loadTimeoutWorkItem = scheduler()(loadTimeout, [self] {
        if (!self || !self->m_isAwaitingFirstLoad)
            return;
        // The timer has fired, so its handle is dropped before the failure path reaches
        // cancelLoadTimeout, which would otherwise cancel it.
        self->m_loadTimeoutWorkItem = nullptr;
        self->stopLoading();
        self->handleLoadFailure(QStringLiteral("timed out after %1 seconds").arg(qint64(loadTimeout)));
    });
}

void NewsItemWindow::cancelLoadTimeout()
{
    if (m_loadTimeoutWorkItem) {
        // Taken out and cleared before the call, so a nested call finds nothing left and cancels
        // nothing twice. The explicit null is needed because a moved-from function object may
        // still hold a value.
        NewsCancel cancel = std::move(m_loadTimeoutWorkItem);
        m_loadTimeoutWorkItem = nullptr;
        cancel();
    }
}

// Ends the waiting of a hidden window; for a visible one it does nothing.
void NewsItemWindow::presentAfterSuccessfulLoad()
{
    if (!m_isAwaitingFirstLoad)
        return;
    const JsonNewsItem item = m_items[size_t(m_currentIndex)];
    // Asked only once the page is ready and before anything is visible, so a refusal closes the
    // window unseen and no view is reported. Without this callback the window is presented.
    if (shouldPresent && !shouldPresent(item)) {
        discardPendingPresentation(item, QStringLiteral("presentation declined, the automatic display could not be recorded"));
        return;
    }
    // From here on the window behaves like one shown at once: later loads report their own views,
    // and a failed one no longer closes it.
    m_isAwaitingFirstLoad = false;
    cancelLoadTimeout();
    bringToFront();
    if (m_onItemViewed)
        m_onItemViewed(item);
}

void NewsItemWindow::handleLoadFailure(const QString &reason)
{
    const JsonNewsItem item = m_items[size_t(m_currentIndex)];
    systemLog(QStringLiteral("NewsItemWindow: could not load %1: %2").arg(item.url, reason));
    emit pageLoadEnded(false);
    // A visible window stays open after a failure; only the log and the signal tell of it.
    if (m_presentsAfterSuccessfulLoad && m_isAwaitingFirstLoad)
        discardPendingPresentation(item, reason);
}

void NewsItemWindow::discardPendingPresentation(const JsonNewsItem &item, const QString &reason)
{
    // Cleared first, so nothing called from here on treats the window as still waiting. The owner
    // is told last, when the timer and the download are stopped and the window is closed.
    m_isAwaitingFirstLoad = false;
    cancelLoadTimeout();
    stopLoading();
    close();
    if (onPresentationFailure)
        onPresentationFailure(item, reason);
}

void NewsItemWindow::updateNavigationState()
{
    // With three items, back is off at index 0 and forward is off at index 2.
    if (m_backItem)
        m_backItem->setEnabled(m_currentIndex > 0);
    if (m_forwardItem)
        m_forwardItem->setEnabled(m_currentIndex < int(m_items.size()) - 1);
}

void NewsItemWindow::navigateBack()
{
    // Checked here as well as by the disabled button, because loadCurrentItem uses the index
    // without testing it.
    if (m_currentIndex <= 0)
        return;
    --m_currentIndex;
    loadCurrentItem();
}

void NewsItemWindow::navigateForward()
{
    if (m_currentIndex >= int(m_items.size()) - 1)
        return;
    ++m_currentIndex;
    loadCurrentItem();
}

} // namespace varnelle
