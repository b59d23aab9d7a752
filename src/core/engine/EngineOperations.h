#pragma once

#include "core/actions/ActionContract.h"
#include "core/engine/ProcessingEngineOperationType.h"
#include "core/model/DataModel.h"
#include "core/model/FileScanner.h"
#include "platform/queues/Queues.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace varnelle {

class ProcessingEngine;

// Turns the source paths of a snapshot into one sorted list.
class ScannerOperation : public Operation, public ProcessingEngineOperationType {
public:
    ScannerOperation(DataModelSnapshot dataModelSnapshot, ProcessingEngine *processingEngine);
    void main() override;

    std::int64_t currentFileCount() const override { return m_scanner.currentTotalItemsScanned(); }
    std::int64_t totalFileCount() const override { return m_scanner.currentTotalItemsScanned(); }
    ProcessingOperationTypeEnum type() const override { return ProcessingOperationTypeEnum::scanning; }
    bool indeterminateProgress() const override { return m_scanner.isSorting(); }

    const DataModelSnapshot &dataModelSnapshot() const { return m_dataModelSnapshot; }
    // Present once the scan has produced its list (an empty list for an empty source list).
    std::shared_ptr<const FileList> currentFileList() const { return m_currentFileList; }

private:
    ProcessingEngine *m_processingEngine;
    DataModelSnapshot m_dataModelSnapshot;
    FileScanner m_scanner;
    std::shared_ptr<const FileList> m_currentFileList;
};

// Sorts an existing list again under new sort modes, into a new list.
class ReSortFileListOperation : public Operation, public ProcessingEngineOperationType {
public:
    ReSortFileListOperation(ProcessingEngine *processingEngine, std::shared_ptr<const FileList> fileList,
                            DataModelSnapshot dataModelSnapshot);
    void main() override;

    std::int64_t currentFileCount() const override { return 0; }
    std::int64_t totalFileCount() const override { return m_totalFileCount; }
    ProcessingOperationTypeEnum type() const override { return ProcessingOperationTypeEnum::resorting; }
    bool indeterminateProgress() const override { return true; }

    std::shared_ptr<const FileList> resortedFileList() const { return m_resortedFileList; }
    static FileList reSort(const FileList &fileList, qint64 firstSortMode, qint64 secondSortMode,
                           const std::function<bool()> &isCancelled = {});

private:
    ProcessingEngine *m_processingEngine;
    std::shared_ptr<const FileList> m_fileList;
    DataModelSnapshot m_dataModelSnapshot;
    std::int64_t m_totalFileCount;
    std::shared_ptr<const FileList> m_resortedFileList;
};

// Asks an action for one preview row per item and stores the rows, in order, on the main thread.
// The action's parameters are read from a snapshot taken when the pass was launched. A cancelled
// pass stops at the next item and reports nothing.
class PreparePreviewOperation : public Operation, public ProcessingEngineOperationType {
public:
    // Rows go to the main thread in batches: once this many are waiting, or once a row is done this
    // long after the last hand-over, whichever comes first. A fast action's rows take few hops; a slow
    // action's rows show as they come.
    static constexpr std::size_t rowsPerHandOver = 64;
    static constexpr std::chrono::milliseconds handOverInterval{50};
    // A pass faster than the main thread waits before handing over more once this many rows are on their
    // way there, so that they do not pile up in memory; the main thread has plenty to do meanwhile.
    static constexpr std::size_t maximumRowsOnTheWay = 2048;
    // The clock the interval is measured by. Tests put their own in place; nullptr puts the steady clock back.
    using Clock = std::chrono::steady_clock;
    static void setClock(std::function<Clock::time_point()> now);

    PreparePreviewOperation(ActionPtr action, ParameterSnapshot parameters, std::shared_ptr<const FileList> fileList,
                            ProcessingEngine *processingEngine, std::uint64_t generation);
    ~PreparePreviewOperation() override;
    void main() override;

    std::int64_t currentFileCount() const override { return m_currentFileCount.load(std::memory_order_relaxed); }
    std::int64_t totalFileCount() const override { return m_totalFileCount; }
    ProcessingOperationTypeEnum type() const override { return ProcessingOperationTypeEnum::previewing; }
    bool indeterminateProgress() const override { return false; }

    const ActionPtr &action() const { return m_action; }
    std::uint64_t generation() const { return m_generation; }

    // Turns a row into display values and stores it for the item (main thread).
    static void storeRow(const NodePtr &node, const QVariantMap &row);

private:
    // Rows made ready on the pass's thread, in the order of their items, for the main thread to file.
    struct ReadyRows;
    class RowHandOver;
    // Files ready rows, with one hop to the metadata store for all of them (main thread).
    static void storeRows(ReadyRows &rows);

    std::atomic<std::int64_t> m_currentFileCount{0};
    std::int64_t m_totalFileCount;
    ActionPtr m_action;
    ParameterSnapshot m_parameters;
    std::shared_ptr<const FileList> m_currentFileList;
    ProcessingEngine *m_processingEngine;
    std::uint64_t m_generation;
};

} // namespace varnelle
