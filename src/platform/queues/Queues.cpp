#include "platform/queues/Queues.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <sys/syscall.h>
#include <unistd.h>

namespace varnelle {

namespace {

// Set when the first application object is made: from then on, no application object means the
// program is ending, and main-thread work has nowhere left to run.
std::atomic<bool> g_applicationWasMade{false};

void noteApplicationMade();

bool isProgramFirstThread()
{
    return ::syscall(SYS_gettid) == ::getpid();
}

// Blocks for a queue that no longer takes work, and blocks for the main thread when there is no main
// thread to run them on.
void logDroppedBlock(const char *where)
{
    systemLog(QStringLiteral("A block for %1 was dropped: the program is ending.").arg(QString::fromLatin1(where)));
}

// Marks a waiter's block done when the last copy of the block goes, run or dropped.
struct SyncCompletion {
    std::mutex mutex;
    std::condition_variable signal;
    bool done = false;
    void finish()
    {
        std::lock_guard lock(mutex);
        done = true;
        signal.notify_all();
    }
};
struct SyncCompletionGuard {
    std::shared_ptr<SyncCompletion> completion;
    ~SyncCompletionGuard() { completion->finish(); }
};

// A block for the main thread travels in an event of our own, posted to a receiver that lives on the
// main thread. A waiter is told when the event goes, whether its block ran or was dropped with the
// application object.
class MainThreadBlockEvent : public QEvent {
public:
    MainThreadBlockEvent(std::function<void()> block, std::shared_ptr<SyncCompletion> completion)
        : QEvent(eventType()), m_block(std::move(block)), m_completion(std::move(completion))
    {
    }
    ~MainThreadBlockEvent() override
    {
        m_block = nullptr; // what it holds goes before a waiter hears of it
        if (m_completion)
            m_completion->finish();
    }
    static QEvent::Type eventType()
    {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
    void run() { m_block(); }

private:
    std::function<void()> m_block;
    std::shared_ptr<SyncCompletion> m_completion;
};

// Made with the application object, as its child: it goes with it, and so do the blocks not yet run.
// The lock keeps a sender from posting to it while the main thread deletes it. It also shows the
// hand-over to ThreadSanitizer: Qt passes the event on through locks inside Qt, which it cannot see where
// Qt is not built with it (Debian's is not); a sender makes and posts the event under the lock, and the
// main thread takes the lock before it reads an event, so the order the queue already guarantees is seen.
class MainThreadReceiver : public QObject {
public:
    static std::mutex &mutex()
    {
        static std::mutex lock;
        return lock;
    }
    static MainThreadReceiver *&current()
    {
        static MainThreadReceiver *receiver = nullptr;
        return receiver;
    }
    explicit MainThreadReceiver(QObject *application) : QObject(application)
    {
        std::lock_guard lock(mutex());
        current() = this;
    }
    ~MainThreadReceiver() override
    {
        std::lock_guard lock(mutex());
        if (current() == this)
            current() = nullptr;
    }
    bool event(QEvent *event) override
    {
        {
            std::lock_guard lock(mutex());
        }
        if (event->type() != MainThreadBlockEvent::eventType())
            return QObject::event(event);
        static_cast<MainThreadBlockEvent *>(event)->run();
        return true;
    }
};

// False when there is no main thread left to run the block on (the caller then drops and logs it).
bool postToMainThread(std::function<void()> &block, const std::shared_ptr<SyncCompletion> &completion = {})
{
    std::unique_lock lock(MainThreadReceiver::mutex());
    MainThreadReceiver *receiver = MainThreadReceiver::current();
    if (!receiver || !QCoreApplication::instance())
        return false;
    auto *event = new MainThreadBlockEvent(std::move(block), completion);
    QCoreApplication::postEvent(receiver, event);
    return true;
}

void noteApplicationMade()
{
    new MainThreadReceiver(QCoreApplication::instance());
    g_applicationWasMade.store(true);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(noteApplicationMade)

SerialQueue::SerialQueue(QString label) : m_label(std::move(label))
{
    m_thread = std::thread([this] { run(); });
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wakeUp.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void SerialQueue::shutDown()
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_shutDown = true;
        dropped.swap(m_blocks);
    }
    m_wakeUp.notify_all();
    dropped.clear(); // outside the lock: a waiter's block tells its waiter as it goes
    if (isCurrent() || !m_thread.joinable())
        return;
    waitServingMainThread([this] { return m_ended.load(); });
    m_thread.join();
}

void SerialQueue::run()
{
    m_threadId.store(std::this_thread::get_id());
    for (;;) {
        std::function<void()> block;
        {
            std::unique_lock lock(m_mutex);
            m_wakeUp.wait(lock, [this] { return m_stopping || !m_blocks.empty(); });
            if (m_blocks.empty() || m_shutDown) {
                m_ended.store(true);
                wakeMainThread();
                return;
            }
            block = std::move(m_blocks.front());
            m_blocks.pop_front();
        }
        block();
    }
}

void SerialQueue::async(std::function<void()> block)
{
    {
        std::unique_lock lock(m_mutex);
        if (m_shutDown) {
            lock.unlock();
            block = nullptr; // what it holds goes outside the lock
            logDroppedBlock(qUtf8Printable(m_label));
            return;
        }
        m_blocks.push_back(std::move(block));
    }
    m_wakeUp.notify_one();
}

void SerialQueue::sync(const std::function<void()> &block)
{
    if (isCurrent())
        qFatal("SerialQueue '%s': sync called from the queue itself", qUtf8Printable(m_label));
    auto completion = std::make_shared<SyncCompletion>();
    {
        // The guard goes with the block's last copy, so a block dropped at shut-down frees its waiter.
        auto guard = std::make_shared<SyncCompletionGuard>();
        guard->completion = completion;
        async([&block, guard] { block(); });
    }
    std::unique_lock lock(completion->mutex);
    completion->signal.wait(lock, [&] { return completion->done; });
}

bool SerialQueue::isCurrent() const
{
    return m_threadId.load() == std::this_thread::get_id();
}

OperationQueue::OperationQueue(QString name, QObject *parent) : QObject(parent), m_name(std::move(name))
{
    m_thread = std::thread([this] { run(); });
}

OperationQueue::~OperationQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        for (auto &op : m_waiting)
            op->cancel();
        m_waiting.clear();
        if (m_running)
            m_running->cancel();
    }
    m_wakeUp.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void OperationQueue::run()
{
    m_threadId.store(std::this_thread::get_id());
    for (;;) {
        std::shared_ptr<Operation> op;
        {
            std::unique_lock lock(m_mutex);
            m_wakeUp.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
            if (m_stopping) {
                m_ended.store(true);
                wakeMainThread();
                return;
            }
            op = m_waiting.front();
            m_waiting.pop_front();
            m_running = op;
        }
        op->m_executing.store(true);
        if (!op->isCancelled())
            op->main();
        op->m_executing.store(false);
        op->m_finished.store(true);
        {
            std::lock_guard lock(m_mutex);
            m_running.reset();
            if (m_waiting.empty())
                m_idle.notify_all();
        }
        countChanged();
    }
}

void OperationQueue::addOperation(std::shared_ptr<Operation> operation)
{
    {
        std::unique_lock lock(m_mutex);
        if (m_shutDown) {
            lock.unlock();
            operation->cancel();
            operation.reset();
            logDroppedBlock(qUtf8Printable(m_name));
            return;
        }
        m_waiting.push_back(std::move(operation));
    }
    m_wakeUp.notify_one();
    countChanged();
}

std::shared_ptr<Operation> OperationQueue::addOperation(std::function<void(const Operation &)> block)
{
    auto op = std::make_shared<BlockOperation>(std::move(block));
    addOperation(op);
    return op;
}

void OperationQueue::cancelAllOperations()
{
    bool changed = false;
    {
        std::lock_guard lock(m_mutex);
        for (auto &op : m_waiting)
            op->cancel();
        changed = !m_waiting.empty();
        m_waiting.clear();
        if (m_running)
            m_running->cancel();
        if (!m_running)
            m_idle.notify_all();
    }
    if (changed)
        countChanged();
}

void OperationQueue::shutDown()
{
    std::deque<std::shared_ptr<Operation>> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_shutDown = true;
        for (auto &op : m_waiting)
            op->cancel();
        dropped.swap(m_waiting);
        if (m_running)
            m_running->cancel();
    }
    m_wakeUp.notify_all();
    dropped.clear();
    if (isCurrent() || !m_thread.joinable())
        return;
    waitServingMainThread([this] { return m_ended.load(); });
    m_thread.join();
    {
        std::lock_guard lock(m_mutex);
        m_idle.notify_all();
    }
}

int OperationQueue::operationCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_waiting.size()) + (m_running ? 1 : 0);
}

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::shared_ptr<Operation>> all;
    if (m_running)
        all.push_back(m_running);
    all.insert(all.end(), m_waiting.begin(), m_waiting.end());
    return all;
}

void OperationQueue::waitUntilAllOperationsAreFinished()
{
    if (isCurrent())
        qFatal("OperationQueue '%s': waiting for itself", qUtf8Printable(m_name));
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_waiting.empty() && !m_running; });
}

bool OperationQueue::isCurrent() const
{
    return m_threadId.load() == std::this_thread::get_id();
}

void OperationQueue::countChanged()
{
    emit operationCountChanged(operationCount());
}

bool isMainThread()
{
    auto *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void runOnMainThreadAsync(std::function<void()> block)
{
    auto *app = QCoreApplication::instance();
    if (!app) {
        if (!g_applicationWasMade.load() && isProgramFirstThread())
            block();
        else
            logDroppedBlock("the main thread");
        return;
    }
    if (!postToMainThread(block))
        logDroppedBlock("the main thread");
}

void wakeMainThread()
{
    std::function<void()> nothing = [] {};
    postToMainThread(nothing);
}

void waitServingMainThread(const std::function<bool()> &finished)
{
    if (!isMainThread())
        return; // no main-thread work to serve here: the caller waits by its own means (a join)
    while (!finished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void runOnMainThreadAfter(int milliseconds, std::function<void()> block)
{
    runOnMainThreadAsync([milliseconds, block = std::move(block)]() mutable {
        QTimer::singleShot(milliseconds, QCoreApplication::instance(), std::move(block));
    });
}

void runOnMainThreadSync(const std::function<void()> &block)
{
    auto *app = QCoreApplication::instance();
    if (isMainThread() || (!app && !g_applicationWasMade.load() && isProgramFirstThread())) {
        block();
        return;
    }
    if (!app) {
        logDroppedBlock("the main thread");
        return;
    }
    auto completion = std::make_shared<SyncCompletion>();
    std::function<void()> run = [&block] { block(); };
    if (!postToMainThread(run, completion)) {
        logDroppedBlock("the main thread");
        return;
    }
    std::unique_lock lock(completion->mutex);
    completion->signal.wait(lock, [&] { return completion->done; });
}

void startOnThreadPool(QThreadPool &pool, std::function<void()> block)
{
    static std::mutex handOver;
    // The task is whole before the lock is released, and Qt moves only the pointer to its heap block (a
    // task that holds a std::function is too big to live inside one), so everything the worker reads was
    // written before a hand-over that ThreadSanitizer sees.
    std::function<void()> task = [block = std::move(block)] {
        {
            std::lock_guard lock(handOver);
        }
        block();
    };
    {
        std::lock_guard lock(handOver);
    }
    pool.start(std::move(task));
}

} // namespace varnelle
