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
        release.wait(false);
    });
    queue.addOperation([](const Operation &) {});
    started.wait();
    EXPECT_EQ(queue.operationCount(), 2);
    EXPECT_TRUE(queue.operations().front()->isExecuting());
    release = true;
    release.notify_all();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(queue.operationCount(), 0);
}

TEST(OperationQueue, CancelStopsTheRunningOperationAndDropsTheWaiting)
{
    OperationQueue queue(QStringLiteral("ops"));
    std::latch started(1);
    std::latch cancelled(1);
    std::atomic<int> itemsDone{0};
    std::atomic<bool> secondRan{false};
    auto first = queue.addOperation([&](const Operation &op) {
        started.count_down();
        // The cancel comes while the first item is in progress.
        cancelled.wait();
        for (int i = 0; i < 100000 && !op.isCancelled(); ++i)
            ++itemsDone;
    });
    queue.addOperation([&](const Operation &) { secondRan = true; });
    started.wait();
    queue.cancelAllOperations();
    cancelled.count_down();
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

// The program's end: the block at work finishes, waiting ones are dropped (a waiter of one is let go),
// and later blocks are dropped, never run elsewhere.
TEST(SerialQueue, ShutDownFinishesTheRunningBlockAndDropsTheRest)
{
    SerialQueue queue(QStringLiteral("ending"));
    std::latch started(1);
    std::atomic<bool> release{false};
    std::atomic<bool> firstDone{false};
    queue.async([&] {
        started.count_down();
        while (!release.load())
            std::this_thread::yield();
        firstDone = true;
    });
    started.wait();
    // A waiting block whose going away is seen: it can only go by being dropped while the first runs.
    std::atomic<bool> secondRan{false};
    std::atomic<bool> secondGone{false};
    std::shared_ptr<int> token(new int(0), [&secondGone](int *p) {
        delete p;
        secondGone = true;
    });
    queue.async([&secondRan, token] { secondRan = true; });
    token.reset();
    std::atomic<bool> waiterRan{false};
    std::thread waiter([&] { queue.sync([&] { waiterRan = true; }); });
    std::thread shutter([&] { queue.shutDown(); });
    while (!secondGone.load())
        std::this_thread::yield();
    release = true;
    shutter.join();
    waiter.join(); // let go whether its block was queued before the end or offered after it
    EXPECT_TRUE(firstDone.load());
    EXPECT_FALSE(secondRan.load());
    EXPECT_FALSE(waiterRan.load());
    std::atomic<bool> lateRan{false};
    queue.async([&] { lateRan = true; });
    queue.sync([&] { lateRan = true; });
    EXPECT_FALSE(lateRan.load());
}

// Shut down on the main thread while the running operation waits for the main thread: the main
// thread's work is served, so the end does not wait forever; later operations are cancelled unrun.
TEST(OperationQueue, ShutDownOnTheMainThreadServesTheRunningOperation)
{
    OperationQueue queue(QStringLiteral("ending ops"));
    std::latch started(1);
    std::atomic<bool> hopped{false};
    std::atomic<bool> secondRan{false};
    auto first = queue.addOperation([&](const Operation &op) {
        started.count_down();
        while (!op.isCancelled())
            std::this_thread::yield();
        runOnMainThreadSync([&] { hopped = isMainThread(); });
    });
    queue.addOperation([&](const Operation &) { secondRan = true; });
    started.wait();
    queue.shutDown();
    EXPECT_TRUE(first->isCancelled());
    EXPECT_TRUE(hopped.load());
    EXPECT_FALSE(secondRan.load());
    auto late = std::make_shared<BlockOperation>([&](const Operation &) { secondRan = true; });
    queue.addOperation(late);
    EXPECT_TRUE(late->isCancelled());
    EXPECT_EQ(queue.operationCount(), 0);
    queue.waitUntilAllOperationsAreFinished(); // returns: nothing is left
    EXPECT_FALSE(secondRan.load());
}
