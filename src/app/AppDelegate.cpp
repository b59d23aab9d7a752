/*
 * Ties launching, opening files and quitting to a main controller that may not exist yet. The
 * finished-launching notification reaches it through a receiver kept in one static slot, while
 * requests to open or quit look up the shared controller at each call. Initialization sets the
 * product description before either facade is started with this delegate.
 */
#include "app/AppDelegate.h"

#include "app/MainController.h"
#include "core/model/DataModel.h"
#include "platform/BuildSettings.h"
#include "platform/Log.h"
#include "shell/app/CommonsHuskFacade.h"
#include "news/NewsHuskFacade.h"
#include "shell/text/Versions.h"

namespace varnelle {

namespace {
AppDelegate::LaunchReceiver &mainControllerLaunchReceiver()
{
    // Created on first use, so a receiver can be set before any delegate exists.
    static AppDelegate::LaunchReceiver receiver;
    return receiver;
}
} // namespace

AppDelegate::AppDelegate(bool dropletRun) : m_dropletRun(dropletRun) {}
AppDelegate::~AppDelegate() = default;

QString AppDelegate::productName()
{
    return applicationProductName();
}

void AppDelegate::finishInitialization()
{
    setAppDescription(AppDescription(productName(), QString::fromUtf8(build::updateFeedUrl),
                                     QString::fromUtf8(build::webPageUrl),
                                     {NewsTrigger::launch, NewsTrigger::postUpdate, NewsTrigger::finishedProcessing}));

    m_commonsHuskFacade = std::make_shared<CommonsHuskFacade>();
    m_commonsHuskFacade->finishInitialization(*this);

    // The receiver is looked up when launching finishes, not now, so one set after this call still
    // gets the notification. An empty one, as left by RunningApplication's destructor, is skipped.
    didFinishLaunchingCallbackList().push_back([](SmartAppDelegate &, const ApplicationNotification &notification) {
        ov_log("%s has finished launching", qUtf8Printable(productName()));
        if (const LaunchReceiver &receiver = mainControllerLaunchReceiver())
            receiver(notification);
    });

    if (m_dropletRun)
        return;
    m_newsHuskFacade = std::make_shared<NewsHuskFacade>();
    m_newsHuskFacade->finishInitialization(*this);
}

bool AppDelegate::isNonInteractiveSession() const
{
    return DataModel::shared().dropletMode.value();
}

bool AppDelegate::applicationShouldTerminate()
{
    MainController *controller = MainController::sharedInstance();
    return controller ? controller->applicationShouldTerminate() : true;
}

bool AppDelegate::application(const QString &openFile)
{
    MainController *controller = MainController::sharedInstance();
    return controller ? controller->openFiles({openFile}) : false;
}

void AppDelegate::setMainControllerLaunchReceiver(LaunchReceiver receiver)
{
    mainControllerLaunchReceiver() = std::move(receiver);
}

} // namespace varnelle
