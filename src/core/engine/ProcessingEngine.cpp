/*
 * Carries a changed source list through scan, list, preview rows and Apply. Each launch function
 * puts an operation on m_operationQueue. When the operation ends, it calls the matching "Finished"
 * function from its own thread, which publishes the new list and launches the next stage. Outside
 * droplet mode that goes through m_serialQueue, so lists are published in the order they were
 * finished. Work for the controller is posted to the main thread. m_workGeneration ties the stages
 * together: a finished stage compares the number it was given with the newest one before it
 * touches Apply, so overtaken work ends quietly.
 */
#include "core/engine/ProcessingEngine.h"

#include "bricks/variables/KVOResponder.h"
#include "core/MainControllerInterface.h"
#include "core/actions/CompositeAction.h"
#include "core/actions/VRNAGlobalPreferencesPseudoAction.h"
#include "core/engine/EngineOperations.h"
#include "core/engine/StatusUpdateManager.h"
#include "core/model/DataModel.h"
#include "metadata/store/MetadataStorage.h"
#include "platform/Log.h"
#include "platform/queues/Queues.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <sstream>
#include <thread>

namespace varnelle {

namespace {

QString threadDescription()
{
    std::ostringstream id;
    id << std::this_thread::get_id();
    return QStringLiteral("thread %1%2").arg(QString::fromStdString(id.str()),
                                            isMainThread() ? QStringLiteral(" (main)") : QString());
}

MainControllerInterface *controller()
{
    return MainControllerInterface::sharedInstance();
}

// The settings a scan follows: the main controller's, when there is one.
std::shared_ptr<VRNAGlobalPreferencesPseudoAction> globalSettings()
{
    MainControllerInterface *main = controller();
    return main ? main->globalSettings() : nullptr;
}

} // namespace

ProcessingEngine &ProcessingEngine::shared()
{
    // Created on first use and never deleted, so the destructor does not run for this engine at
    // exit; shutDown() is what ends its queues.
    static ProcessingEngine *instance = new ProcessingEngine(DataModel::shared());
    return *instance;
}

ProcessingEngine::ProcessingEngine(DataModel &dataModel, QObject *parent)
    : QObject(parent),
      m_dataModel(dataModel),
      m_statusUpdateManager(std::make_unique<StatusUpdateManager>(this)),
      m_serialQueue(std::make_unique<SerialQueue>(QStringLiteral("processingEngineSerialQueue"))),
      m_operationQueue(std::make_unique<OperationQueue>(QStringLiteral("mainOperationQueue")))
{
}

ProcessingEngine::~ProcessingEngine()
{
    // The operation queue goes first: a scan or re-sort that is just finishing still posts to
    // m_serialQueue, which therefore has to outlive the operations.
    m_operationQueue->cancelAllOperations();
    m_operationQueue.reset();
    m_serialQueue.reset();
}

void ProcessingEngine::shutDown()
{
    // Set before the queues are ended, because main-thread work is served while the running
    // operation is waited for; a droplet's Apply served in that time must already find the flag.
    m_shutDown = true;
    m_operationQueue->shutDown();
    m_serialQueue->shutDown();
}

std::shared_ptr<const FileList> ProcessingEngine::currentFileList() const
{
    std::lock_guard lock(m_stateMutex);
    return m_currentFileList;
}

void ProcessingEngine::setCurrentFileList(std::shared_ptr<const FileList> fileList)
{
    // Replaces the list alone. m_currentFileCount keeps the value of the last scan, which suits a
    // re-sort, since that only reorders the items.
    std::lock_guard lock(m_stateMutex);
    m_currentFileList = std::move(fileList);
}

// Empty until a scan has published its result, which tells "not scanned yet" apart from a scan
// that found 0 items.
std::optional<std::int64_t> ProcessingEngine::currentFileCount() const
{
    std::lock_guard lock(m_stateMutex);
    return m_currentFileCount;
}

// Null without a controller; launchPreparePreviewOperation() then stops at its check for a null
// action.
ActionPtr ProcessingEngine::compositeAsAction() const
{
    MainControllerInterface *main = controller();
    return main ? ActionPtr(main->compositeAction()) : ActionPtr();
}

void ProcessingEngine::startListening()
{
    if (MainControllerInterface *main = controller()) {
        if (const auto settings = main->globalSettings()) {
            // A change of one of these settings launches a scan directly, while a source-list
            // change goes through scheduleScanOperation(), which merges bursts.
            for (const char *key : {VRNAGlobalPreferencesPseudoAction::processSubfoldersKey,
                                    VRNAGlobalPreferencesPseudoAction::processFoldersKey,
                                    VRNAGlobalPreferencesPseudoAction::processFilesKey})
                m_kvoResponders.push_back(std::make_unique<KVOResponder>(
                    QString::fromLatin1(key), settings.get(), false,
                    [this](KeyValueObservable *, const QString &) { launchScanOperation(); }));
        }
    }
    m_dataModel.sourceList.addHotListener([this](const QStringList &) { scheduleScanOperation(); });
    m_dataModel.dropletMode.addHotListener([this](const bool &droplet) {
        if (!droplet)
            return;
        if (MainControllerInterface *main = controller()) {
            main->showProgressWindow();
            main->setPhaseFromDroplet(QCoreApplication::translate("App", "Step 1 out of 3. Scanning…"));
        }
        // scanOperationFinished() reads the droplet mode from the scan's snapshot, not from the
        // live model. A scan begun before the switch would still take the preview route, so a new
        // one replaces it.
        launchScanOperation();
    });
    m_dataModel.firstSortOrderMode.addColdListener([this](const qint64 &) { launchReSortOperation(); });
    m_dataModel.secondSortOrderMode.addColdListener([this](const qint64 &) { launchReSortOperation(); });
    m_statusUpdateManager->subscribeToProcessingQueueUpdates();
}

void ProcessingEngine::scheduleScanOperation()
{
    // No pass that is finishing now may enable Apply: the list it shows is about to change.
    nextGeneration();
    // Only the change that turns the flag from false to true posts a launch. If 1000 paths join
    // before the main thread is free, the generation rises by 1000 but one launch is posted.
    if (m_scanLaunchPending.exchange(true))
        return;
    QPointer<ProcessingEngine> self(this);
    runOnMainThreadAsync([self] {
        // A direct launch in between has cleared the flag and its snapshot already holds the
        // change, so the posted call then has nothing left to do.
        if (self && self->m_scanLaunchPending.load())
            self->launchScanOperation();
    });
}

void ProcessingEngine::launchScanOperation()
{
    // This launch's snapshot holds every change still waiting for a scheduled one.
    m_scanLaunchPending.store(false);
    // Outdates the running pass at once: even if its request to enable Apply is already waiting on
    // the main thread, the number it carries no longer matches.
    nextGeneration();
    runOnMainThreadAsync([] {
        if (MainControllerInterface *main = controller()) {
            main->disableApplyButton();
            main->switchToWaitingTabItem();
        }
    });
    DataModelSnapshot snapshot = m_dataModel.createSnapshot(globalSettings().get());
    // The kinds the intake has just found spare the scan a second look at each new path.
    snapshot.sourceKinds = m_dataModel.sourceList.takeKindsFoundOnJoining();
    auto operation = std::make_shared<ScannerOperation>(std::move(snapshot), this);
    // Cancelling has to come before adding, or the new scan would be cancelled along with the old
    // work.
    m_operationQueue->cancelAllOperations();
    m_operationQueue->addOperation(operation);
}

void ProcessingEngine::launchReSortOperation()
{
    runOnMainThreadAsync([] {
        if (MainControllerInterface *main = controller())
            main->disableApplyButton();
    });
    // The operation sorts the list that is current at launch; before the first scan has published
    // one there is nothing to sort. Unlike a scan, a re-sort leaves the queued operations in
    // place.
    const std::shared_ptr<const FileList> list = currentFileList();
    if (!list)
        return;
    nextGeneration();
    m_operationQueue->addOperation(std::make_shared<ReSortFileListOperation>(this, list, m_dataModel.createSnapshot(globalSettings().get())));
}

void ProcessingEngine::launchPreparePreviewOperation(const ActionPtr &action)
{
    runOnMainThreadAsync([] {
        if (MainControllerInterface *main = controller())
            main->disableApplyButton();
    });
    if (!action || !currentFileList())
        return;
    // Taken on the calling thread, before any hop to the main thread. If pass 7 ends while this
    // launch still waits there as number 8, pass 7 already finds itself outdated and leaves Apply
    // disabled.
    const std::uint64_t generation = nextGeneration();
    if (isMainThread()) {
        queuePreviewPass(action, generation);
    } else {
        // The parameters are copied where they are written, on the main thread.
        QPointer<ProcessingEngine> self(this);
        runOnMainThreadAsync([self, action, generation] {
            if (self)
                self->queuePreviewPass(action, generation);
        });
    }
}

void ProcessingEngine::queuePreviewPass(const ActionPtr &action, std::uint64_t generation)
{
    // Read again rather than handed over by the caller, since a newer list may have been published
    // during the hop; the pass then works on that one.
    const std::shared_ptr<const FileList> list = currentFileList();
    if (!list)
        return;
    m_operationQueue->addOperation(
        std::make_shared<PreparePreviewOperation>(action, action->takeParameterSnapshot(), list, this, generation));
}

void ProcessingEngine::launchCompositePreviewFromAnyThread()
{
    launchPreparePreviewOperation(compositeAsAction());
}

void ProcessingEngine::updatePreviewTable()
{
    QPointer<ProcessingEngine> self(this);
    // The block checks self before it reaches through this, as the engine may be gone by then. The
    // list is also read only when the block runs, so the table gets the newest one.
    runOnMainThreadAsync([self, this] {
        MainControllerInterface *main = controller();
        if (!self || !main)
            return;
        main->switchToPreviewTabItem();
        if (const auto list = currentFileList())
            main->showPreviewNodes(list->files());
    });
}

void ProcessingEngine::scanOperationFinished(ScannerOperation &scanOperation)
{
    // Null means that the scan ended without a result: the published list and count stay, and no
    // further stage starts. An empty source list gives an empty list instead and goes on as usual.
    const std::shared_ptr<const FileList> list = scanOperation.currentFileList();
    if (!list)
        return;
    // More work follows (the preview pass): no earlier pass may enable Apply from now on.
    nextGeneration();
    const std::int64_t count = std::int64_t(list->files().size());
    if (scanOperation.dataModelSnapshot().dropletMode) {
        {
            // Published right here and not on the serial queue, because the main-thread block
            // posted below tests the count.
            std::lock_guard lock(m_stateMutex);
            m_currentFileList = list;
            m_currentFileCount = count;
        }
        // A droplet run shows no preview: a pass would only read every file's metadata for nobody (and
        // its rows would reach a table that is not there), so the run goes on to Apply at once.
        const std::uint64_t generation = nextGeneration();
        // Noted now because the block below runs on the main thread, where the same call would
        // name that thread instead.
        const QString finishingThread = threadDescription();
        QPointer<ProcessingEngine> self(this);
        runOnMainThreadAsync([self, this, generation, finishingThread] {
            if (!self)
                return;
            if (MainControllerInterface *main = controller())
                if (currentFileCount())
                    main->setPhaseFromDroplet(QCoreApplication::translate("App", "Step 2 out of 3. Preparing…"));
            // When something was launched or scheduled after this scan, the number has moved on
            // and Apply is left to the later work.
            if (generation == m_workGeneration.load())
                applyForDroplet(finishingThread);
        });
        return;
    }
    // createProcessingEngineViewModel() reads on this same queue, so the status texts see the
    // engine before or after this whole block, not halfway through it.
    m_serialQueue->async([this, list, count] {
        {
            std::lock_guard lock(m_stateMutex);
            m_currentFileList = list;
            m_currentFileCount = count;
        }
        // Asked for before the pass is launched, so that the table is given the new items before
        // rows are computed for them.
        updatePreviewTable();
        launchCompositePreviewFromAnyThread();
    });
    // A missing controller, a composite of another type or no current action each end in a null
    // pointer here, and then no refresh is scheduled.
    const ActionPtr composite = compositeAsAction();
    const auto *compositeAction = dynamic_cast<const CompositeAction *>(composite.get());
    const ActionPtr current = compositeAction ? compositeAction->getCurrentAction() : ActionPtr();
    if (current && current->actionName() == QLatin1String(removeWhereFromsActionName))
        scheduleWhereFromRefresh();
}

void ProcessingEngine::scheduleWhereFromRefresh()
{
    QPointer<ProcessingEngine> self(this);
    runOnMainThreadAfter(m_whereFromRefreshDelayMs.load(), [self, this] {
        if (!self)
            return;
        // Clearing the store under a run (or under a pass) would take away values being used; wait.
        MainControllerInterface *main = controller();
        // Tries again after another full delay, 6 seconds by default, until no run is in progress
        // and the operation queue is empty.
        if ((main && main->isProcessingRunInProgress()) || m_operationQueue->operationCount() > 0) {
            scheduleWhereFromRefresh();
            return;
        }
        // Cleared before the launch, so that the new pass does not meet the old values in the
        // store. The pass uses whichever action is current by now, which may differ from the one
        // that caused the refresh.
        MetadataStorage::shared().clear();
        launchCompositePreviewFromAnyThread();
    });
}

void ProcessingEngine::reSortOperationFinished(ReSortFileListOperation &reSortOperation)
{
    const std::shared_ptr<const FileList> list = reSortOperation.resortedFileList();
    if (!list)
        return;
    // As after a scan, the number is taken before the hand-over: a pass that ends between here and
    // the launch of the next one must not enable Apply for the old order.
    nextGeneration();
    m_serialQueue->async([this, list] {
        setCurrentFileList(list);
        updatePreviewTable();
        launchCompositePreviewFromAnyThread();
    });
}

void ProcessingEngine::preparePreviewOperationFinished(PreparePreviewOperation &preparePreviewOperation)
{
    systemLog(QStringLiteral("--preparePreviewOperationFinished on ") + threadDescription());
    const std::uint64_t generation = preparePreviewOperation.generation();
    const bool droplet = m_dataModel.dropletMode.value();
    const QString finishingThread = threadDescription();
    // Queued behind the pass's row stores, so Apply comes after every row is in place.
    QPointer<ProcessingEngine> self(this);
    // The number is compared on the main thread at the last moment. If pass 12 ends and a sort
    // mode changes before this block runs, the newest number is 13 or more and the block returns.
    runOnMainThreadAsync([self, this, generation, droplet, finishingThread] {
        if (!self)
            return;
        if (generation != m_workGeneration.load())
            return; // more work was asked for after this pass; the last pass decides
        MainControllerInterface *main = controller();
        if (!droplet) {
            if (main)
                main->enableApplyButton();
            // Emitted even without a controller, so a listener can still learn that the last pass
            // is done.
            emit applyEnabled();
            return;
        }
        applyForDroplet(finishingThread);
    });
}

void ProcessingEngine::applyForDroplet(const QString &finishingThread)
{
    // Both scanOperationFinished() and preparePreviewOperationFinished() can lead here, and
    // several scans may finish in one droplet session. All calls arrive on the main thread, so a
    // plain bool is enough to let just one through.
    if (m_applyWasAlreadyCalledFromDroplet)
        return;
    if (m_shutDown) {
        // The user quit before the run began (its Apply was queued while a start-up alert was up, say):
        // the files are left as they are.
        systemLog(QStringLiteral("The droplet's run was not started: the program is ending."));
        return;
    }
    MainControllerInterface *main = controller();
    if (main)
        main->setPhaseFromDroplet(QCoreApplication::translate("App", "Step 3 out of 3. Processing…"));
    systemLog(QStringLiteral("    now I am calling apply on the main thread on behalf of ") + finishingThread +
              QStringLiteral(". This should only happen once!!"));
    // Set before apply() is called, so that a second request served while apply() is still running
    // would return at the top.
    m_applyWasAlreadyCalledFromDroplet = true;
    if (main)
        main->apply(this);
}

ProcessingEngineViewModel ProcessingEngine::createProcessingEngineViewModel() const
{
    ProcessingEngineViewModel model;
    const auto read = [&] {
        model.currentNumberOfItems = currentFileCount().value_or(0);
        model.currentNumberOfMetadataItems = MetadataStorage::shared().itemCounter();
        const auto operations = m_operationQueue->operations();
        // The model keeps its defaults: stage ready and zero for the item progress. The two totals
        // above are already filled in.
        if (operations.empty())
            return;
        // Only the operation at the front is reported. One that does not implement the interface
        // leaves the stage at ready.
        if (const auto *head = dynamic_cast<const ProcessingEngineOperationType *>(operations.front().get())) {
            model.activeStage = head->type();
            model.currentItemProcessing = head->currentFileCount();
            model.totalItemProcessing = head->totalFileCount();
            model.indeterminateProgress = head->indeterminateProgress();
        }
    };
    // Waiting with sync() for the queue from a block that runs on it would never end, so such a
    // caller reads directly.
    if (m_serialQueue->isCurrent())
        read();
    else
        m_serialQueue->sync(read);
    return model;
}

} // namespace varnelle
