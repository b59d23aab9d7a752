#pragma once

#include "shell/app/SmartAppDelegate.h"

#include <functional>
#include <memory>

namespace varnelle {

class CommonsHuskFacade;
class NewsHuskFacade;

// The application's delegate: describes the product and hooks the common services, the main controller
// and the news service into launch, in that order. Make it with SmartAppDelegate::make<AppDelegate>().
// A start that runs a droplet's files does no news work at all (no stores, presence scan, feed or
// menu items): news belongs to launches a user works in.
class AppDelegate : public SmartAppDelegate {
    Q_OBJECT
public:
    using LaunchReceiver = std::function<void(const ApplicationNotification &)>;

    // dropletRun: this start runs a droplet's files and ends.
    explicit AppDelegate(bool dropletRun = false);
    ~AppDelegate() override;

    void finishInitialization() override;
    // True while a droplet run processes files without showing the main window: the data model's
    // droplet mode. Main thread.
    bool isNonInteractiveSession() const override;

    const std::shared_ptr<CommonsHuskFacade> &commonsHuskFacade() const { return m_commonsHuskFacade; }
    // None in a droplet run.
    const std::shared_ptr<NewsHuskFacade> &newsHuskFacade() const { return m_newsHuskFacade; }

    // Where did-finish-launching goes for the main controller: its shared instance, once it exists.
    // Without one, nothing happens.
    static void setMainControllerLaunchReceiver(LaunchReceiver receiver);

    // Quitting and opening files go to the main controller; without one, quit now and open nothing.
    bool applicationShouldTerminate();
    bool application(const QString &openFile);

    // "Varnelle 7": the application's name and major version.
    static QString productName();

private:
    std::shared_ptr<CommonsHuskFacade> m_commonsHuskFacade;
    std::shared_ptr<NewsHuskFacade> m_newsHuskFacade;
    bool m_dropletRun = false;
};

} // namespace varnelle
