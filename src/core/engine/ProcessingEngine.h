#pragma once

#include "core/actions/ActionContract.h"
#include "core/engine/ProcessingEngineOperationType.h"

#include <QObject>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace varnelle {

class DataModel;
class FileList;
class KVOResponder;
class OperationQueue;
class PreparePreviewOperation;
class ReSortFileListOperation;
class ScannerOperation;
class SerialQueue;
class StatusUpdateManager;

// The background pipeline between the source list and the preview table: it rescans when the
// sources or the scan settings change, re-sorts when a sort mode changes, and after either (and on
// request) has an action compute one preview row per item. It decides when Apply is enabled: only
// after the last preview pass, when no scan, re-sort or pass is queued or running.
class ProcessingEngine : public QObject {
    Q_OBJECT
public:
    static constexpr const char *removeWhereFromsActionName = "remove wherefroms";
    // Delay of the second preview pass that follows a scan while the where-from action is current
    // (the download records of the index may settle meanwhile).
    static constexpr int defaultWhereFromRefreshDelayMs = 6000;

    static ProcessingEngine &shared();
    // A separate engine over another data model, for tests and tools.
    explicit ProcessingEngine(DataModel &dataModel, QObject *parent = nullptr);
    ~ProcessingEngine() override;

    DataModel &dataModel() const { return m_dataModel; }
    std::shared_ptr<const FileList> currentFileList() const;
    void setCurrentFileList(std::shared_ptr<const FileList> fileList);
    std::optional<std::int64_t> currentFileCount() const;
    OperationQueue &operationQueue() const { return *m_operationQueue; }
    StatusUpdateManager &statusUpdateManager() const { return *m_statusUpdateManager; }
    bool applyWasAlreadyCalledFromDroplet() const { return m_applyWasAlreadyCalledFromDroplet; }
    void setWhereFromRefreshDelayMs(int milliseconds) { m_whereFromRefreshDelayMs = milliseconds; }

    // Installs the listeners (global settings, source list, droplet mode, sort modes); the first
    // scan starts at once. Main thread, once.
    void startListening();
    // The program is ending: every operation is cancelled and the running one waited for (queued
    // main-thread work is served meanwhile), then both queues end. Later launches do nothing, and a
    // droplet's Apply that has not begun never begins.
    void shutDown();

    ProcessingEngineViewModel createProcessingEngineViewModel() const;
    // A rescan from a fresh snapshot; cancels everything queued or running. Main thread.
    void launchScanOperation();
    // Queues one preview pass of the action over the current list (nothing without a list). Any
    // thread; the action's parameters are copied on the main thread.
    void launchPreparePreviewOperation(const ActionPtr &action);
    void launchReSortOperation();
    // Shows the preview tab and hands the current items to the table.
    void updatePreviewTable();

    // Called by the operations on their own thread.
    void scanOperationFinished(ScannerOperation &scanOperation);
    void reSortOperationFinished(ReSortFileListOperation &reSortOperation);
    void preparePreviewOperationFinished(PreparePreviewOperation &preparePreviewOperation);

signals:
    // Emitted on the main thread each time Apply is enabled (the controller's enableApplyButton is
    // called just before).
    void applyEnabled();

private:
    // A source-list change: the scan is launched when the main thread is next free, so that a drop of
    // thousands of paths, added one by one, costs one snapshot and one scan instead of one per path.
    void scheduleScanOperation();
    void queuePreviewPass(const ActionPtr &action, std::uint64_t generation);
    void launchCompositePreviewFromAnyThread();
    void scheduleWhereFromRefresh();
    // The droplet run's Apply, once; main thread.
    void applyForDroplet(const QString &finishingThread);
    ActionPtr compositeAsAction() const;
    std::uint64_t nextGeneration() { return ++m_workGeneration; }

    DataModel &m_dataModel;
    std::unique_ptr<StatusUpdateManager> m_statusUpdateManager;
    std::vector<std::unique_ptr<KVOResponder>> m_kvoResponders;
    std::unique_ptr<SerialQueue> m_serialQueue;
    std::unique_ptr<OperationQueue> m_operationQueue;
    mutable std::mutex m_stateMutex; // guards the list and the count (read from several threads)
    std::shared_ptr<const FileList> m_currentFileList;
    std::optional<std::int64_t> m_currentFileCount;
    bool m_applyWasAlreadyCalledFromDroplet = false; // main thread
    bool m_shutDown = false;                         // main thread
    std::atomic<int> m_whereFromRefreshDelayMs{defaultWhereFromRefreshDelayMs};
    // Every launch and every hand-over that will launch more work takes a new number. A preview pass
    // may enable Apply only when its number is still the newest: nothing was asked for after it.
    std::atomic<std::uint64_t> m_workGeneration{0};
    std::atomic<bool> m_scanLaunchPending{false};
};

} // namespace varnelle
