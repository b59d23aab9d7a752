#include "metadata/coordinator/DataCoordinator.h"

#include "metadata/readers/AVKitHelper.h"
#include "metadata/readers/FileSystemReader.h"
#include "metadata/readers/ImageIOHelper.h"
#include "metadata/readers/SpotlightHelper.h"
#include "metadata/store/MetadataStorage.h"

namespace varnelle {

namespace {

const QString retrievedKey = QString::fromLatin1(MetadataStorage::retrievedKey);

} // namespace

DataCoordinator::ReaderTable DataCoordinator::standardReaders()
{
    return {
        {MetadataSource::imageIO, {&ImageIOHelper::shared(), QueuePriority::normal}},
        {MetadataSource::avKit, {&AVKitHelper::shared(), QueuePriority::normal}},
        {MetadataSource::spotlight, {&SpotlightHelper::shared(), QueuePriority::normal}},
        {MetadataSource::fileSystem, {&FileSystemReader::shared(), QueuePriority::high}},
    };
}

DataCoordinator &DataCoordinator::shared()
{
    static DataCoordinator *instance = new DataCoordinator;
    return *instance;
}

DataCoordinator::DataCoordinator(ReaderTable readers, MetadataStorage *storage)
    : m_readers(std::move(readers)),
      m_storage(storage ? storage : &MetadataStorage::shared()),
      m_queue(QStringLiteral("DataCoordinator"))
{
}

DataCoordinator::~DataCoordinator()
{
    m_queue.cancelAllOperations();
    m_queue.waitUntilAllOperationsAreFinished();
}

bool DataCoordinator::isDataAvailable(MetadataSource source, const QString &path) const
{
    return m_storage->boolValueExistsAndIsTrue(path, retrievedKey, source);
}

void DataCoordinator::retrieveAllData(const QString &path, const std::shared_ptr<MetadataNode> &node)
{
    for (const MetadataSource source : allMetadataSources)
        if (!isDataAvailable(source, path))
            retrieveDataAsynchronously(node, source);
}

void DataCoordinator::retrieveDataAsynchronously(const std::shared_ptr<MetadataNode> &node, MetadataSource source)
{
    const auto entry = m_readers.find(source);
    if (!node || entry == m_readers.end())
        return;
    {
        const std::lock_guard lock(m_mutex);
        (entry->second.priority == QueuePriority::high ? m_highPriority : m_normalPriority).push_back({node, source});
    }
    // The queue runs one step per queued fetch; each step takes the most urgent waiting fetch, so
    // file-system fetches overtake the others that are still waiting.
    m_queue.addOperation([this](const Operation &operation) {
        if (!operation.isCancelled())
            runNextPending();
    });
}

void DataCoordinator::runNextPending()
{
    Pending next;
    {
        const std::lock_guard lock(m_mutex);
        std::deque<Pending> &list = m_highPriority.empty() ? m_normalPriority : m_highPriority;
        if (list.empty())
            return;
        next = std::move(list.front());
        list.pop_front();
    }
    fetchOnce(next.node, next.source);
}

void DataCoordinator::retrieveDataSynchronously(const std::shared_ptr<MetadataNode> &node, MetadataSource source)
{
    fetchOnce(node, source);
}

WrappedMetaDataValue DataCoordinator::valueAlone(const std::shared_ptr<MetadataNode> &node, MetadataSource source,
                                                 const QString &key)
{
    if (!node)
        return {};
    const QString path = node->absolutePath();
    const auto entry = m_readers.find(source);
    if (entry != m_readers.end() && !isDataAvailable(source, path)) {
        if (std::optional<WrappedMetaDataValue> value = entry->second.reader->valueAloneFor(path, key))
            return *value;
        fetchOnce(node, source);
    }
    return m_storage->getWrappedValue(path, key, source);
}

void DataCoordinator::fetchOnce(const std::shared_ptr<MetadataNode> &node, MetadataSource source)
{
    if (!node || !isFetchedOnDemand(source))
        return;
    // Fetches of the same path and source in flight on other threads (a queued one, a node asking
    // synchronously): the later asker waits for the earlier and then finds the flag.
    const QString path = node->absolutePath();
    const QPair<QString, int> key(path, int(source));
    {
        std::unique_lock lock(m_inFlightMutex);
        m_inFlightFinished.wait(lock, [&] { return !m_inFlight.contains(key); });
        if (isDataAvailable(source, path)) {
            lock.unlock();
            // Already fetched, perhaps for another node of the same file: this node is told as well.
            node->signalDataIsNowReady(source);
            return;
        }
        m_inFlight.insert(key);
    }
    retrieveInformation(node, source);
    {
        const std::lock_guard lock(m_inFlightMutex);
        m_inFlight.remove(key);
    }
    m_inFlightFinished.notify_all();
}

void DataCoordinator::retrieveInformation(const std::shared_ptr<MetadataNode> &node, MetadataSource source)
{
    const auto entry = m_readers.find(source);
    if (!node || entry == m_readers.end())
        return;
    const QString path = node->absolutePath();
    // The flag is filed with the values, and the signal sent after both, so an observer that reads the
    // store on the signal finds them all.
    std::vector<MetadataStorage::KeyedValue> values = entry->second.reader->storedValuesFor(path);
    values.emplace_back(retrievedKey, WrappedMetaDataValue::boolValue(true));
    m_storage->storeAll(path, source, std::move(values));
    node->signalDataIsNowReady(source);
}

int DataCoordinator::pendingOperationCount() const
{
    const std::lock_guard lock(m_mutex);
    return int(m_highPriority.size() + m_normalPriority.size());
}

} // namespace varnelle
