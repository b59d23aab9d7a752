/*
 * Keeps callbacks in a state that the list owns and the handles refer to weakly, so either side
 * may go first. add() gives out an id, the handle removes the entry by that id, and notify() looks
 * the id up again just before the call. One mutex guards the entries; notify() releases it before
 * it runs a callback, so a callback may add, remove or notify itself.
 */
#include "platform/defaults/KeyValueObservable.h"

#include <QHash>

#include <map>
#include <mutex>
#include <vector>

namespace varnelle {

namespace detail {
struct KeyValueObserverListState {
    struct Entry {
        QString key;
        // Shared, so that notify() can keep a callback alive while it runs, even when the callback
        // removes its own entry.
        std::shared_ptr<KeyValueChangeCallback> callback;
    };
    mutable std::mutex mutex;
    // Starts at 1, as 0 marks a handle without a registration.
    quint64 nextId = 1;
    std::map<quint64, Entry> entries; // ordered by id, so by registration

    void remove(quint64 id)
    {
        std::lock_guard lock(mutex);
        entries.erase(id);
    }
};
} // namespace detail

KeyValueObservation::KeyValueObservation(std::weak_ptr<detail::KeyValueObserverListState> state, quint64 id)
    : m_state(std::move(state)), m_id(id)
{
}

KeyValueObservation::~KeyValueObservation()
{
    reset();
}

KeyValueObservation::KeyValueObservation(KeyValueObservation &&other) noexcept
    : m_state(std::move(other.m_state)), m_id(other.m_id)
{
    other.m_id = 0;
}

KeyValueObservation &KeyValueObservation::operator=(KeyValueObservation &&other) noexcept
{
    if (this != &other) {
        // Ends the registration held so far, which no handle could remove once its id is
        // overwritten.
        reset();
        m_state = std::move(other.m_state);
        m_id = other.m_id;
        other.m_id = 0;
    }
    return *this;
}

void KeyValueObservation::reset()
{
    if (auto state = m_state.lock())
        state->remove(m_id);
    m_state.reset();
    m_id = 0;
}

bool KeyValueObservation::isActive() const
{
    const auto state = m_state.lock();
    if (!state)
        return false;
    std::lock_guard lock(state->mutex);
    return state->entries.count(m_id) != 0;
}

KeyValueObserverList::KeyValueObserverList() : m_state(std::make_shared<detail::KeyValueObserverListState>()) {}

KeyValueObserverList::~KeyValueObserverList() = default;

KeyValueObservation KeyValueObserverList::add(const QString &key, KeyValueChangeCallback callback)
{
    std::lock_guard lock(m_state->mutex);
    const quint64 id = m_state->nextId++;
    m_state->entries.emplace(id, detail::KeyValueObserverListState::Entry{
                                     key, std::make_shared<KeyValueChangeCallback>(std::move(callback))});
    return KeyValueObservation(m_state, id);
}

const QString &KeyValueObserverList::everyKey()
{
    // No stored key holds a NUL character.
    static const QString key(QChar(0));
    return key;
}

void KeyValueObserverList::notify(KeyValueObservable *object, const QString &key) const
{
    // Keeps the state alive through the pass, should a callback release the observed object.
    const std::shared_ptr<detail::KeyValueObserverListState> state = m_state;
    // Ids are collected because the map may change once the lock is released. With ids 1, 2 and 3,
    // where callback 1 removes 2, callback 3 runs next; one added during the pass waits for the
    // next notify().
    std::vector<quint64> ids;
    {
        std::lock_guard lock(state->mutex);
        for (const auto &[id, entry] : state->entries)
            if (entry.key == key || entry.key == everyKey())
                ids.push_back(id);
    }
    for (const quint64 id : ids) {
        std::shared_ptr<KeyValueChangeCallback> callback;
        {
            std::lock_guard lock(state->mutex);
            // A removal on another thread after this lookup no longer stops the call, so a
            // callback can still run once after its handle was reset.
            const auto it = state->entries.find(id);
            if (it == state->entries.end())
                continue;
            callback = it->second.callback;
        }
        (*callback)(object, key);
    }
}

bool KeyValueObserverList::hasObservers(const QString &key) const
{
    // Registrations under everyKey() do not count: with those alone, the answer for an ordinary
    // key is false.
    std::lock_guard lock(m_state->mutex);
    for (const auto &[id, entry] : m_state->entries)
        if (entry.key == key)
            return true;
    return false;
}

} // namespace varnelle
