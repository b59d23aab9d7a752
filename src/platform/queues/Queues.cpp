#include "platform/queues/Queues.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace varnelle {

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

void SerialQueue::run()
{
    m_threadId.store(std::this_thread::get_id());
    for (;;) {
        std::function<void()> block;
        {
            std::unique_lock lock(m_mutex);
            m_wakeUp.wait(lock, [this] { return m_stopping || !m_blocks.empty(); });
            if (m_blocks.empty())
                return;
            block = std::move(m_blocks.front());
            m_blocks.pop_front();
        }
        block();
    }
}

void SerialQueue::async(std::function<void()> block)
{
    {
        std::lock_guard lock(m_mutex);
        m_blocks.push_back(std::move(block));
    }
    m_wakeUp.notify_one();
}

void SerialQueue::sync(const std::function<void()> &block)
{
    if (isCurrent())
        qFatal("SerialQueue '%s': sync called from the queue itself", qUtf8Printable(m_label));
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
    async([&] {
        block();
        std::lock_guard lock(doneMutex);
        done = true;
        doneSignal.notify_one();
    });
    std::unique_lock lock(doneMutex);
    doneSignal.wait(lock, [&] { return done; });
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
            if (m_stopping)
                return;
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
        std::lock_guard lock(m_mutex);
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
        block();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(block), Qt::QueuedConnection);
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
    if (!app || isMainThread()) {
        block();
        return;
    }
    QMetaObject::invokeMethod(app, block, Qt::BlockingQueuedConnection);
}

} // namespace varnelle
