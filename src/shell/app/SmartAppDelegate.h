#pragma once

#include "shell/app/AppDescription.h"
#include "shell/app/ApplicationNotification.h"
#include "shell/app/NewsTrigger.h"
#include "shell/app/SandboxHelper.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace varnelle {

class MenuItemManager;

// The base of the application's delegate. Each launch, activation and termination notification runs an
// ordered list of callbacks, so that independent parts of the program hook in without the delegate
// knowing them. Lists are read and changed on the main thread only.
//
// Make delegates with SmartAppDelegate::make<T>(...): it calls finishInitialization() once the object is
// complete, so a subclass's version runs with the subclass's own fields already set.
class SmartAppDelegate : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(SmartAppDelegate &, const ApplicationNotification &)>;
    using CallbackList = std::vector<Callback>;

    template <typename T, typename... Args> static std::unique_ptr<T> make(Args &&...args)
    {
        std::unique_ptr<T> delegate(new T(std::forward<Args>(args)...));
        delegate->finishInitialization();
        return delegate;
    }

    ~SmartAppDelegate() override;

    // Built at will-finish-launching from the main menu of that moment.
    MenuItemManager *menuItemManager() const { return m_menuItemManager.get(); }
    void setMenuItemManager(std::unique_ptr<MenuItemManager> manager);

    const std::optional<AppDescription> &appDescription() const { return m_appDescription; }
    void setAppDescription(std::optional<AppDescription> description) { m_appDescription = std::move(description); }

    virtual std::optional<QString> customUserAgentString() const { return std::nullopt; }
    // True while the program works without showing its windows (a droplet run).
    virtual bool isNonInteractiveSession() const { return false; }
    // Subclasses make their description and facades here; the base does nothing.
    virtual void finishInitialization() {}
    // With a description: whether it allows the trigger; without: launch and post-update only.
    virtual bool supportsNewsTrigger(NewsTrigger trigger) const;

    static const NewsTriggerSet &legacySupportedNewsTriggers();

    CallbackList &willFinishLaunchingCallbackList() { return m_willFinishLaunching; }
    CallbackList &didFinishLaunchingCallbackList() { return m_didFinishLaunching; }
    CallbackList &willBecomeActiveCallbackList() { return m_willBecomeActive; }
    CallbackList &didBecomeActiveCallbackList() { return m_didBecomeActive; }
    CallbackList &willResignActiveCallbackList() { return m_willResignActive; }
    CallbackList &didResignActiveCallbackList() { return m_didResignActive; }
    CallbackList &willTerminateCallbackList() { return m_willTerminate; }

    // Builds the menu item manager from the main menu, then runs the will-finish list.
    virtual void applicationWillFinishLaunching(const ApplicationNotification &notification);
    virtual void applicationDidFinishLaunching(const ApplicationNotification &notification);
    virtual void applicationWillBecomeActive(const ApplicationNotification &notification);
    virtual void applicationDidBecomeActive(const ApplicationNotification &notification);
    virtual void applicationWillResignActive(const ApplicationNotification &notification);
    virtual void applicationDidResignActive(const ApplicationNotification &notification);
    virtual void applicationWillTerminate(const ApplicationNotification &notification);

    // The check for a launch from a read-only volume, with the same alerts and copy as the main
    // controller's, its texts in English as written. Nothing calls it: the start-up uses the main
    // controller's check.
    virtual void dealWithLaunchFromDiskImage() { dealWithLaunchFromDiskImage(SandboxHelper::standardSetup()); }
    void dealWithLaunchFromDiskImage(const SandboxHelper::Setup &setup)
    {
        SandboxHelper::dealWithLaunchFromDiskImageUntranslated(setup);
    }

protected:
    SmartAppDelegate();

private:
    // Runs the list as it is now: callbacks appended meanwhile wait for the next notification.
    void run(const CallbackList &list, const ApplicationNotification &notification);

    std::unique_ptr<MenuItemManager> m_menuItemManager;
    std::optional<AppDescription> m_appDescription;
    CallbackList m_willFinishLaunching;
    CallbackList m_didFinishLaunching;
    CallbackList m_willBecomeActive;
    CallbackList m_didBecomeActive;
    CallbackList m_willResignActive;
    CallbackList m_didResignActive;
    CallbackList m_willTerminate;
};

} // namespace varnelle
