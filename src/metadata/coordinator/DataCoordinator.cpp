#include "metadata/coordinator/DataCoordinator.h"

#include "metadata/readers/AVKitHelper.h"
#include "metadata/readers/ImageIOHelper.h"
#include "metadata/readers/SpotlightHelper.h"
#include "metadata/store/MetadataStorage.h"
#include "platform/files/FileAttributes.h"

#include <QLocale>
#include <QPair>
#include <QSet>

#include <condition_variable>

namespace varnelle {

namespace {

const QString retrievedKey = QString::fromLatin1(MetadataStorage::retrievedKey);

QString roundedUpQuotient(std::int64_t n, std::int64_t divisor)
{
    return QString::number(n / divisor + (n % divisor != 0 ? 1 : 0));
}

void readSource(const QString &path, MetadataSource source)
{
    switch (source) {
    case MetadataSource::imageIO:
        ImageIOHelper::shared().retrieveAndStoreAllTagsFor(path);
        break;
    case MetadataSource::avKit:
        AVKitHelper::shared().retrieveAndStoreAllTagsFor(path);
        break;
    case MetadataSource::spotlight:
        SpotlightHelper::shared().retrieveAndStoreAllTagsFor(path);
        break;
    case MetadataSource::fileSystem:
        GetBasicInformationOperation::storeFileSystemAttributes(path);
        break;
    default:
        break;
    }
}

bool isFetchedHere(MetadataSource source)
{
    return source == MetadataSource::imageIO || source == MetadataSource::avKit || source == MetadataSource::spotlight
        || source == MetadataSource::fileSystem;
}

} // namespace

RetrievalOperation::RetrievalOperation(std::shared_ptr<MetadataNode> node, MetadataSource source,
                                       QueuePriority priority)
    : m_node(std::move(node)), m_source(source), m_priority(priority)
{
}

void RetrievalOperation::main()
{
    if (isCancelled() || !m_node)
        return;
    fetchOnce(m_node, m_source);
}

void RetrievalOperation::fetchOnce(const std::shared_ptr<MetadataNode> &node, MetadataSource source)
{
    if (!node || !isFetchedHere(source))
        return;
    // Fetches of the same path and source in flight on other threads (a queued one, a node asking
    // synchronously): the later asker waits for the earlier and then finds the flag.
    static std::mutex mutex;
    static std::condition_variable finished;
    static QSet<QPair<QString, int>> inFlight;
    const QString path = node->absolutePath();
    const QPair<QString, int> key(path, int(source));
    {
        std::unique_lock lock(mutex);
        finished.wait(lock, [&] { return !inFlight.contains(key); });
        if (MetadataStorage::shared().boolValueExistsAndIsTrue(path, retrievedKey, source)) {
            lock.unlock();
            // Already fetched, perhaps for another node of the same file: this node is told as well.
            node->signalDataIsNowReady(source);
            return;
        }
        inFlight.insert(key);
    }
    readSource(path, source);
    MetadataStorage::shared().store(path, source, retrievedKey, true);
    {
        const std::lock_guard lock(mutex);
        inFlight.remove(key);
    }
    finished.notify_all();
    node->signalDataIsNowReady(source);
}

void RetrievalOperation::retrieveInformation(const std::shared_ptr<MetadataNode> &node, MetadataSource source)
{
    if (!node || !isFetchedHere(source))
        return;
    const QString path = node->absolutePath();
    readSource(path, source);
    // The flag is stored after the values, and the signal sent after the flag, so an observer that reads
    // the store on the signal finds both.
    MetadataStorage::shared().store(path, source, retrievedKey, true);
    node->signalDataIsNowReady(source);
}

GetImageIOInformationOperation::GetImageIOInformationOperation(std::shared_ptr<MetadataNode> node)
    : RetrievalOperation(std::move(node), MetadataSource::imageIO, QueuePriority::normal)
{
}

void GetImageIOInformationOperation::retrieveInformation(const std::shared_ptr<MetadataNode> &node)
{
    RetrievalOperation::retrieveInformation(node, MetadataSource::imageIO);
}

GetAVKitInformationOperation::GetAVKitInformationOperation(std::shared_ptr<MetadataNode> node)
    : RetrievalOperation(std::move(node), MetadataSource::avKit, QueuePriority::normal)
{
}

void GetAVKitInformationOperation::retrieveInformation(const std::shared_ptr<MetadataNode> &node)
{
    RetrievalOperation::retrieveInformation(node, MetadataSource::avKit);
}

GetSpotlightInformationOperation::GetSpotlightInformationOperation(std::shared_ptr<MetadataNode> node)
    : RetrievalOperation(std::move(node), MetadataSource::spotlight, QueuePriority::normal)
{
}

void GetSpotlightInformationOperation::retrieveInformation(const std::shared_ptr<MetadataNode> &node)
{
    RetrievalOperation::retrieveInformation(node, MetadataSource::spotlight);
}

GetBasicInformationOperation::GetBasicInformationOperation(std::shared_ptr<MetadataNode> node)
    : RetrievalOperation(std::move(node), MetadataSource::fileSystem, QueuePriority::high)
{
}

void GetBasicInformationOperation::retrieveInformation(const std::shared_ptr<MetadataNode> &node)
{
    RetrievalOperation::retrieveInformation(node, MetadataSource::fileSystem);
}

void GetBasicInformationOperation::storeFileSystemAttributes(const QString &path)
{
    const std::optional<FileAttributeSet> attributes = FileAttributes::read(path);
    if (!attributes)
        return;
    // One batch: a sort by date or size reads this for every item of a large list.
    std::vector<MetadataStorage::KeyedValue> values;
    values.reserve(7);
    if (const std::optional<Date> creation = attributes->creationDateValue())
        values.emplace_back(QStringLiteral("creation_date"), WrappedMetaDataValue::dateValue(*creation));
    values.emplace_back(QStringLiteral("modification_date"), WrappedMetaDataValue::dateValue(attributes->modificationDateValue()));
    const std::int64_t n = attributes->size;
    values.emplace_back(QStringLiteral("size"), WrappedMetaDataValue::nsInteger(n));
    values.emplace_back(QStringLiteral("size_in_bytes"), WrappedMetaDataValue::stringValue(QString::number(n)));
    values.emplace_back(QStringLiteral("human_readable_size"),
                        WrappedMetaDataValue::stringValue(QLocale().formattedDataSize(n, 1, QLocale::DataSizeSIFormat)));
    values.emplace_back(QStringLiteral("size_in_kb"), WrappedMetaDataValue::stringValue(roundedUpQuotient(n, 1024)));
    values.emplace_back(QStringLiteral("size_in_mb"), WrappedMetaDataValue::stringValue(roundedUpQuotient(n, 1048576)));
    MetadataStorage::shared().storeAll(path, MetadataSource::fileSystem, std::move(values));
}

DataCoordinator &DataCoordinator::shared()
{
    static DataCoordinator *instance = new DataCoordinator;
    return *instance;
}

DataCoordinator::DataCoordinator() : m_queue(QStringLiteral("DataCoordinator")) {}

DataCoordinator::~DataCoordinator()
{
    m_queue.cancelAllOperations();
    m_queue.waitUntilAllOperationsAreFinished();
}

bool DataCoordinator::isDataAvailable(MetadataSource source, const QString &path) const
{
    return MetadataStorage::shared().boolValueExistsAndIsTrue(path, retrievedKey, source);
}

void DataCoordinator::retrieveAllData(const QString &path, const std::shared_ptr<MetadataNode> &node)
{
    for (const MetadataSource source : allMetadataSources)
        if (!isDataAvailable(source, path))
            retrieveDataAsynchronously(node, source);
}

void DataCoordinator::retrieveDataAsynchronously(const std::shared_ptr<MetadataNode> &node, MetadataSource source)
{
    std::shared_ptr<RetrievalOperation> operation;
    switch (source) {
    case MetadataSource::imageIO:
        operation = std::make_shared<GetImageIOInformationOperation>(node);
        break;
    case MetadataSource::avKit:
        operation = std::make_shared<GetAVKitInformationOperation>(node);
        break;
    case MetadataSource::spotlight:
        operation = std::make_shared<GetSpotlightInformationOperation>(node);
        break;
    case MetadataSource::fileSystem:
        operation = std::make_shared<GetBasicInformationOperation>(node);
        break;
    default:
        return;
    }
    {
        const std::lock_guard lock(m_mutex);
        if (operation->queuePriority() == RetrievalOperation::QueuePriority::high)
            m_highPriority.push_back(operation);
        else
            m_normalPriority.push_back(operation);
    }
    // The queue runs one step per queued operation; each step takes the most urgent waiting operation,
    // so file-system fetches overtake the others that are still waiting.
    m_queue.addOperation([this](const Operation &) { runNextPending(); });
}

void DataCoordinator::runNextPending()
{
    std::shared_ptr<RetrievalOperation> next;
    {
        const std::lock_guard lock(m_mutex);
        std::deque<std::shared_ptr<RetrievalOperation>> &list = m_highPriority.empty() ? m_normalPriority : m_highPriority;
        if (list.empty())
            return;
        next = std::move(list.front());
        list.pop_front();
    }
    next->main();
}

void DataCoordinator::retrieveDataSynchronously(const std::shared_ptr<MetadataNode> &node, MetadataSource source)
{
    RetrievalOperation::fetchOnce(node, source);
}

int DataCoordinator::pendingOperationCount() const
{
    const std::lock_guard lock(m_mutex);
    return int(m_highPriority.size() + m_normalPriority.size());
}

} // namespace varnelle
