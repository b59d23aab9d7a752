#include "metadata/attributes/CustomFileManager.h"
#include "platform/files/FileAttributes.h"

#include "support/QtTestHelpers.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <thread>

using namespace varnelle;

namespace {

using Limits = CustomFileManager::ReadAhead::Limits;

// Small chunks, so that a few thousand files make many of them; the threads may run 4 chunks ahead.
constexpr Limits smallChunks{2000, 3, 64, 4};
// What the threads read while the pass waits at its second item: chunks 1 to 3, the pass holding chunk 0.
constexpr qsizetype readBeforeThePassMoves = (smallChunks.chunksAhead - 1) * smallChunks.chunkSize;

// A read-ahead over the paths, in small chunks.
std::unique_ptr<CustomFileManager::ReadAhead> readAheadOver(CustomFileManager &manager, const QStringList &paths,
                                                            std::function<bool()> cancelled = {}, qsizetype count = -1)
{
    return std::make_unique<CustomFileManager::ReadAhead>(
        manager, count < 0 ? paths.size() : count, [&paths](qsizetype i) -> const QString & { return paths[i]; },
        std::move(cancelled), smallChunks);
}

// Waits until the threads have read all they may while the pass stays in its first chunk.
bool threadsWaitForThePass(const CustomFileManager::ReadAhead &readAhead)
{
    return test::waitUntil([&] { return readAhead.itemsRead() == readBeforeThePassMoves; }, 60000);
}

// `count` empty files, each with a modification date of its own; every 97th is locked and every 89th
// has its extension hidden, so that each cached value has items that differ from the rest.
QStringList makeFiles(const test::TempDir &dir, int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = dir.filePath(QStringLiteral("f%1.jpg").arg(i));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.close();
        if (!FileAttributes::setModificationDate(path, FileTime{1500000000 + std::int64_t(i) * 3607, i * 1000}))
            return {};
        if (i % 89 == 0 && !FileAttributes::setExtensionHidden(path, true))
            return {};
        if (i % 97 == 0 && !FileAttributes::setLocked(path, true))
            return {};
        paths << path;
    }
    return paths;
}

struct ItemValues {
    std::optional<Date> creation;
    std::optional<Date> modification;
    QString locked;
    QString extension;
    bool operator==(const ItemValues &) const = default;
};

// What a pass asks of one item.
ItemValues askCache(CustomFileManager &manager, const QString &path)
{
    return {manager.fileCreationDate(path), manager.fileModificationDate(path), manager.lockedFor(path),
            manager.extensionVisibleFor(path)};
}

// The same values read from the file alone, as the cache does without a read-ahead.
ItemValues readAlone(const QString &path)
{
    CustomFileManager fresh;
    return askCache(fresh, path);
}

} // namespace

// The tests that need the threads: skipped where there is no processor for them.
class CustomFileManagerReadAheadThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::thread::hardware_concurrency() < 2)
            GTEST_SKIP() << "one processor: no thread to read ahead";
    }
    // `count` files, as makeFiles makes them.
    QStringList files(int count)
    {
        const QStringList paths = makeFiles(dir, count);
        EXPECT_EQ(paths.size(), count);
        return paths;
    }
    test::TempDir dir;
};

// The pass finds what it would have found alone, every item is read once, and an item removed after
// the list was made (in the pass's own chunk and in the threads' chunks) gives no value and is asked
// again by the pass, as without a read-ahead.
TEST_F(CustomFileManagerReadAheadThreads, APassFindsWhatEachFileAloneGives)
{
    const QStringList paths = files(2400);
    ASSERT_FALSE(HasFailure());
    std::vector<ItemValues> expected;
    for (const QString &path : paths)
        expected.push_back(readAlone(path));
    // One in the pass's chunk, the others in the threads' first chunks (later ones may go either way).
    const std::set<int> removed{5, 70, 130, 131, 250};
    for (int i : removed)
        ASSERT_TRUE(QFile::remove(paths[i]));

    CustomFileManager manager;
    manager.reserveCache(paths.size());
    {
        auto readAhead = readAheadOver(manager, paths);
        for (qsizetype i = 0; i < paths.size(); ++i) {
            readAhead->enter(i);
            if (i == 1) {
                ASSERT_TRUE(readAhead->started());
                ASSERT_TRUE(threadsWaitForThePass(*readAhead));
            }
            const ItemValues values = askCache(manager, paths[i]);
            if (removed.count(int(i))) {
                EXPECT_EQ(values, (ItemValues{std::nullopt, std::nullopt, QStringLiteral("Not Locked"),
                                              QStringLiteral("Shown")}))
                    << i;
            } else {
                ASSERT_EQ(values, expected[std::size_t(i)]) << i;
            }
        }
        EXPECT_GE(readAhead->itemsRead(), readBeforeThePassMoves);
    }
    // Once each, but a removed item: the pass asks it again at each of its four questions, after the
    // thread that had it failed too.
    const std::size_t removedInThreadChunks = 4;
    EXPECT_EQ(manager.cachedAttributeReads(),
              std::uint64_t(std::size_t(paths.size()) - removed.size() + removed.size() * 4 + removedInThreadChunks));
}

// A pass that never asks the cache about its items starts no thread and reads nothing; nor does a
// short list.
TEST(CustomFileManagerReadAhead, APassThatDoesNotAskOrAShortListReadsNothingAhead)
{
    test::TempDir dir;
    QStringList paths;
    for (int i = 0; i < 2100; ++i)
        paths << dir.filePath(QStringLiteral("missing%1").arg(i));
    CustomFileManager manager;
    {
        auto readAhead = readAheadOver(manager, paths);
        for (qsizetype i = 0; i < paths.size(); ++i) {
            readAhead->enter(i);
            if (i == 0)
                manager.fileModificationDate(paths[1]); // another item: says nothing of this pass
        }
        EXPECT_FALSE(readAhead->started());
    }
    {
        auto readAhead = readAheadOver(manager, paths, {}, 1999);
        for (qsizetype i = 0; i < 1999; ++i) {
            readAhead->enter(i);
            manager.fileModificationDate(paths[i]);
        }
        EXPECT_FALSE(readAhead->started());
    }
    EXPECT_EQ(manager.cachedAttributeReads(), 1u + 1999u);
}

// Values the threads read before an invalidation are not filed: the pass reads those items again and
// sees a date changed in between.
TEST_F(CustomFileManagerReadAheadThreads, ValuesReadBeforeAnInvalidationAreNotFiled)
{
    const QStringList paths = files(2048);
    ASSERT_FALSE(HasFailure());
    constexpr int changed = 100; // in chunk 1, read by a thread
    const FileTime newDate{1700000000, 0};

    CustomFileManager manager;
    {
        auto readAhead = readAheadOver(manager, paths);
        for (qsizetype i = 0; i < paths.size(); ++i) {
            readAhead->enter(i);
            if (i == 1) {
                ASSERT_TRUE(threadsWaitForThePass(*readAhead));
                ASSERT_TRUE(FileAttributes::setModificationDate(paths[changed], newDate));
                manager.invalidateCache();
            }
            const std::optional<Date> modified = manager.fileModificationDate(paths[i]);
            if (i == changed)
                EXPECT_EQ(modified, newDate.toDate());
            else
                ASSERT_EQ(modified, readAlone(paths[i]).modification) << i;
        }
    }
    // The threads' reads before the invalidation were read again by the pass.
    EXPECT_EQ(manager.cachedAttributeReads(), std::uint64_t(paths.size() + readBeforeThePassMoves));
}

// A cancelled pass stops the threads, also those waiting for the pass to move on, and none of them reads
// after the read-ahead is gone.
TEST_F(CustomFileManagerReadAheadThreads, CancellingStopsAndJoinsEveryThread)
{
    const QStringList paths = files(2048);
    ASSERT_FALSE(HasFailure());
    for (const bool whileReading : {false, true}) {
        SCOPED_TRACE(whileReading);
        CustomFileManager manager;
        std::atomic<bool> cancelled{false};
        {
            auto readAhead = readAheadOver(manager, paths, [&] { return cancelled.load(); });
            for (qsizetype i = 0; i < paths.size(); ++i) {
                if (cancelled)
                    break; // as the pass does
                readAhead->enter(i);
                manager.fileModificationDate(paths[i]);
                if (i == 1) {
                    // Either the threads are all waiting for the pass, or some are still at work.
                    if (!whileReading) {
                        ASSERT_TRUE(threadsWaitForThePass(*readAhead));
                    }
                    cancelled = true;
                }
            }
            EXPECT_LE(readAhead->itemsRead(), readBeforeThePassMoves);
        }
        // The pass's two items and what the threads read before they stopped. The threads are joined
        // by now: one still running would use the destroyed read-ahead (the thread sanitizer's build sees it).
        EXPECT_LE(manager.cachedAttributeReads(), std::uint64_t(2 + readBeforeThePassMoves));
    }
}
