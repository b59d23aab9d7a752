#include "core/engine/EngineOperations.h"

#include "core/engine/PreviewContext.h"
#include "core/engine/ProcessingEngine.h"
#include "core/preview/PreviewData.h"
#include "metadata/store/MetadataStorage.h"

#include <QPointer>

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
        for (const QString &sourcePath : m_dataModelSnapshot.sourceList) {
            if (isCancelled())
                return;
            m_scanner.scan(sourcePath, m_dataModelSnapshot.processFiles, m_dataModelSnapshot.processFolders,
                           m_dataModelSnapshot.processSubFolders);
        }
        m_currentFileList = std::make_shared<const FileList>(std::move(m_scanner.fileList.mutableFiles()));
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
    FileList sorted(fileList.files());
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

void PreparePreviewOperation::main()
{
    if (isCancelled() || !m_action || !m_currentFileList)
        return;
    // Everything the action reads during the pass comes from the snapshot taken at launch.
    ParameterSnapshotScope scope(m_parameters);
    m_action->prepareParametersForPreview();

    constexpr std::size_t batchSize = 64;
    std::vector<std::pair<NodePtr, QVariantMap>> batch;
    batch.reserve(batchSize);
    const auto flush = [&batch] {
        if (batch.empty())
            return;
        runOnMainThreadAsync([rows = std::move(batch)] {
            for (const auto &[node, row] : rows)
                storeRow(node, row);
        });
        batch = {};
        batch.reserve(batchSize);
    };

    bool first = true;
    for (const NodePtr &node : m_currentFileList->files()) {
        if (isCancelled())
            return;
        QVariantMap row;
        QVariantMap context = previewcontext::make(node, m_currentFileCount.load(std::memory_order_relaxed));
        m_action->addPreviewDataFor(node->absolutePathRef(), row, context);
        m_currentFileCount.fetch_add(1, std::memory_order_relaxed);
        if (first) {
            first = false;
            const QStringList keys = row.keys();
            const bool doubleHeight = m_action->doubleHeightRows();
            QPointer<ProcessingEngine> engine(m_processingEngine);
            runOnMainThreadAsync([engine, keys, doubleHeight] {
                if (!engine)
                    return;
                engine->dataModel().columnList.setValue(keys);
                engine->dataModel().doubleHeightPreview.setValue(doubleHeight);
            });
        }
        batch.emplace_back(node, std::move(row));
        if (batch.size() >= batchSize)
            flush();
    }
    if (isCancelled())
        return;
    flush();
    m_processingEngine->preparePreviewOperationFinished(*this);
}

void PreparePreviewOperation::storeRow(const NodePtr &node, const QVariantMap &row)
{
    MetadataStorage &storage = MetadataStorage::shared();
    const PreviewDateFormatter &dates = PreviewData::shared().previewDateFormatter();
    const QString &path = node->absolutePathRef();
    PreviewDisplayRow display;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        const QString &key = it.key();
        const QVariant &value = it.value();
        if (value.canConvert<PreviewDisplayStringWrapper>() && value.typeId() == qMetaTypeId<PreviewDisplayStringWrapper>()) {
            display.insert(key, value.value<PreviewDisplayStringWrapper>());
            continue;
        }
        switch (value.typeId()) {
        case QMetaType::QDateTime: {
            const Date date = Date::fromQDateTime(value.toDateTime());
            storage.store(path, MetadataSource::preview, key, date);
            display.insert(key, date.isDistantPast() ? PreviewDisplayStringWrapper::notPresent()
                                                     : PreviewDisplayStringWrapper::present(dates.string(date)));
            break;
        }
        case QMetaType::QString: {
            const QString text = value.toString();
            storage.store(path, MetadataSource::preview, key, text);
            display.insert(key, text == QLatin1String("----") ? PreviewDisplayStringWrapper::notPresent()
                                                             : PreviewDisplayStringWrapper::present(text));
            break;
        }
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong: {
            const std::int64_t number = value.toLongLong();
            storage.store(path, MetadataSource::preview, key, number);
            display.insert(key, PreviewDisplayStringWrapper::present(QString::number(number)));
            break;
        }
        case QMetaType::Bool: {
            const bool flag = value.toBool();
            storage.store(path, MetadataSource::preview, key, flag);
            display.insert(key, PreviewDisplayStringWrapper::present(flag ? QStringLiteral("true") : QStringLiteral("false")));
            break;
        }
        default:
            break; // other kinds are neither stored nor shown
        }
    }
    PreviewData::shared().addData(path, display);
    static const QString retrieved = QString::fromLatin1(MetadataStorage::retrievedKey);
    storage.store(path, MetadataSource::preview, retrieved, true);
    node->signalDataIsNowReady(MetadataSource::preview);
}

} // namespace varnelle
