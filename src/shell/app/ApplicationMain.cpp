/*
 * Relays the start, activation changes and quitting of a Qt application to a delegate in a fixed
 * order. launch() loads the interface and sends the first notification synchronously, then leaves
 * the second to the event loop. applicationStateChanged() stays silent until that second one has
 * been delivered. The callbacks test the weakly held delegate first and do nothing once it is
 * gone.
 */
#include "shell/app/ApplicationMain.h"

#include "shell/app/SmartAppDelegate.h"

#include <QGuiApplication>
#include <QTimer>

namespace varnelle {

ApplicationLauncher::ApplicationLauncher(SmartAppDelegate &delegate, QObject *parent) : QObject(parent), m_delegate(&delegate)
{
}

void ApplicationLauncher::launch(const std::function<void()> &loadMainInterface)
{
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!application)
        qFatal("the application object must exist before the application is launched");

    if (loadMainInterface)
        loadMainInterface();
    m_delegate->applicationWillFinishLaunching({ApplicationNotification::Kind::willFinishLaunching});

    connect(application, &QGuiApplication::applicationStateChanged, this, &ApplicationLauncher::applicationStateChanged);
    connect(application, &QCoreApplication::aboutToQuit, this, [this] {
        if (m_delegate)
            m_delegate->applicationWillTerminate({ApplicationNotification::Kind::willTerminate});
    });
    QTimer::singleShot(0, this, [this] {
        if (!m_delegate)
            return;
        m_delegate->applicationDidFinishLaunching({ApplicationNotification::Kind::didFinishLaunching});
        // Set only after the delegate's callback has returned: a state change that arrives during
        // the callback is dropped, and the query below makes up for it.
        m_finishedLaunching = true;
        // An application that became active while launching hears of it now, after its launch.
        applicationStateChanged(QGuiApplication::applicationState());
    });
}

void ApplicationLauncher::applicationStateChanged(Qt::ApplicationState state)
{
    if (!m_delegate || !m_finishedLaunching)
        return;
    const bool active = state == Qt::ApplicationActive;
    // Every state other than active counts as one, so going from inactive to hidden sends no
    // second resign pair.
    if (active == m_active)
        return;
    m_active = active;
    if (active) {
        m_delegate->applicationWillBecomeActive({ApplicationNotification::Kind::willBecomeActive});
        m_delegate->applicationDidBecomeActive({ApplicationNotification::Kind::didBecomeActive});
    } else {
        m_delegate->applicationWillResignActive({ApplicationNotification::Kind::willResignActive});
        m_delegate->applicationDidResignActive({ApplicationNotification::Kind::didResignActive});
    }
}

int applicationMain(SmartAppDelegate &delegate, const std::function<void()> &loadMainInterface)
{
    // Lives on the stack until exec() returns, so its connections still work when aboutToQuit is
    // emitted.
    ApplicationLauncher launcher(delegate);
    launcher.launch(loadMainInterface);
    return QCoreApplication::exec();
}

} // namespace varnelle
