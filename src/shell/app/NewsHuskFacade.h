#pragma once

#include "shell/app/HuskInitializationAPI.h"

#include <QPointer>

#include <memory>

namespace varnelle {

class SmartMenuItem;
struct ApplicationNotification;

// The news service's hook into launch, as far as the application shell needs it: it adds the news group
// ("Other Products", and "News" with its suppression item when the service is on) right after the Help
// group. Until the news subsystem supplies its stores and windows, the service counts as disabled and
// "Other Products" stays disabled; the news subsystem derives from this class and overrides the hooks.
// Make it with std::make_shared: its callbacks keep it alive.
class NewsHuskFacade : public HuskInitializationAPI, public std::enable_shared_from_this<NewsHuskFacade> {
public:
    NewsHuskFacade();
    ~NewsHuskFacade() override;

    void finishInitialization(SmartAppDelegate &delegate) override;
    virtual void willFinishLaunching(SmartAppDelegate &delegate, const ApplicationNotification &notification);
    virtual void didFinishLaunching(SmartAppDelegate &delegate, const ApplicationNotification &notification);

    bool isNewsSubsystemDisabled() const { return m_newsSubsystemDisabled; }
    SmartAppDelegate *delegate() const { return m_delegate; }
    // The "News" item, while the service is on and the item exists.
    SmartMenuItem *newsMenuItem() const;

protected:
    // Sets up the news stores; false (the service is disabled) when they cannot be made.
    virtual bool setUpNewsStores() { return false; }
    // Whether the other-products window can be shown, and showing it.
    virtual bool canShowOtherProducts() const { return false; }
    virtual void showOtherProducts() {}
    virtual bool canShowNews() const { return false; }
    virtual void showNews() {}
    virtual void toggleAutomaticNewsSuppression() {}

private:
    QPointer<SmartAppDelegate> m_delegate;
    bool m_newsSubsystemDisabled = true;
    QPointer<SmartMenuItem> m_newsMenuItem;
};

} // namespace varnelle
