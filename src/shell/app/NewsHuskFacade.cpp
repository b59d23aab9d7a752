/*
 * Hooks a news service into launch and builds its group of menu items beside the Help group.
 * finishInitialization() asks setUpNewsStores() once whether the service is available, and that
 * answer decides both which launch callbacks are queued and which items appear. The menu items
 * call the virtual hooks, so a derived class supplies the behaviour without rebuilding the menu.
 * Both steps are timed through StartupInstrumentation.
 */
#include "shell/app/NewsHuskFacade.h"

#include "shell/app/SmartAppDelegate.h"
#include "shell/app/StartupInstrumentation.h"
#include "shell/controls/SmartMenuItem.h"
#include "shell/menus/MenuItemGroup.h"
#include "shell/menus/MenuItemManager.h"

#include <QCoreApplication>

namespace varnelle {

NewsHuskFacade::NewsHuskFacade() = default;
NewsHuskFacade::~NewsHuskFacade() = default;

SmartMenuItem *NewsHuskFacade::newsMenuItem() const
{
    return m_newsMenuItem.data();
}

void NewsHuskFacade::finishInitialization(SmartAppDelegate &delegate)
{
    const QString step = QStringLiteral("NewsHuskFacade.finishInitialization");
    const double started = StartupInstrumentation::begin(step);
    // Set before the stores are made, so that an override of setUpNewsStores() can already use
    // delegate().
    m_delegate = &delegate;
    // Called here and not in the constructor, where a virtual call would not reach the derived
    // class.
    m_newsSubsystemDisabled = !setUpNewsStores();

    std::shared_ptr<NewsHuskFacade> self = shared_from_this();
    // This callback holds a strong reference, so the facade lives at least as long as its entry in
    // the delegate's list.
    delegate.willFinishLaunchingCallbackList().push_back(
        [self](SmartAppDelegate &d, const ApplicationNotification &n) { self->willFinishLaunching(d, n); });
    // With the service disabled, didFinishLaunching() is never queued, and an override of it is
    // not called from the list.
    if (!m_newsSubsystemDisabled)
        delegate.didFinishLaunchingCallbackList().push_back(
            [self](SmartAppDelegate &d, const ApplicationNotification &n) { self->didFinishLaunching(d, n); });
    StartupInstrumentation::end(step, started);
}

void NewsHuskFacade::willFinishLaunching(SmartAppDelegate &delegate, const ApplicationNotification &)
{
    const QString step = QStringLiteral("NewsHuskFacade.willFinishLaunching");
    const double started = StartupInstrumentation::begin(step);
    MenuItemManager *manager = delegate.menuItemManager();
    if (!manager)
        qFatal("the application delegate has no menu item manager when launching finishes");

    // Without a Help group no items are made and newsMenuItem() stays null, but the timing below
    // is still closed.
    if (const MenuItemManager::GroupPointer helpGroup = manager->helpGroup()) {
        // The menu actions hold the facade weakly: an item can outlive it without keeping it
        // alive, and choosing such an item then does nothing.
        std::weak_ptr<NewsHuskFacade> weak = weak_from_this();
        QList<QAction *> items;
        auto *separator = new QAction;
        separator->setSeparator(true);
        items << separator;

        if (!m_newsSubsystemDisabled) {
            auto *news = new SmartMenuItem(QCoreApplication::translate("App", "News"), [weak] {
                if (auto self = weak.lock())
                    self->showNews();
            });
            // Both the facade and canShowNews() must agree; once the facade is gone the answer is
            // false.
            news->setTraditionalValidateFunc([weak](SmartMenuItem &) {
                auto self = weak.lock();
                return self && self->canShowNews();
            });
            auto *suppress = new SmartMenuItem(QCoreApplication::translate("App", "Suppress Automatic News Display"), [weak] {
                if (auto self = weak.lock())
                    self->toggleAutomaticNewsSuppression();
            });
            // Depends only on the facade's existence, so suppression can be toggled even while
            // there is no news to show.
            suppress->setTraditionalValidateFunc([weak](SmartMenuItem &) { return !weak.expired(); });
            // A QPointer that does not own the item; it turns null by itself when the item is
            // destroyed.
            m_newsMenuItem = news;
            items << news << suppress;
        }

        auto *otherProducts = new SmartMenuItem(QCoreApplication::translate("App", "Other Products"), [weak] {
            if (auto self = weak.lock())
                self->showOtherProducts();
        });
        // Disabled until a window for other products exists to be shown.
        otherProducts->setTraditionalValidateFunc([weak](SmartMenuItem &) {
            auto self = weak.lock();
            return self && self->canShowOtherProducts();
        });
        items << otherProducts;

        manager->addMenuItemGroupAfterExistingGroup(*helpGroup, std::make_shared<MenuItemGroup>(items),
                                                    QStringLiteral("news"));
    }
    StartupInstrumentation::end(step, started);
}

// Deliberately empty: the place for a derived class to act once launching is finished.
void NewsHuskFacade::didFinishLaunching(SmartAppDelegate &, const ApplicationNotification &) {}

} // namespace varnelle
