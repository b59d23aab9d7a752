#include "platform/queues/Queues.h"

#include "support/QtTestHelpers.h"
#include "support/TestSupport.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <latch>

using namespace varnelle;
using varnelle::test::spinUntil;

TEST(SerialQueue, RunsBlocksInOrderOneAtATime)
{
    SerialQueue queue(QStringLiteral("test"));
    std::vector<int> seen;
    std::atomic<int> concurrent{0};
    bool overlapped = false;
    for (int i = 0; i < 100; ++i)
        queue.async([&, i] {
            if (concurrent.fetch_add(1) != 0)
                overlapped = true;
            seen.push_back(i);
            concurrent.fetch_sub(1);
        });
    queue.sync([] {});
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(seen[i], i);
    EXPECT_EQ(queue.syncValue<int>([] { return 42; }), 42);
}

TEST(SerialQueueDeathTest, SyncOnItselfIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            SerialQueue queue(QStringLiteral("self"));
            queue.sync([&] { queue.sync([] {}); });
        },
        "sync called from the queue itself");
}

TEST(OperationQueue, CountIncludesTheRunningOperation)
{
    OperationQueue queue(QStringLiteral("ops"));
    std::latch started(1);
    std::atomic<bool> release{false};
    queue.addOperation([&](const Operation &) {
        started.count_down();
        while (!release.load())
            QThread::msleep(1);
    });
    queue.addOperation([](const Operation &) {});
    started.wait();
    EXPECT_EQ(queue.operationCount(), 2);
    EXPECT_TRUE(queue.operations().front()->isExecuting());
    release = true;
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(queue.operationCount(), 0);
}

TEST(OperationQueue, CancelStopsTheRunningOperationAndDropsTheWaiting)
{
    OperationQueue queue(QStringLiteral("ops"));
    std::latch started(1);
    std::atomic<int> itemsDone{0};
    std::atomic<bool> secondRan{false};
    auto first = queue.addOperation([&](const Operation &op) {
        started.count_down();
        for (int i = 0; i < 100000 && !op.isCancelled(); ++i) {
            QThread::usleep(100);
            ++itemsDone;
        }
    });
    queue.addOperation([&](const Operation &) { secondRan = true; });
    started.wait();
    queue.cancelAllOperations();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(first->isCancelled());
    EXPECT_TRUE(first->isFinished());
    EXPECT_LT(itemsDone.load(), 100000);
    EXPECT_FALSE(secondRan.load());
}

TEST(MainThread, HopsRunOnTheMainThread)
{
    ASSERT_TRUE(isMainThread());
    bool inline_ran = false;
    runOnMainThreadSync([&] { inline_ran = true; }); // inline on the main thread
    EXPECT_TRUE(inline_ran);

    std::atomic<bool> syncOnMain{false};
    std::atomic<bool> asyncOnMain{false};
    std::atomic<bool> workerDone{false};
    std::thread worker([&] {
        EXPECT_FALSE(isMainThread());
        runOnMainThreadSync([&] { syncOnMain = isMainThread(); });
        runOnMainThreadAsync([&] { asyncOnMain = isMainThread(); });
        workerDone = true;
    });
    EXPECT_TRUE(spinUntil([&] { return workerDone.load() && asyncOnMain.load(); }));
    worker.join();
    EXPECT_TRUE(syncOnMain.load());
}
