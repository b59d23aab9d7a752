#pragma once

#include "core/processing/ProcessingLoop.h"
#include "shell/controls/AlertPresenter.h"

#include <atomic>
#include <memory>
#include <thread>

class QEventLoop;

namespace varnelle {

class DropletSession;
class ControllerHost;
class PerformSheet;
class PerformWindow;

// The main controller's Apply: the button's variants (save an edited droplet, run and quit, run and clear
// the list), the checks before a run, the progress sheet, and the worker thread that runs the per-file
// loop while the main thread serves the sheet. The sheet's window comes up only once the run has lasted a
// moment (PerformSheet); until then the user's input waits, as it would behind the sheet. Owned by the
// controller and reached through its members of the same names. Everything here runs on the main thread
// except runOnWorker().
class ApplyRunner {
public:
    ApplyRunner(ControllerHost &controller, DropletSession &droplet);
    ~ApplyRunner();

    void ok();
    void apply();
    // Returns when the sheet has closed and the worker has ended, with the loop's answer.
    bool applyCurrentSettings();
    // The alert of an Apply with nothing to process: OK, or Help (button 1) for the help page.
    static AlertPresenter::Alert noFilesAlert();
    // A new sheet for the run about to start; its window comes later, or never for a short run.
    void showProgressWindow();
    // The last run's sheet window; none while it has not been made.
    PerformWindow *performWindow() const;
    bool setPhaseFromDroplet(const QString &text);
    bool setProgressMessageFromDroplet(const QString &text, int count);
    bool isRunInProgress() const { return m_runInProgress.load(); }
    const ProcessingTotals &lastRunTotals() const { return m_lastRunTotals; }
    // Waits for the worker of the last run, when there is one.
    void joinWorker();
    // The worker thread's part of a run: the loop, then the end handed to the main thread.
    void runOnWorker(PerformSheet *sheet, const ProcessingRunSettings &settings);

private:
    // Serves the main thread until the run has ended and its window, when one came up, has closed.
    void waitForRun();
    void endWaitIfDone();

    ControllerHost &m_controller;
    DropletSession &m_droplet;
    qint64 m_numberOfItemsToProcess = 0;
    bool m_processingResult = false;
    std::unique_ptr<PerformSheet> m_sheet;
    QEventLoop *m_runWait = nullptr;
    std::atomic<bool> m_runInProgress{false};
    bool m_runEnded = false;   // main thread: the worker's end step has run
    bool m_runStarted = false; // the last applyCurrentSettings() started a worker
    bool m_quitDuringRun = false; // the program began quitting while the last run or its sheet was up
    std::thread m_worker;
    ProcessingTotals m_lastRunTotals; // written by the worker, read after it ended
};

} // namespace varnelle
