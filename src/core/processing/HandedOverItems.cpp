/*
 * Runs tasks in parallel but lets them commit in the order they were handed over. The run's thread
 * keeps its own queue, m_atWork, while m_waiting, the counters and the flags are shared with the
 * workers under m_mutex. Each takeOldest must be followed by finishSettling, which opens the gate
 * for the next item; without it, a later task waiting at its gate would block the next takeOldest.
 */
#include "core/processing/HandedOverItems.h"

#include "platform/process/RewriteHandshake.h"

namespace varnelle {

// At least one thread, because with a limit of 0 full() would be true even with nothing at work.
HandedOverItems::HandedOverItems(int threads, ParameterSnapshot parameters)
    : m_threadCount(std::max(1, threads)), m_parameters(std::move(parameters))
{
}

HandedOverItems::~HandedOverItems()
{
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
        // Whatever was not settled is not the run's any more: it must not replace a file now.
        m_withdrawn = true;
    }
    // Wakes idle workers and tasks held at their gate. Workers still drain m_waiting before they
    // exit, but mayCommit now answers false. The lock is released first, since the joined threads
    // need it to finish.
    m_changed.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

bool HandedOverItems::holds(const QString &path) const
{
    for (const auto &item : m_atWork)
        if (item->path == path)
            return true;
    return false;
}

std::optional<qint64> HandedOverItems::oldestPosition() const
{
    return m_atWork.empty() ? std::nullopt : std::optional<qint64>(m_atWork.front()->position);
}

bool HandedOverItems::oldestDone() const
{
    if (m_atWork.empty())
        return false;
    std::lock_guard lock(m_mutex);
    return m_atWork.front()->done;
}

void HandedOverItems::handOver(qint64 position, const QString &path, std::function<void(QVariantMap &output)> task)
{
    auto item = std::make_shared<Item>();
    item->position = position;
    item->path = path;
    item->task = std::move(task);
    {
        std::lock_guard lock(m_mutex);
        item->sequence = m_nextSequence++;
        m_waiting.push_back(item);
    }
    m_atWork.push_back(item);
    // Threads are started as the first items come, up to the limit.
    if (m_threads.size() < size_t(m_threadCount) && m_threads.size() < m_atWork.size())
        m_threads.emplace_back([this] { work(); });
    // One condition variable serves idle workers, gates and takeOldest, so waking a single waiter
    // could pick one that cannot use the change.
    m_changed.notify_all();
}

bool HandedOverItems::mayCommit(qint64 sequence)
{
    std::unique_lock lock(m_mutex);
    // Sequence 0 passes at once; sequence 2 waits until two items are settled or the rest are
    // withdrawn.
    m_changed.wait(lock, [&] { return m_withdrawn || m_settled >= sequence; });
    return !m_withdrawn;
}

void HandedOverItems::work()
{
    ParameterSnapshotScope parameters(m_parameters);
    RunPlacesScope places(m_places);
    for (;;) {
        std::shared_ptr<Item> item;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_closing || !m_waiting.empty(); });
            if (m_waiting.empty())
                return;
            item = m_waiting.front();
            m_waiting.pop_front();
        }
        QVariantMap output;
        {
            const qint64 sequence = item->sequence;
            CommitGate gate([this, sequence] { return mayCommit(sequence); });
            item->task(output);
        }
        {
            std::lock_guard lock(m_mutex);
            item->output = std::move(output);
            // Frees whatever the task captured without waiting for the item to be settled.
            item->task = nullptr;
            item->done = true;
        }
        m_changed.notify_all();
    }
}

HandedOverItems::Outcome HandedOverItems::takeOldest()
{
    // Needs a non-empty queue; callers check empty() or know that an item is at work.
    const std::shared_ptr<Item> item = m_atWork.front();
    m_atWork.pop_front();
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return item->done; });
    return {item->path, std::move(item->output)};
}

void HandedOverItems::finishSettling(bool runGoesOn)
{
    {
        std::lock_guard lock(m_mutex);
        // Counted even when the run stops; m_withdrawn is never reset, so no later gate opens
        // again.
        ++m_settled;
        if (!runGoesOn)
            m_withdrawn = true;
    }
    m_changed.notify_all();
}

} // namespace varnelle
