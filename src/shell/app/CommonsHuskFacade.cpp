/*
 * Adds a contact item to the Help menu while the application launches. finishInitialization() only
 * queues a callback on the delegate; the menu work happens in willFinishLaunching(), when the
 * delegate must have its description and, with standard menus, its menu item manager. Both the
 * menu and the placeholder registry get their items from createContactDeveloperMenuItem().
 */
#include "shell/app/CommonsHuskFacade.h"

#include "shell/controls/AlertPresenter.h"

#include "platform/BuildSettings.h"
#include "shell/app/SmartAppDelegate.h"
#include "shell/controls/SmartMenuItem.h"
#include "shell/menus/MenuItemGroup.h"
#include "shell/menus/MenuItemManager.h"
#include "shell/menus/MenuPlaceHolderHelper.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

namespace varnelle {

CommonsHuskFacade::CommonsHuskFacade(QString contactUrl)
    : m_contactUrl(contactUrl.isEmpty() ? QString::fromUtf8(build::contactUrl) : std::move(contactUrl))
{
}

void CommonsHuskFacade::finishInitialization(SmartAppDelegate &delegate)
{
    // Needs an object already owned by a shared_ptr; for any other, shared_from_this() throws
    // std::bad_weak_ptr.
    std::shared_ptr<CommonsHuskFacade> self = shared_from_this();
    delegate.willFinishLaunchingCallbackList().push_back(
        [self](SmartAppDelegate &d, const ApplicationNotification &n) { self->willFinishLaunching(d, n); });
}

void CommonsHuskFacade::willFinishLaunching(SmartAppDelegate &delegate, const ApplicationNotification &)
{
    if (!delegate.appDescription())
        qFatal("the application delegate has no description when launching finishes");
    // Tested before the manager, so an application without standard menus need not have one.
    if (!delegate.appDescription()->hasStandardMenus)
        return;
    MenuItemManager *manager = delegate.menuItemManager();
    if (!manager)
        qFatal("the application delegate has no menu item manager when launching finishes");
    const MenuItemManager::GroupPointer helpGroup = manager->helpGroup();
    // Without a Help group the placeholder is not registered either.
    if (!helpGroup)
        return;

    auto *separator = new QAction;
    separator->setSeparator(true);
    auto group = std::make_shared<MenuItemGroup>(QList<QAction *>{separator, createContactDeveloperMenuItem()});
    manager->addMenuItemGroupAfterExistingGroup(*helpGroup, group, QStringLiteral("developer contact"));

    std::shared_ptr<CommonsHuskFacade> self = shared_from_this();
    // The factory makes a new item on each call instead of sharing the one in the Help menu, and
    // the virtual call respects an override.
    MenuPlaceHolderHelper::shared().registerPlaceHolder(MenuItemPlaceHolderKeys::contactTheDeveloper,
                                                        [self]() -> QAction * { return self->createContactDeveloperMenuItem(); });
}

SmartMenuItem *CommonsHuskFacade::createContactDeveloperMenuItem()
{
    // An address without a scheme, such as "contact/page", parses as valid but relative, so both
    // tests are needed.
    const QUrl address(m_contactUrl, QUrl::StrictMode);
    if (!address.isValid() || address.isRelative())
        qFatal("cannot create Contact the Developer... url");
    //: menu item title
    const QString title = QCoreApplication::translate("App", "Contact the Developer");
    return new SmartMenuItem(title, [address] { AlertPresenter::openOrTell(address); });
}

} // namespace varnelle
