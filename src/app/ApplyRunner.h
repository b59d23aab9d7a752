#pragma once

#include "core/processing/ProcessingLoop.h"

#include <QPointer>

#include <atomic>
#include <thread>

namespace varnelle {

class DropletSession;
class ControllerHost;
class PerformWindow;

// The main controller's Apply: the button's variants (save an edited droplet, run and quit, run and clear
// the list), the checks before a run, the progress sheet, and the worker thread that runs the per-file
// loop while the sheet is up. Owned by the controller and reached through its members of the same
// names. Everything here runs on the main thread except runOnWorker().
class ApplyRunner {
public:
    ApplyRunner(ControllerHost &controller, DropletSession &droplet) : m_controller(controller), m_droplet(droplet) {}
    ~ApplyRunner();

    void ok();
    void apply();
    // Returns when the sheet has closed and the worker has ended, with the loop's answer.
    bool applyCurrentSettings();
    void showProgressWindow();
    PerformWindow *performWindow() const;
    bool setPhaseFromDroplet(const QString &text);
    bool setProgressMessageFromDroplet(const QString &text, int count);
    bool isRunInProgress() const { return m_runInProgress.load(); }
    const ProcessingTotals &lastRunTotals() const { return m_lastRunTotals; }
    // Waits for the worker of the last run, when there is one.
    void joinWorker();
    // The worker thread's part of a run: the loop, then the end handed to the main thread.
    void runOnWorker(PerformWindow *window, const ProcessingRunSettings &settings);

private:
    ControllerHost &m_controller;
    DropletSession &m_droplet;
    qint64 m_numberOfItemsToProcess = 0;
    bool m_processingResult = false;
    QPointer<PerformWindow> m_performWindow;
    std::atomic<bool> m_runInProgress{false};
    bool m_runEnded = false;   // main thread: the worker's end step has run
    bool m_runStarted = false; // the last applyCurrentSettings() started a worker
    std::thread m_worker;
    ProcessingTotals m_lastRunTotals; // written by the worker, read after it ended
};

} // namespace varnelle
