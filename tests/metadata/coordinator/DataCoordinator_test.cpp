#include "metadata/coordinator/DataCoordinator.h"
#include "metadata/readers/FileSystemReader.h"
#include "metadata/readers/MetadataReader.h"
#include "metadata/store/MetadataStorage.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// Signals from every node, in the order they arrive (the coordinator may call from any thread).
struct SignalLog {
    std::mutex mutex;
    std::vector<std::pair<QString, MetadataSource>> entries;

    void add(const QString &path, MetadataSource source)
    {
        const std::lock_guard lock(mutex);
        entries.emplace_back(path, source);
    }
    int count(const QString &path, MetadataSource source)
    {
        const std::lock_guard lock(mutex);
        return int(std::count(entries.begin(), entries.end(), std::make_pair(path, source)));
    }
};

class RecordingNode : public MetadataNode {
public:
    RecordingNode(QString path, SignalLog &log) : m_path(std::move(path)), m_log(log) {}
    QString absolutePath() const override { return m_path; }
    void signalDataIsNowReady(MetadataSource source) override { m_log.add(m_path, source); }

private:
    QString m_path;
    SignalLog &m_log;
};


// clear() has emptied the store and reset its call counter when it returns.
void clearStore()
{
    MetadataStorage::shared().clear();
}

void drain()
{
    DataCoordinator::shared().queue().waitUntilAllOperationsAreFinished();
}

} // namespace

// However many nodes of one file ask, and however they ask, a source is read once between two clears,
// and every asking node is told.
TEST(DataCoordinator, readsOnceAndTellsEveryNode)
{
    TempDir dir;
    const QString path = makeFile(dir.filePath(QStringLiteral("a.txt")), 10);
    SignalLog log;
    auto first = std::make_shared<RecordingNode>(path, log);
    auto second = std::make_shared<RecordingNode>(path, log);
    MetadataStorage &store = MetadataStorage::shared();
    clearStore();
    DataCoordinator &coordinator = DataCoordinator::shared();
    EXPECT_FALSE(coordinator.isDataAvailable(MetadataSource::spotlight, path));

    const std::int64_t before = store.itemCounter();
    coordinator.retrieveDataAsynchronously(first, MetadataSource::spotlight);
    coordinator.retrieveDataAsynchronously(first, MetadataSource::spotlight);
    coordinator.retrieveDataAsynchronously(second, MetadataSource::spotlight);
    drain();
    const std::int64_t oneRead = store.itemCounter() - before;
    EXPECT_GT(oneRead, 1); // values and the flag
    EXPECT_TRUE(coordinator.isDataAvailable(MetadataSource::spotlight, path));
    EXPECT_GE(log.count(path, MetadataSource::spotlight), 3);

    // Synchronous requests from several threads at once: no further read.
    std::vector<std::thread> threads;
    std::vector<std::shared_ptr<RecordingNode>> nodes;
    for (int i = 0; i < 8; ++i)
        nodes.push_back(std::make_shared<RecordingNode>(path, log));
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { coordinator.retrieveDataSynchronously(nodes[i], MetadataSource::spotlight); });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(store.itemCounter() - before, oneRead);
    EXPECT_GE(log.count(path, MetadataSource::spotlight), 11);

    // After a clear the source is fetchable again and is read again.
    clearStore();
    EXPECT_FALSE(coordinator.isDataAvailable(MetadataSource::spotlight, path));
    const std::int64_t afterClear = store.itemCounter();
    coordinator.retrieveDataSynchronously(first, MetadataSource::spotlight);
    EXPECT_EQ(store.itemCounter() - afterClear, oneRead);
}

TEST(DataCoordinator, concurrentFirstRequestsReadOnce)
{
    TempDir dir;
    const QString path = makeFile(dir.filePath(QStringLiteral("b.txt")), 10);
    SignalLog log;
    MetadataStorage &store = MetadataStorage::shared();
    clearStore();
    // A reference count of one read.
    auto probe = std::make_shared<RecordingNode>(path, log);
    std::int64_t start = store.itemCounter();
    DataCoordinator::shared().retrieveDataSynchronously(probe, MetadataSource::fileSystem);
    const std::int64_t oneRead = store.itemCounter() - start;
    clearStore();

    start = store.itemCounter();
    std::vector<std::thread> threads;
    std::vector<std::shared_ptr<RecordingNode>> nodes;
    for (int i = 0; i < 8; ++i)
        nodes.push_back(std::make_shared<RecordingNode>(path, log));
    for (int i = 0; i < 8; ++i) {
        DataCoordinator::shared().retrieveDataAsynchronously(nodes[i], MetadataSource::fileSystem);
        threads.emplace_back([&, i] { DataCoordinator::shared().retrieveDataSynchronously(nodes[i], MetadataSource::fileSystem); });
    }
    for (std::thread &thread : threads)
        thread.join();
    drain();
    EXPECT_EQ(store.itemCounter() - start, oneRead);
    EXPECT_EQ(log.count(path, MetadataSource::fileSystem), 1 + 16);
}

TEST(DataCoordinator, sourcesItDoesNotFetch)
{
    SignalLog log;
    auto node = std::make_shared<RecordingNode>(QStringLiteral("/nowhere/x.jpg"), log);
    for (const MetadataSource source : {MetadataSource::none, MetadataSource::exifTool, MetadataSource::preview}) {
        DataCoordinator::shared().retrieveDataAsynchronously(node, source);
        EXPECT_EQ(DataCoordinator::shared().pendingOperationCount(), 0);
        DataCoordinator::shared().retrieveDataSynchronously(node, source);
    }
    drain();
    EXPECT_TRUE(log.entries.empty());
}

TEST(DataCoordinator, retrieveAllDataSkipsFetchedSources)
{
    TempDir dir;
    const QString path = makeFile(dir.filePath(QStringLiteral("c.txt")), 3);
    SignalLog log;
    auto node = std::make_shared<RecordingNode>(path, log);
    clearStore();
    MetadataStorage::shared().store(path, MetadataSource::fileSystem, QStringLiteral("retrieved"), true);
    DataCoordinator::shared().retrieveAllData(path, node);
    drain();
    EXPECT_EQ(log.count(path, MetadataSource::fileSystem), 0);
    EXPECT_EQ(log.count(path, MetadataSource::imageIO), 1);
    EXPECT_EQ(log.count(path, MetadataSource::avKit), 1);
    EXPECT_EQ(log.count(path, MetadataSource::spotlight), 1);
    EXPECT_EQ(log.entries.size(), 3u);
}

TEST(DataCoordinator, fileSystemSizes)
{
    TempDir dir;
    struct Row {
        qint64 size;
        const char *kb;
        const char *mb;
    };
    const Row rows[] = {{0, "0", "0"}, {1025, "2", "1"}, {1048576, "1024", "1"}, {1048577, "1025", "2"}};
    MetadataStorage &store = MetadataStorage::shared();
    SignalLog log;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.size);
        const QString path = makeFile(dir.filePath(QStringLiteral("f%1").arg(row.size)), row.size);
        auto node = std::make_shared<RecordingNode>(path, log);
        DataCoordinator::shared().retrieveInformation(node, MetadataSource::fileSystem);
        EXPECT_EQ(store.getNSIntegerValue(path, QStringLiteral("size"), MetadataSource::fileSystem), row.size);
        EXPECT_EQ(store.getStringValue(path, QStringLiteral("size_in_bytes"), MetadataSource::fileSystem), QString::number(row.size));
        EXPECT_EQ(store.getStringValue(path, QStringLiteral("size_in_kb"), MetadataSource::fileSystem), QString::fromLatin1(row.kb));
        EXPECT_EQ(store.getStringValue(path, QStringLiteral("size_in_mb"), MetadataSource::fileSystem), QString::fromLatin1(row.mb));
        EXPECT_TRUE(store.getStringValue(path, QStringLiteral("human_readable_size"), MetadataSource::fileSystem));
        EXPECT_NE(store.getTimeIntervalValue(path, QStringLiteral("modification_date"), MetadataSource::fileSystem),
                  Date::distantPastSeconds);
        EXPECT_EQ(log.count(path, MetadataSource::fileSystem), 1);
    }
    // A path that no longer exists gets only its flag, and its node is still told.
    const QString missing = dir.filePath(QStringLiteral("gone"));
    auto node = std::make_shared<RecordingNode>(missing, log);
    DataCoordinator::shared().retrieveDataSynchronously(node, MetadataSource::fileSystem);
    EXPECT_TRUE(store.boolValueExistsAndIsTrue(missing, QStringLiteral("retrieved"), MetadataSource::fileSystem));
    EXPECT_FALSE(store.getNSIntegerValue(missing, QStringLiteral("size"), MetadataSource::fileSystem));
    EXPECT_EQ(log.count(missing, MetadataSource::fileSystem), 1);
}

// File-system fetches that wait in the queue are started before the other sources that wait with them.
TEST(DataCoordinator, fileSystemFetchesGoFirst)
{
    TempDir dir;
    const QString path = makeFile(dir.filePath(QStringLiteral("d.txt")), 3);
    SignalLog log;
    clearStore();
    std::mutex mutex;
    std::condition_variable released;
    bool go = false;
    // Hold the queue until both requests wait in it.
    DataCoordinator::shared().queue().addOperation([&](const Operation &) {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return go; });
    });
    auto node = std::make_shared<RecordingNode>(path, log);
    DataCoordinator::shared().retrieveDataAsynchronously(node, MetadataSource::spotlight);
    DataCoordinator::shared().retrieveDataAsynchronously(node, MetadataSource::fileSystem);
    {
        const std::lock_guard lock(mutex);
        go = true;
    }
    released.notify_all();
    drain();
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[0].second, MetadataSource::fileSystem);
    EXPECT_EQ(log.entries[1].second, MetadataSource::spotlight);
}

namespace {

// A reader that answers from a script and counts its reads; one may be held until released.
class ScriptedReader : public MetadataReader {
public:
    explicit ScriptedReader(MetadataSource source) : m_source(source) {}
    MetadataSource source() const override { return m_source; }
    bool supports(const QString &path) const override { return path.endsWith(QStringLiteral(".jpg")); }
    std::vector<ReaderValue> valuesFor(const QString &path) const override
    {
        reads.fetch_add(1);
        if (!supports(path))
            return {};
        return {{QStringLiteral("title"), QStringLiteral("from ") + path},
                {QStringLiteral("taken"), Date(1000)},
                {QStringLiteral("count"), std::int64_t(7)}};
    }
    // "taken" is read alone.
    std::optional<WrappedMetaDataValue> valueAloneFor(const QString &path, const QString &key) const override
    {
        if (key != QLatin1String("taken"))
            return std::nullopt;
        aloneReads.fetch_add(1);
        return supports(path) ? WrappedMetaDataValue::dateValue(Date(1000)) : WrappedMetaDataValue();
    }
    mutable std::atomic<int> reads{0};
    mutable std::atomic<int> aloneReads{0};

private:
    MetadataSource m_source;
};

} // namespace

// The coordinator fetches exactly the sources of its table, with their readers, into its own store.
TEST(DataCoordinator, scriptedReaderFilesItsValuesAndFlag)
{
    MetadataStorage store;
    ScriptedReader index(MetadataSource::spotlight);
    ScriptedReader image(MetadataSource::imageIO);
    DataCoordinator coordinator({{MetadataSource::spotlight, {&index, DataCoordinator::QueuePriority::normal}},
                                 {MetadataSource::imageIO, {&image, DataCoordinator::QueuePriority::high}}},
                                &store);
    for (const MetadataSource source : allMetadataSources)
        EXPECT_EQ(coordinator.isFetchedOnDemand(source),
                  source == MetadataSource::spotlight || source == MetadataSource::imageIO);

    SignalLog log;
    const QString photo = QStringLiteral("/scripted/a.jpg");
    const QString text = QStringLiteral("/scripted/b.txt");
    auto node = std::make_shared<RecordingNode>(photo, log);
    auto other = std::make_shared<RecordingNode>(text, log);
    coordinator.retrieveAllData(photo, node);
    coordinator.retrieveAllData(text, other);
    coordinator.queue().waitUntilAllOperationsAreFinished();

    EXPECT_EQ(store.getStringValue(photo, QStringLiteral("title"), MetadataSource::spotlight), QStringLiteral("from ") + photo);
    EXPECT_EQ(store.getTimeIntervalValue(photo, QStringLiteral("taken"), MetadataSource::imageIO), 1000.0);
    EXPECT_EQ(store.getNSIntegerValue(photo, QStringLiteral("count"), MetadataSource::imageIO), 7);
    // A file the reader does not support gets the flag and no values, and its node is told all the same.
    EXPECT_TRUE(coordinator.isDataAvailable(MetadataSource::imageIO, text));
    EXPECT_FALSE(store.getStringValue(text, QStringLiteral("title"), MetadataSource::imageIO));
    EXPECT_EQ(log.count(text, MetadataSource::imageIO), 1);
    // Sources without a reader are neither fetched nor flagged; the shared store saw nothing.
    EXPECT_FALSE(coordinator.isDataAvailable(MetadataSource::fileSystem, photo));
    EXPECT_EQ(log.count(photo, MetadataSource::fileSystem), 0);
    EXPECT_FALSE(MetadataStorage::shared().boolValueExistsAndIsTrue(photo, QStringLiteral("retrieved"), MetadataSource::spotlight));
    EXPECT_EQ(log.entries.size(), 4u);

    // Asked again, synchronously or not, nothing is read again.
    coordinator.retrieveDataSynchronously(node, MetadataSource::spotlight);
    coordinator.retrieveDataAsynchronously(node, MetadataSource::imageIO);
    coordinator.queue().waitUntilAllOperationsAreFinished();
    EXPECT_EQ(index.reads.load(), 2);
    EXPECT_EQ(image.reads.load(), 2);
}

// A key its reader reads alone costs that read only: nothing is filed, no flag set, no node told, and the
// source is still fetched whole when a value of it is asked for. Once it is fetched, the stored value
// is the answer (so a sort agrees with what the cells show).
TEST(DataCoordinator, valueAloneFilesNothingAndDefersToTheStore)
{
    MetadataStorage store;
    ScriptedReader image(MetadataSource::imageIO);
    DataCoordinator coordinator({{MetadataSource::imageIO, {&image, DataCoordinator::QueuePriority::normal}}}, &store);
    SignalLog log;
    const QString photo = QStringLiteral("/scripted/a.jpg");
    auto node = std::make_shared<RecordingNode>(photo, log);

    EXPECT_EQ(coordinator.valueAlone(node, MetadataSource::imageIO, QStringLiteral("taken")).date(), Date(1000));
    EXPECT_EQ(coordinator.valueAlone(node, MetadataSource::imageIO, QStringLiteral("taken")).date(), Date(1000));
    EXPECT_EQ(image.aloneReads.load(), 2);
    EXPECT_EQ(image.reads.load(), 0);
    EXPECT_EQ(store.itemCounter(), 0);
    EXPECT_FALSE(coordinator.isDataAvailable(MetadataSource::imageIO, photo));
    EXPECT_TRUE(log.entries.empty());

    // A key not read alone fetches the source as a synchronous request does.
    EXPECT_EQ(coordinator.valueAlone(node, MetadataSource::imageIO, QStringLiteral("count")).integer(), 7);
    EXPECT_EQ(image.reads.load(), 1);
    EXPECT_TRUE(coordinator.isDataAvailable(MetadataSource::imageIO, photo));
    EXPECT_EQ(log.count(photo, MetadataSource::imageIO), 1);

    // Fetched: the store answers, even where it now differs from the file.
    store.store(photo, MetadataSource::imageIO, QStringLiteral("taken"), Date(5));
    EXPECT_EQ(coordinator.valueAlone(node, MetadataSource::imageIO, QStringLiteral("taken")).date(), Date(5));
    EXPECT_EQ(image.aloneReads.load(), 2);
    // A source without a reader: the store's value (none), nothing read.
    EXPECT_TRUE(coordinator.valueAlone(node, MetadataSource::spotlight, QStringLiteral("taken")).isNone());
    EXPECT_EQ(image.reads.load(), 1);
}

// The file system's keys read alone are the ones its full read files, from one status call.
TEST(DataCoordinator, fileSystemKeysReadAloneMatchTheFullRead)
{
    TempDir dir;
    const QString file = makeFile(dir.filePath(QStringLiteral("a.jpg")), 4321);
    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const FileSystemReader &reader = FileSystemReader::shared();
    for (const QString &path : {file, folder}) {
        SCOPED_TRACE(path.toStdString());
        std::vector<ReaderValue> full = reader.valuesFor(path);
        int compared = 0;
        for (const ReaderValue &value : full) {
            const std::optional<WrappedMetaDataValue> alone = reader.valueAloneFor(path, value.key);
            if (value.key == QLatin1String("modification_date")) {
                ASSERT_TRUE(alone);
                EXPECT_EQ(alone->date(), std::get<Date>(value.value));
                ++compared;
            } else if (value.key == QLatin1String("size")) {
                ASSERT_TRUE(alone);
                EXPECT_EQ(alone->integer(), std::get<std::int64_t>(value.value));
                ++compared;
            } else {
                EXPECT_FALSE(alone) << value.key.toStdString(); // needs xattrs or formatting
            }
        }
        EXPECT_EQ(compared, 2);
    }
    EXPECT_EQ(reader.valueAloneFor(file, QStringLiteral("size"))->integer(), 4321);
    // A missing item has no values, alone or not.
    const QString missing = dir.filePath(QStringLiteral("gone"));
    EXPECT_TRUE(reader.valuesFor(missing).empty());
    EXPECT_TRUE(reader.valueAloneFor(missing, QStringLiteral("modification_date"))->isNone());
}
