/*
 * Passes the application's launch, activation and termination notifications on to lists of
 * callbacks, and answers which news triggers the application supports. Each notification method
 * hands its own list to run(), which calls the entries in order. Will-finish-launching does more:
 * it makes the menu item manager and prepares the main menu before its callbacks run, so they can
 * already use both.
 */
#include "shell/app/SmartAppDelegate.h"

#include "shell/app/StartupInstrumentation.h"
#include "shell/controls/SmartMenuItem.h"
#include "shell/menus/ApplicationMainMenu.h"
#include "shell/menus/MenuItemManager.h"

#include <QMenu>
#include <QMenuBar>

namespace varnelle {

SmartAppDelegate::SmartAppDelegate() = default;
// Defined here, where MenuItemManager is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
SmartAppDelegate::~SmartAppDelegate() = default;

void SmartAppDelegate::setMenuItemManager(std::unique_ptr<MenuItemManager> manager)
{
    m_menuItemManager = std::move(manager);
}

const NewsTriggerSet &SmartAppDelegate::legacySupportedNewsTriggers()
{
    static const NewsTriggerSet triggers{NewsTrigger::launch, NewsTrigger::postUpdate};
    return triggers;
}

bool SmartAppDelegate::supportsNewsTrigger(NewsTrigger trigger) const
{
    // A description replaces the legacy set and is not added to it: one with an empty set supports
    // no trigger, not even launch.
    if (!m_appDescription)
        return legacySupportedNewsTriggers().contains(trigger);
    return m_appDescription->supportedNewsTriggers.contains(trigger);
}

void SmartAppDelegate::run(const CallbackList &list, const ApplicationNotification &notification)
{
    // A callback may change the list it is called from, which could move the elements under the
    // loop. With two callbacks, the first of which appends a third, two run now and three next
    // time; one removed during the pass still runs in it.
    const CallbackList snapshot = list;
    for (const Callback &callback : snapshot)
        if (callback)
            callback(*this, notification);
}

void SmartAppDelegate::applicationWillFinishLaunching(const ApplicationNotification &notification)
{
    const double started = StartupInstrumentation::begin(QStringLiteral("SmartAppDelegate.applicationWillFinishLaunching"));
    // Replaces a manager given earlier through setMenuItemManager, so one meant to last has to be
    // set after this point.
    m_menuItemManager = std::make_unique<MenuItemManager>();
    // Smart menu items decide whether they are enabled each time their menu opens.
    if (QMenuBar *mainMenu = applicationMainMenu())
        for (QAction *topLevel : mainMenu->actions())
            installMenuValidation(topLevel->menu());
    run(m_willFinishLaunching, notification);
    StartupInstrumentation::end(QStringLiteral("SmartAppDelegate.applicationWillFinishLaunching"), started);
}

void SmartAppDelegate::applicationDidFinishLaunching(const ApplicationNotification &notification)
{
    const double started = StartupInstrumentation::begin(QStringLiteral("SmartAppDelegate.applicationDidFinishLaunching"));
    run(m_didFinishLaunching, notification);
    StartupInstrumentation::end(QStringLiteral("SmartAppDelegate.applicationDidFinishLaunching"), started);
}

void SmartAppDelegate::applicationWillBecomeActive(const ApplicationNotification &notification)
{
    run(m_willBecomeActive, notification);
}

void SmartAppDelegate::applicationDidBecomeActive(const ApplicationNotification &notification)
{
    run(m_didBecomeActive, notification);
}

void SmartAppDelegate::applicationWillResignActive(const ApplicationNotification &notification)
{
    run(m_willResignActive, notification);
}

void SmartAppDelegate::applicationDidResignActive(const ApplicationNotification &notification)
{
    run(m_didResignActive, notification);
}

void SmartAppDelegate::applicationWillTerminate(const ApplicationNotification &notification)
{
    run(m_willTerminate, notification);
}

} // namespace varnelle
