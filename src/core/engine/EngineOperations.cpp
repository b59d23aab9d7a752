#include "core/engine/EngineOperations.h"

#include "core/engine/PreviewContext.h"
#include "core/engine/ProcessingEngine.h"
#include "core/preview/PreviewData.h"
#include "metadata/attributes/CustomFileManager.h"
#include "metadata/store/MetadataStorage.h"

#include <QPointer>
#include <QSet>

#include <condition_variable>
#include <mutex>

namespace varnelle {

ScannerOperation::ScannerOperation(DataModelSnapshot dataModelSnapshot, ProcessingEngine *processingEngine)
    : m_processingEngine(processingEngine), m_dataModelSnapshot(std::move(dataModelSnapshot))
{
    m_scanner.setCancellationCheck([this] { return isCancelled(); });
}

void ScannerOperation::main()
{
    if (isCancelled())
        return;
    if (m_dataModelSnapshot.sourceList.isEmpty()) {
        m_currentFileList = std::make_shared<const FileList>();
    } else {
        m_scanner.firstSortMode = m_dataModelSnapshot.firstSortMode;
        m_scanner.secondSortMode = m_dataModelSnapshot.secondSortMode;
        const QStringList &sources = m_dataModelSnapshot.sourceList;
        const std::vector<std::optional<bool>> &kinds = m_dataModelSnapshot.sourceKinds;
        m_scanner.fileList.mutableFiles().reserve(size_t(sources.size()));
        for (qsizetype i = 0; i < sources.size(); ++i) {
            if (isCancelled())
                return;
            m_scanner.scan(sources.at(i), m_dataModelSnapshot.processFiles, m_dataModelSnapshot.processFolders,
                           m_dataModelSnapshot.processSubFolders,
                           size_t(i) < kinds.size() ? kinds[size_t(i)] : std::nullopt);
        }
        m_scanner.sortFileList();
        if (isCancelled())
            return;
        m_currentFileList = std::make_shared<const FileList>(std::move(m_scanner.fileList));
    }
    if (isCancelled())
        return;
    m_processingEngine->scanOperationFinished(*this);
}

ReSortFileListOperation::ReSortFileListOperation(ProcessingEngine *processingEngine,
                                                 std::shared_ptr<const FileList> fileList,
                                                 DataModelSnapshot dataModelSnapshot)
    : m_processingEngine(processingEngine),
      m_fileList(std::move(fileList)),
      m_dataModelSnapshot(std::move(dataModelSnapshot)),
      m_totalFileCount(m_fileList ? std::int64_t(m_fileList->files().size()) : 0)
{
}

FileList ReSortFileListOperation::reSort(const FileList &fileList, qint64 firstSortMode, qint64 secondSortMode,
                                         const std::function<bool()> &isCancelled)
{
    FileList sorted(fileList.files(), fileList.context());
    sorted.sort(firstSortMode, secondSortMode, isCancelled);
    return sorted;
}

void ReSortFileListOperation::main()
{
    if (isCancelled() || !m_fileList)
        return;
    m_resortedFileList = std::make_shared<const FileList>(reSort(*m_fileList, m_dataModelSnapshot.firstSortMode,
                                                                 m_dataModelSnapshot.secondSortMode,
                                                                 [this] { return isCancelled(); }));
    if (isCancelled())
        return;
    m_processingEngine->reSortOperationFinished(*this);
}

PreparePreviewOperation::PreparePreviewOperation(ActionPtr action, ParameterSnapshot parameters,
                                                 std::shared_ptr<const FileList> fileList,
                                                 ProcessingEngine *processingEngine, std::uint64_t generation)
    : m_totalFileCount(fileList ? std::int64_t(fileList->files().size()) : 0),
      m_action(std::move(action)),
      m_parameters(std::move(parameters)),
      m_currentFileList(std::move(fileList)),
      m_processingEngine(processingEngine),
      m_generation(generation)
{
    Node::setPreviewPassesInFlight(+1);
}

PreparePreviewOperation::~PreparePreviewOperation()
{
    Node::setPreviewPassesInFlight(-1);
}

namespace {
std::function<PreparePreviewOperation::Clock::time_point()> &previewClock()
{
    static std::function<PreparePreviewOperation::Clock::time_point()> now;
    return now;
}
} // namespace

void PreparePreviewOperation::setClock(std::function<Clock::time_point()> now)
{
    previewClock() = std::move(now);
}

// The rows are made here rather than on the main thread, which then only files them.
struct PreparePreviewOperation::ReadyRows {
    explicit ReadyRows(MetadataStorage &store) : store(&store) {}

    MetadataStorage *store; // of every node of the list
    std::vector<NodePtr> nodes;
    std::vector<HashedPath> paths;
    std::vector<MetadataStorage::PathValues> values; // until prepared
    MetadataStorage::PreparedValues prepared;
    std::vector<PreviewDisplayRow> displays;

    bool empty() const { return nodes.empty(); }
    std::size_t size() const { return nodes.size(); }
    void reserve(std::size_t count)
    {
        nodes.reserve(count);
        paths.reserve(count);
        values.reserve(count);
        displays.reserve(count);
    }
    void add(PreviewRowBuilder &builder, const NodePtr &node, const QVariantMap &row)
    {
        nodes.push_back(node);
        MetadataStorage::PathValues &filed = values.emplace_back();
        displays.push_back(builder.build(node->absolutePathRef(), row, filed));
        paths.emplace_back(filed.fullPath, *filed.pathHash);
    }
    // The store's part made ready; what is left of the last batch's goes here.
    void prepare()
    {
        std::vector<MetadataStorage::PathValues> filed;
        filed.reserve(nodes.capacity());
        filed.swap(values);
        prepared = store->prepare(std::move(filed));
    }
    // Once filed (main thread): lets go of the rows, keeps the room.
    void clearFiled()
    {
        nodes.clear();
        paths.clear();
        displays.clear();
    }
};

// Hands the rows of a pass to the main thread. A batch comes back once filed, to be filled again: its
// room is made once, and what this thread made for it is freed here, not on the main thread. A pass
// faster than the main thread waits once `maximumRowsOnTheWay` rows are not yet filed, so that they do
// not pile up in memory.
class PreparePreviewOperation::RowHandOver {
public:
    explicit RowHandOver(MetadataStorage &store) : m_store(store), m_spent(std::make_shared<Spent>()) { renew(); }

    bool empty() const { return m_rows->empty(); }
    std::size_t size() const { return m_rows->size(); }
    void add(PreviewRowBuilder &builder, const NodePtr &node, const QVariantMap &row) { m_rows->add(builder, node, row); }
    // Waits first, when `mayWait`, while too many rows are on their way, until `cancelled()`, which is
    // looked at every few milliseconds.
    void handOver(bool mayWait, const std::function<bool()> &cancelled)
    {
        {
            std::unique_lock lock(m_spent->lock);
            while (mayWait && m_spent->rowsOnTheWay >= maximumRowsOnTheWay && !cancelled())
                m_spent->filed.wait_for(lock, std::chrono::milliseconds(10));
            m_spent->rowsOnTheWay += m_rows->size();
        }
        auto onTheWay = std::make_shared<OnTheWay>(m_spent, m_rows->size());
        m_rows->prepare();
        runOnMainThreadAsync([rows = std::move(m_rows), spent = m_spent, onTheWay = std::move(onTheWay)] {
            storeRows(*rows);
            rows->clearFiled();
            spent->giveBack(rows);
        });
        renew();
    }

private:
    // Shared with the blocks that carry the batches, which may outlive the pass.
    struct Spent {
        // More than this many batches come back only when the main thread fell far behind.
        static constexpr std::size_t kept = 8;
        std::mutex lock;
        std::condition_variable filed;
        std::vector<std::shared_ptr<ReadyRows>> rows;
        std::size_t rowsOnTheWay = 0;
        void giveBack(const std::shared_ptr<ReadyRows> &batch)
        {
            const std::lock_guard locked(lock);
            if (rows.size() < kept)
                rows.push_back(batch);
        }
        std::shared_ptr<ReadyRows> take()
        {
            const std::lock_guard locked(lock);
            if (rows.empty())
                return nullptr;
            std::shared_ptr<ReadyRows> batch = std::move(rows.back());
            rows.pop_back();
            return batch;
        }
    };
    // A batch's rows leave the count once its block has run, or was dropped unrun.
    struct OnTheWay {
        OnTheWay(std::shared_ptr<Spent> spent, std::size_t rows) : spent(std::move(spent)), rows(rows) {}
        OnTheWay(const OnTheWay &) = delete;
        OnTheWay &operator=(const OnTheWay &) = delete;
        ~OnTheWay()
        {
            {
                const std::lock_guard locked(spent->lock);
                spent->rowsOnTheWay -= rows;
            }
            spent->filed.notify_all();
        }
        std::shared_ptr<Spent> spent;
        std::size_t rows;
    };
    void renew()
    {
        m_rows = m_spent->take();
        if (!m_rows) {
            m_rows = std::make_shared<ReadyRows>(m_store);
            m_rows->reserve(rowsPerHandOver);
        }
    }
    MetadataStorage &m_store;
    std::shared_ptr<Spent> m_spent;
    std::shared_ptr<ReadyRows> m_rows;
};

namespace {
// Room for every row of the pass in the metadata store and the preview rows, made once at its start.
void reservePreviewRows(MetadataStorage &store, qsizetype rowCount)
{
    store.reserve(rowCount);
    runOnMainThreadAsync([rowCount] { PreviewData::shared().reserve(rowCount); });
}
} // namespace

void PreparePreviewOperation::main()
{
    if (isCancelled() || !m_action || !m_currentFileList)
        return;
    // Everything the action reads during the pass comes from the snapshot taken at launch.
    ParameterSnapshotScope scope(m_parameters);
    m_action->prepareParametersForPreview();
    const std::vector<NodePtr> &files = m_currentFileList->files();
    CustomFileManager::instance().reserveCache(qsizetype(files.size()));
    MetadataStorage &store = (files.empty() ? m_currentFileList->context() : files.front()->context()).storage();
    reservePreviewRows(store, qsizetype(files.size()));
    PreviewRowBuilder rowBuilder(store);

    const std::function<Clock::time_point()> now = previewClock() ? previewClock() : [] { return Clock::now(); };
    RowHandOver batch(store);
    Clock::time_point lastHandOver = now();
    // On the main thread itself (a test's direct call) nothing is stored before the pass ends.
    const bool mayWait = !isMainThread();
    const auto flush = [this, &batch, &lastHandOver, &now, mayWait] {
        lastHandOver = now();
        if (!batch.empty())
            batch.handOver(mayWait, [this] { return isCancelled(); });
    };

    bool first = true;
    // The columns are the keys of every row: a key that only later rows carry adds its column then.
    QSet<QString> columnKeys;
    // One context map serves every item: reset, not rebuilt, unless an action changed its keys.
    QVariantMap context;
    // The file-system attributes the action asks of each item are read ahead on a few more threads,
    // which end before this function returns.
    CustomFileManager::ReadAhead readAhead(
        CustomFileManager::instance(), qsizetype(files.size()),
        [&files](qsizetype index) -> const QString & { return files[std::size_t(index)]->absolutePathRef(); },
        [this] { return isCancelled(); });
    for (std::size_t index = 0; index < files.size(); ++index) {
        if (isCancelled())
            return;
        readAhead.enter(qsizetype(index));
        const NodePtr &node = files[index];
        QVariantMap row;
        previewcontext::reset(context, node, m_currentFileCount.load(std::memory_order_relaxed));
        m_action->addPreviewDataFor(node->absolutePathRef(), row, context);
        m_currentFileCount.fetch_add(1, std::memory_order_relaxed);
        bool newKeys = false;
        for (auto key = row.keyBegin(); key != row.keyEnd(); ++key)
            if (!columnKeys.contains(*key)) {
                columnKeys.insert(*key);
                newKeys = true;
            }
        if (first || newKeys) {
            QStringList keys(columnKeys.begin(), columnKeys.end());
            keys.sort();
            const bool setHeight = first;
            const bool doubleHeight = first && m_action->doubleHeightRows();
            first = false;
            QPointer<ProcessingEngine> engine(m_processingEngine);
            runOnMainThreadAsync([engine, keys, setHeight, doubleHeight] {
                if (!engine)
                    return;
                engine->dataModel().columnList.setValue(keys);
                if (setHeight)
                    engine->dataModel().doubleHeightPreview.setValue(doubleHeight);
            });
        }
        batch.add(rowBuilder, node, row);
        if (batch.size() >= rowsPerHandOver || now() - lastHandOver >= handOverInterval)
            flush();
    }
    if (isCancelled())
        return;
    flush();
    m_processingEngine->preparePreviewOperationFinished(*this);
}

void PreparePreviewOperation::storeRow(const NodePtr &node, const QVariantMap &row)
{
    PreviewRowBuilder builder(node->context().storage());
    ReadyRows rows(node->context().storage());
    rows.add(builder, node, row);
    rows.prepare();
    storeRows(rows);
    rows.clearFiled();
}

void PreparePreviewOperation::storeRows(ReadyRows &rows)
{
    if (rows.empty())
        return;
    // The values of all the rows, each with its "retrieved" mark, go to the store in one batch, before
    // any observer is told. A row keeps only its ready display values and notes the rest, which its
    // cells read from the store (and format) when they are drawn.
    rows.store->storePrepared(rows.prepared);
    PreviewData &previews = PreviewData::shared();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        previews.addData(rows.paths[i], std::move(rows.displays[i]));
        rows.nodes[i]->signalDataIsNowReady(MetadataSource::preview);
    }
}

} // namespace varnelle
