// Apply: the checks before a run, the progress sheet, and the worker thread of the per-file loop.
#include "app/ApplyRunner.h"

#include "app/AppAlert.h"
#include "app/ControllerHost.h"
#include "app/DropletSession.h"
#include "app/MainWindowCloseUnderSheet.h"
#include "core/actions/CompositeAction.h"
#include "core/actions/VRNAGlobalPreferencesPseudoAction.h"
#include "core/engine/ProcessingEngine.h"
#include "core/model/FileList.h"
#include "core/processing/DataLossAlert.h"
#include "metadata/attributes/CustomFileManager.h"
#include "platform/AppText.h"
#include "platform/Log.h"
#include "platform/queues/Queues.h"
#include "shell/controls/AlertPresenter.h"
#include "shell/help/HelpActions.h"
#include "views/perform/PerformSheet.h"
#include "views/perform/PerformWindow.h"
#include "views/perform/ReviewPrompter.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QKeySequence>
#include <QMainWindow>
#include <QShortcut>
#include <QThread>
#include <QTimer>

namespace varnelle {

ApplyRunner::ApplyRunner(ControllerHost &controller, DropletSession &droplet)
    : m_controller(controller), m_droplet(droplet)
{
}

ApplyRunner::~ApplyRunner()
{
    joinWorker();
}

void ApplyRunner::joinWorker()
{
    if (m_worker.joinable())
        m_worker.join();
}

void ApplyRunner::showProgressWindow()
{
    // A new sheet for every run; the previous one's window goes with it.
    const bool dropletRun = m_controller.operationMode() == ControllerHost::dropletRunMode;
    m_sheet = std::make_unique<PerformSheet>(dropletRun ? nullptr : m_controller.window());
    // The sheet takes the keyboard for the whole run, and the main window's menu under it takes none (a
    // droplet run has no menu at all): the sheet gives Quit itself.
    PerformSheet *sheet = m_sheet.get();
    QObject::connect(sheet, &PerformSheet::opened, sheet, [sheet] {
        QObject::connect(new QShortcut(QKeySequence::Quit, sheet->window()), &QShortcut::activated, qApp,
                         [] { QCoreApplication::exit(0); });
    });
}

PerformWindow *ApplyRunner::performWindow() const
{
    return m_sheet ? m_sheet->window() : nullptr;
}

bool ApplyRunner::setPhaseFromDroplet(const QString &text)
{
    if (!m_sheet)
        return false;
    m_sheet->setPhaseFromDroplet(text);
    return true;
}

bool ApplyRunner::setProgressMessageFromDroplet(const QString &text, int count)
{
    if (!m_sheet)
        return false;
    m_sheet->setProgressMessageFromDroplet(text, count);
    return true;
}

void ApplyRunner::ok()
{
    // A field being edited hands its value over first.
    if (m_controller.window())
        m_controller.window()->setFocus();
    if (m_controller.operationMode() == ControllerHost::dropletEditMode) {
        m_droplet.saveEditedSettings();
        return;
    }
    if (m_controller.globalSettings()->shouldQuitAfterProcessing() != 0) {
        m_controller.updateAll();
        if (applyCurrentSettings())
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return;
    }
    apply();
    if (m_controller.globalSettings()->shouldClearListAfterProcessing() && !m_quitDuringRun)
        m_controller.clearList();
}

void ApplyRunner::apply()
{
    ov_log("MainController: Apply on thread %p", static_cast<void *>(QThread::currentThread()));
    if (m_controller.operationMode() != ControllerHost::dropletRunMode)
        m_controller.updateAll();
    applyCurrentSettings();
    // The program is on its way out: nothing is read again.
    if (m_quitDuringRun)
        return;
    if (m_controller.operationMode() == ControllerHost::dropletRunMode && !m_runStarted) {
        // A check stopped the run (its alert has been shown): nothing is left running out of sight.
        m_droplet.quitRun();
        return;
    }
    // The run has ended (its worker is joined): what it changed is read afresh from here on.
    CustomFileManager::instance().invalidateCache();
    if (m_controller.operationMode() != ControllerHost::dropletRunMode) {
        ProcessingEngine::shared().launchScanOperation();
        m_controller.showPreview();
    }
}

AlertPresenter::Alert ApplyRunner::noFilesAlert()
{
    AlertPresenter::Alert alert = appAlert(
        tr("There were no files selected for processing."),
        tr("There are several ways in which you can select the files that you wish to process.\n\nIf you are unsure "
           "on how to select files for processing, you can use the Help button below to learn about the different "
           "ways this can be achieved."),
        {tr("OK"), tr("Help")}, AlertPresenter::Style::informational);
    // Escape dismisses the alert as OK does; only a press of Help opens the help page.
    alert.escapeButton = 0;
    return alert;
}

bool ApplyRunner::applyCurrentSettings()
{
    m_runStarted = false;
    if (m_runInProgress.load())
        return false;
    m_quitDuringRun = false;
    m_controller.validateActionList();
    if (m_controller.window())
        m_controller.window()->setFocus();
    const ActionPtr action = m_controller.compositeAction()->getCurrentAction();
    if (!action || !action->shouldApplyCurrentSettingsProceedGivenInputControls())
        return false;
    const std::shared_ptr<const FileList> list = ProcessingEngine::shared().currentFileList();
    m_numberOfItemsToProcess = list ? qint64(list->files().size()) : 0;

    VRNAGlobalPreferencesPseudoAction &global = *m_controller.globalSettings();
    if (global.shouldProcessFiles() == 0 && global.shouldProcessFolders() == 0) {
        AlertPresenter::present(
            appAlert(tr("Inconsistent Settings."),
                     tr("Your current settings indicate that you have chosen to process neither files nor folders, "
                        "resulting in no files being selected.\n\nYou can decide to rename only files, only folders or "
                        "rename both by using the checkboxes below the preview.\n\nPressing the OK button will select "
                        "both checkboxes."),
                     {tr("OK")}, AlertPresenter::Style::informational),
            m_controller.alertParent());
        global.setShouldProcessFiles(1);
        global.setShouldProcessFolders(1);
        return false;
    }
    if (m_numberOfItemsToProcess == 0) {
        if (AlertPresenter::present(noFilesAlert(), m_controller.alertParent()).button == 1)
            helpActions::showHelpForFileSelectionURL();
        return false;
    }
    const bool dropletRun = m_controller.operationMode() == ControllerHost::dropletRunMode;
    if (action->shouldShowDataLossWarning() && !dropletRun && !DataLossAlert::shared().show())
        return false;

    // Everything the worker reads is gathered here, on the main thread, before it starts.
    ProcessingRunSettings settings;
    settings.numberOfItemsToProcess = m_numberOfItemsToProcess;
    settings.showSummary = global.getShowSummary() != 0;
    settings.forceFinderUpdate = global.shouldForceFinderUpdate() != 0;
    settings.alertParent = m_controller.alertParent();
    settings.parameters = m_controller.compositeAction()->takeParameterSnapshot();
    const std::shared_ptr<std::atomic<bool>> quitRequested = settings.quitRequested;

    ov_log("MainController: processing %lld items", static_cast<long long>(m_numberOfItemsToProcess));
    // A droplet run's sheet has been there since its scan began.
    if (!dropletRun || !m_sheet)
        showProgressWindow();
    PerformSheet *sheet = m_sheet.get();
    sheet->configure(m_numberOfItemsToProcess);
    m_processingResult = false;
    m_runEnded = false;
    m_runInProgress = true;
    m_runStarted = true;
    if (m_worker.joinable())
        m_worker.join();
    m_worker = std::thread([this, sheet, settings] { runOnWorker(sheet, settings); });
    {
        // Closing the main window ends the program, a run and its sheet notwithstanding.
        const MainWindowCloseUnderSheet closeWatch(m_controller.window(), [] { QCoreApplication::exit(0); });
        waitForRun();
    }
    // The wait also ends when the program is quitting (an event loop ended from outside: Quit, the main
    // window closed, a signal). The run then ends after the item at work, which is finished or left as it
    // was, and the program ends with it; the worker may be waiting for the main thread meanwhile, so
    // events are served until its end step has run.
    if (!m_runEnded) {
        ov_log("MainController: quitting during a run; it ends after the item at work");
        quitRequested->store(true);
    }
    m_quitDuringRun = !m_runEnded || sheet->isOpen();
    while (!m_runEnded)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    m_worker.join();
    m_runInProgress = false;
    m_controller.openFilesHeldDuringRun();
    return m_processingResult;
}

void ApplyRunner::waitForRun()
{
    PerformSheet *sheet = m_sheet.get();
    const QMetaObject::Connection closed =
        QObject::connect(sheet, &PerformSheet::closed, sheet, [this] { endWaitIfDone(); });
    // Before the window is up, the user's input waits (it would reach the window the run works for); a
    // question of the run brings the window up first, and its dialog takes input as it always does.
    if (!sheet->isOpen() && !m_runEnded) {
        QEventLoop beforeTheSheet;
        const QMetaObject::Connection shown = QObject::connect(sheet, &PerformSheet::opened, &beforeTheSheet,
                                                               &QEventLoop::quit);
        m_runWait = &beforeTheSheet;
        beforeTheSheet.exec(QEventLoop::ExcludeUserInputEvents);
        m_runWait = nullptr;
        QObject::disconnect(shown);
    }
    if (sheet->isOpen() || !m_runEnded) {
        QEventLoop withTheSheet;
        m_runWait = &withTheSheet;
        withTheSheet.exec();
        m_runWait = nullptr;
    }
    QObject::disconnect(closed);
}

void ApplyRunner::endWaitIfDone()
{
    if (m_runWait && m_runEnded && !(m_sheet && m_sheet->isOpen()))
        m_runWait->quit();
}

void ApplyRunner::runOnWorker(PerformSheet *sheet, const ProcessingRunSettings &settings)
{
    PerformProgress progress(sheet);
    ProcessingTotals totals;
    const bool result = ProcessingLoop::internalProcess(ProcessingEngine::shared().currentFileList(),
                                                        *m_controller.compositeAction(), settings, progress, &totals);
    // The summary's display was queued before this step, so a summary is on screen when it runs.
    runOnMainThreadSync([this, sheet, result, totals] {
        m_processingResult = result;
        m_lastRunTotals = totals;
        m_runEnded = true;
        if (m_controller.operationMode() == ControllerHost::dropletRunMode) {
            DropletSession::quitWithoutClosingWindows();
            return;
        }
        if (sheet->autoDismissWhenFinished()) {
            sheet->dismiss();
            ReviewPrompter::shared().performSheetDidClose();
        }
        endWaitIfDone();
    });
}

} // namespace varnelle
