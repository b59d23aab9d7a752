#pragma once

#include "metadata/MetadataSource.h"
#include "platform/queues/Queues.h"

#include <QString>

#include <deque>
#include <memory>
#include <mutex>

namespace varnelle {

// A fetch of one source for one node: reads the source, files its values and the "retrieved" flag, then
// tells the node. An operation that finds the flag already stored only tells its node.
class RetrievalOperation : public Operation {
public:
    enum class QueuePriority { normal = 0, high = 4 };

    RetrievalOperation(std::shared_ptr<MetadataNode> node, MetadataSource source, QueuePriority priority);
    void main() override;

    const std::shared_ptr<MetadataNode> &node() const { return m_node; }
    MetadataSource source() const { return m_source; }
    QueuePriority queuePriority() const { return m_priority; }

    // The fetch itself with no tests: reader, flag, signal.
    static void retrieveInformation(const std::shared_ptr<MetadataNode> &node, MetadataSource source);
    // The fetch unless the flag is already stored (waiting for a fetch of the same path and source that
    // is under way on another thread); the node is signalled either way.
    static void fetchOnce(const std::shared_ptr<MetadataNode> &node, MetadataSource source);

private:
    std::shared_ptr<MetadataNode> m_node;
    MetadataSource m_source;
    QueuePriority m_priority;
};

class GetImageIOInformationOperation : public RetrievalOperation {
public:
    explicit GetImageIOInformationOperation(std::shared_ptr<MetadataNode> node);
    static void retrieveInformation(const std::shared_ptr<MetadataNode> &node);
};

class GetAVKitInformationOperation : public RetrievalOperation {
public:
    explicit GetAVKitInformationOperation(std::shared_ptr<MetadataNode> node);
    static void retrieveInformation(const std::shared_ptr<MetadataNode> &node);
};

class GetSpotlightInformationOperation : public RetrievalOperation {
public:
    explicit GetSpotlightInformationOperation(std::shared_ptr<MetadataNode> node);
    static void retrieveInformation(const std::shared_ptr<MetadataNode> &node);
};

// File-system attributes: dates and sizes under the fileSystem source.
class GetBasicInformationOperation : public RetrievalOperation {
public:
    explicit GetBasicInformationOperation(std::shared_ptr<MetadataNode> node);
    static void retrieveInformation(const std::shared_ptr<MetadataNode> &node);
    // Only the attribute read and its stores (no flag, no signal).
    static void storeFileSystemAttributes(const QString &path);
};

// Fetches a source's values for a node on demand, once per path and source between two clears of the
// metadata store, and tells the node when they are there. Queued fetches run one at a time on the
// "DataCoordinator" queue; file-system fetches are started before the others.
class DataCoordinator {
public:
    static DataCoordinator &shared();

    DataCoordinator();
    ~DataCoordinator();
    DataCoordinator(const DataCoordinator &) = delete;
    DataCoordinator &operator=(const DataCoordinator &) = delete;

    // Whether the source's "retrieved" flag is stored for the path.
    bool isDataAvailable(MetadataSource source, const QString &path) const;
    // Queues every fetchable source that is not available for the path.
    void retrieveAllData(const QString &path, const std::shared_ptr<MetadataNode> &node);
    // Queues the source's operation and returns; does nothing for none, exifTool and preview.
    void retrieveDataAsynchronously(const std::shared_ptr<MetadataNode> &node, MetadataSource source);
    // Fetches on the calling thread, unless the source is already fetched for the path, and returns once
    // the node has been signalled.
    void retrieveDataSynchronously(const std::shared_ptr<MetadataNode> &node, MetadataSource source);

    OperationQueue &queue() { return m_queue; }
    // Operations queued and not yet started, by priority (for tests and status).
    int pendingOperationCount() const;

private:
    void runNextPending();

    OperationQueue m_queue;
    mutable std::mutex m_mutex;
    std::deque<std::shared_ptr<RetrievalOperation>> m_highPriority;
    std::deque<std::shared_ptr<RetrievalOperation>> m_normalPriority;
};

} // namespace varnelle
