#pragma once

#include "metadata/MetadataSource.h"
#include "platform/queues/Queues.h"

#include <QPair>
#include <QSet>
#include <QString>

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace varnelle {

class MetadataReader;
class MetadataStorage;
class WrappedMetaDataValue;

// Fetches a source's values for a node on demand, once per path and source between two clears of the
// metadata store, and tells the node when they are there. A table names the reader of every source it
// fetches; the others (none, exifTool, preview) have producers of their own. Queued fetches run one at a
// time on the "DataCoordinator" queue; high-priority ones (the file system) are started before the others.
class DataCoordinator {
public:
    enum class QueuePriority { normal = 0, high = 4 };

    // How one source is fetched. The reader outlives the coordinator.
    struct SourceReader {
        const MetadataReader *reader = nullptr;
        QueuePriority priority = QueuePriority::normal;
    };
    using ReaderTable = std::map<MetadataSource, SourceReader>;

    // The program's readers: images, movies and sound, the index stand-in, and the file system (high).
    static ReaderTable standardReaders();
    // The standard readers filing into the shared store.
    static DataCoordinator &shared();

    // storage: the shared store when not given; it outlives the coordinator.
    explicit DataCoordinator(ReaderTable readers = standardReaders(), MetadataStorage *storage = nullptr);
    ~DataCoordinator();
    DataCoordinator(const DataCoordinator &) = delete;
    DataCoordinator &operator=(const DataCoordinator &) = delete;

    MetadataStorage &storage() const { return *m_storage; }
    // Whether the coordinator has a reader for the source.
    bool isFetchedOnDemand(MetadataSource source) const { return m_readers.contains(source); }

    // Whether the source's "retrieved" flag is stored for the path.
    bool isDataAvailable(MetadataSource source, const QString &path) const;
    // Queues every fetchable source that is not available for the path.
    void retrieveAllData(const QString &path, const std::shared_ptr<MetadataNode> &node);
    // Queues the source's fetch and returns; does nothing for a source without a reader.
    void retrieveDataAsynchronously(const std::shared_ptr<MetadataNode> &node, MetadataSource source);
    // Fetches on the calling thread, unless the source is already fetched for the path, and returns once
    // the node has been signalled.
    void retrieveDataSynchronously(const std::shared_ptr<MetadataNode> &node, MetadataSource source);
    // One key's value for a caller that needs that key alone (a sort): from the store when the source
    // is fetched for the path; else read alone where the source's reader can, filing nothing (the
    // source is fetched whole when a value of it is asked for); else fetched as
    // retrieveDataSynchronously does, then read from the store.
    WrappedMetaDataValue valueAlone(const std::shared_ptr<MetadataNode> &node, MetadataSource source,
                                    const QString &key);
    // The fetch itself, with no tests: reader, flag, signal.
    void retrieveInformation(const std::shared_ptr<MetadataNode> &node, MetadataSource source);

    OperationQueue &queue() { return m_queue; }
    // Fetches queued and not yet started (for tests and status).
    int pendingOperationCount() const;

private:
    struct Pending {
        std::shared_ptr<MetadataNode> node;
        MetadataSource source;
    };
    // The fetch unless the flag is already stored (waiting for a fetch of the same path and source that
    // is under way on another thread); the node is signalled either way.
    void fetchOnce(const std::shared_ptr<MetadataNode> &node, MetadataSource source);
    void runNextPending();

    const ReaderTable m_readers;
    MetadataStorage *const m_storage;
    OperationQueue m_queue;
    mutable std::mutex m_mutex; // guards the pending lists
    std::deque<Pending> m_highPriority;
    std::deque<Pending> m_normalPriority;
    std::mutex m_inFlightMutex;
    std::condition_variable m_inFlightFinished;
    QSet<QPair<QString, int>> m_inFlight;
};

} // namespace varnelle
