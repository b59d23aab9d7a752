#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace varnelle {

class SmartAppDelegate;

// Delivers the application's launch, activation and termination to its delegate, as the desktop's
// application object would: will-finish-launching once the main interface is loaded, did-finish-launching
// from the event loop's first turn, activation from the application state, termination before quitting.
class ApplicationLauncher : public QObject {
    Q_OBJECT
public:
    explicit ApplicationLauncher(SmartAppDelegate &delegate, QObject *parent = nullptr);

    // Loads the main interface (its windows and main menu), sends will-finish-launching and queues
    // did-finish-launching. Call once, on the main thread, with the application object made.
    void launch(const std::function<void()> &loadMainInterface);
    bool hasFinishedLaunching() const { return m_finishedLaunching; }

private:
    void applicationStateChanged(Qt::ApplicationState state);

    QPointer<SmartAppDelegate> m_delegate;
    bool m_finishedLaunching = false;
    bool m_active = false;
};

// launch() followed by the application's event loop; answers the loop's exit code.
int applicationMain(SmartAppDelegate &delegate, const std::function<void()> &loadMainInterface);

} // namespace varnelle
