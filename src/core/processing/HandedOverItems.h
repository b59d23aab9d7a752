#pragma once

#include "core/actions/ActionContract.h"
#include "platform/files/ItemPlace.h"

#include <QString>
#include <QVariantMap>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace varnelle {

// The items of a run whose execution went to other threads (an action's detachedExecution), so that the
// long-lived writers rewrite several files at once while the run goes on preparing the next items.
// The run's thread takes their outcomes back one by one, oldest first (settle), and shows and counts
// them exactly where it would have had it executed them itself. Until an item is settled, no item handed
// over after it may replace its file (CommitGate): after a "stop" the later ones are withdrawn and leave
// their files as they were, as if the run had never reached them.
class HandedOverItems {
public:
    // `threads`: how many items may be at work at once; each thread reads `parameters` and reaches files
    // through the run's places of the thread that makes it (RunPlacesScope).
    HandedOverItems(int threads, ParameterSnapshot parameters);
    ~HandedOverItems();
    HandedOverItems(const HandedOverItems &) = delete;
    HandedOverItems &operator=(const HandedOverItems &) = delete;

    struct Outcome {
        QString path;
        QVariantMap output;
    };

    // Starts the task of the item at `position` of the list on a free thread. Call only when !full().
    void handOver(qint64 position, const QString &path, std::function<void(QVariantMap &output)> task);
    bool full() const { return m_atWork.size() >= size_t(m_threadCount); }
    bool empty() const { return m_atWork.empty(); }
    bool holds(const QString &path) const;
    // The list position of the oldest item at work; none when there is none.
    std::optional<qint64> oldestPosition() const;
    // Whether the oldest item at work has finished (its outcome can be taken without waiting).
    bool oldestDone() const;

    // Waits for the oldest item at work and takes its outcome; the items after it may commit once
    // finishSettling says whether the run goes on.
    Outcome takeOldest();
    // After takeOldest: true lets the next item commit; false (the run stops) withdraws all later ones.
    void finishSettling(bool runGoesOn);

private:
    struct Item {
        qint64 position = 0;
        QString path;
        std::function<void(QVariantMap &)> task;
        qint64 sequence = 0;
        QVariantMap output;
        bool done = false;
    };
    void work();
    // The gate of item `sequence`: waits until every earlier item is settled.
    bool mayCommit(qint64 sequence);

    const int m_threadCount;
    const ParameterSnapshot m_parameters;
    const std::shared_ptr<const RunPlaces> m_places = RunPlacesScope::current();
    std::vector<std::thread> m_threads;
    std::deque<std::shared_ptr<Item>> m_atWork; // the run's thread only: handed over, not yet settled
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::shared_ptr<Item>> m_waiting; // handed over, not yet taken by a thread
    qint64 m_nextSequence = 0;
    qint64 m_settled = 0; // items settled so far (their sequences are below this)
    bool m_withdrawn = false;
    bool m_closing = false;
};

} // namespace varnelle
