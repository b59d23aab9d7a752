#pragma once

#include <QString>

#include <memory>

namespace varnelle {

class ProcessingEngine;
class SmartTimerWrapper;

// The status texts while the engine is busy: refreshed ten times a second on the main thread,
// with one last text when the queue becomes empty. They go to the main window's status line, the
// waiting screen, or (in a droplet run) the progress sheet.
class StatusUpdateManager {
public:
    explicit StatusUpdateManager(ProcessingEngine *engine);
    ~StatusUpdateManager();

    bool active() const;
    // Writes the current texts (main thread).
    void update();
    void logToStatusLine() { m_updateWaitingScreen = false; }
    void logToWaitingScreen() { m_updateWaitingScreen = true; }
    bool updateWaitingScreen() const { return m_updateWaitingScreen; }
    void subscribeToProcessingQueueUpdates();

    // The header and the message for the engine's present state (for tests: `frame` is the
    // animation step, 0 to 3).
    struct Texts {
        QString header;
        QString message;
    };
    Texts currentTexts(int frame) const;

private:
    void queueChanged();
    void deactivate();

    ProcessingEngine *m_engine;
    std::shared_ptr<SmartTimerWrapper> m_windowUITimer;
    bool m_updateWaitingScreen = false;
    bool m_subscribed = false;
};

} // namespace varnelle
