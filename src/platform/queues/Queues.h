#pragma once

#include <QObject>
#include <QString>

class QThreadPool;

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace varnelle {

// Work runs one block at a time, in order, on the queue's own thread.
class SerialQueue {
public:
    explicit SerialQueue(QString label);
    // Runs what is already queued, then ends the thread.
    ~SerialQueue();
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    // After shutDown() a block is dropped (and the drop logged); sync() then returns without running it.
    void async(std::function<void()> block);
    // Waits until the block has run on the queue. Calling it from the queue itself would wait for
    // itself forever, so that is a programming error and stops the program.
    void sync(const std::function<void()> &block);
    // The program is ending: the waiting blocks are dropped, the running one finishes, the thread ends.
    // On the main thread, queued main-thread work is served meanwhile (the block may wait for it).
    void shutDown();
    template <typename T> T syncValue(const std::function<T()> &block)
    {
        T result{};
        sync([&] { result = block(); });
        return result;
    }
    bool isCurrent() const;
    const QString &label() const { return m_label; }

private:
    void run();

    QString m_label;
    std::mutex m_mutex;
    std::condition_variable m_wakeUp;
    std::deque<std::function<void()>> m_blocks;
    bool m_stopping = false;
    bool m_shutDown = false;
    std::atomic<bool> m_ended{false};
    std::thread m_thread;
    std::atomic<std::thread::id> m_threadId;
};

// One unit of work for an OperationQueue. Long work checks isCancelled() between items.
class Operation {
public:
    virtual ~Operation() = default;
    virtual void main() = 0;
    void cancel() { m_cancelled.store(true); }
    bool isCancelled() const { return m_cancelled.load(); }
    bool isExecuting() const { return m_executing.load(); }
    bool isFinished() const { return m_finished.load(); }

private:
    friend class OperationQueue;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_executing{false};
    std::atomic<bool> m_finished{false};
};

// An operation made of one function.
class BlockOperation : public Operation {
public:
    explicit BlockOperation(std::function<void(const Operation &)> block) : m_block(std::move(block)) {}
    void main() override { m_block(*this); }

private:
    std::function<void(const Operation &)> m_block;
};

// Runs operations one at a time on a worker thread of its own. operationCount() counts the waiting
// operations and the running one, until the running one's main() has returned.
class OperationQueue : public QObject {
    Q_OBJECT
public:
    explicit OperationQueue(QString name, QObject *parent = nullptr);
    ~OperationQueue() override;

    void addOperation(std::shared_ptr<Operation> operation);
    std::shared_ptr<Operation> addOperation(std::function<void(const Operation &)> block);
    // Cancels the running operation (it stops where it next looks) and drops every waiting one.
    void cancelAllOperations();
    int operationCount() const;
    // The running operation first, then the waiting ones in order.
    std::vector<std::shared_ptr<Operation>> operations() const;
    void waitUntilAllOperationsAreFinished();
    // The program is ending: everything is cancelled, the running operation is waited for (serving
    // queued main-thread work meanwhile when called there) and the thread ends. Operations added later
    // are cancelled and dropped.
    void shutDown();
    const QString &name() const { return m_name; }
    bool isCurrent() const;

signals:
    // Emitted on the thread that changed the count; connect with a queued connection for widgets.
    void operationCountChanged(int count);

private:
    void run();
    void countChanged();

    QString m_name;
    mutable std::mutex m_mutex;
    std::condition_variable m_wakeUp;
    std::condition_variable m_idle;
    std::deque<std::shared_ptr<Operation>> m_waiting;
    std::shared_ptr<Operation> m_running;
    bool m_stopping = false;
    bool m_shutDown = false;
    std::atomic<bool> m_ended{false};
    std::thread m_thread;
    std::atomic<std::thread::id> m_threadId;
};

// Hops to Qt's main (GUI) thread. A block for the main thread never runs on another one: once the
// application object is gone, it is dropped (and the drop logged). Before there is one, a block given on
// the program's first thread runs there at once.
bool isMainThread();
// Queued: runs later on the main thread, in order with other queued calls.
void runOnMainThreadAsync(std::function<void()> block);
// Runs on the main thread after a delay in milliseconds.
void runOnMainThreadAfter(int milliseconds, std::function<void()> block);
// Runs the block on the main thread and waits for it; inline when already on the main thread.
void runOnMainThreadSync(const std::function<void()> &block);
// On the main thread: serves queued main-thread work until `finished` answers true. The side that
// finishes calls wakeMainThread() afterwards. Elsewhere it returns at once (the caller joins).
void waitServingMainThread(const std::function<bool()> &finished);
void wakeMainThread();

// Runs a block on a Qt thread pool, as QThreadPool::start does. The pool hands the block to its thread
// through locks inside Qt, which ThreadSanitizer cannot see where Qt is not built with it; the block is
// handed over under a lock of ours as well, so that what it captured is seen as made before it runs.
void startOnThreadPool(QThreadPool &pool, std::function<void()> block);

} // namespace varnelle
