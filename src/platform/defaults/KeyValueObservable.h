#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace varnelle {

class KeyValueObservable;

// Called with the object that changed and the key that changed; it receives no value and reads
// whatever it needs from the object.
using KeyValueChangeCallback = std::function<void(KeyValueObservable *object, const QString &key)>;

namespace detail {
struct KeyValueObserverListState;
}

// One registration of a callback on one key of one observable object. Move-only; the observation
// ends when the handle is reset or destroyed, and a handle may safely outlive its object.
class KeyValueObservation {
public:
    KeyValueObservation() = default;
    ~KeyValueObservation();
    KeyValueObservation(KeyValueObservation &&other) noexcept;
    KeyValueObservation &operator=(KeyValueObservation &&other) noexcept;
    KeyValueObservation(const KeyValueObservation &) = delete;
    KeyValueObservation &operator=(const KeyValueObservation &) = delete;

    void reset();
    // True while the registration exists and the object is alive.
    bool isActive() const;

private:
    friend class KeyValueObserverList;
    KeyValueObservation(std::weak_ptr<detail::KeyValueObserverListState> state, quint64 id);

    std::weak_ptr<detail::KeyValueObserverListState> m_state;
    quint64 m_id = 0;
};

// An object whose values can be observed key by key: the user-defaults store, the actions'
// parameter dictionaries. Each implementation says on which thread its callbacks run.
class KeyValueObservable {
public:
    virtual ~KeyValueObservable() = default;
    [[nodiscard]] virtual KeyValueObservation observeKey(const QString &key, KeyValueChangeCallback callback) = 0;
};

// The bookkeeping an observable object embeds: registrations per key, safe to add and remove from
// any thread. notify() calls the callbacks on the calling thread.
class KeyValueObserverList {
public:
    KeyValueObserverList();
    ~KeyValueObserverList();
    KeyValueObserverList(const KeyValueObserverList &) = delete;
    KeyValueObserverList &operator=(const KeyValueObserverList &) = delete;

    // The key under which a callback hears every key, also keys that appear after it registered.
    static const QString &everyKey();

    [[nodiscard]] KeyValueObservation add(const QString &key, KeyValueChangeCallback callback);
    // Calls every callback registered for the key (and for everyKey()) when the call begins, in the order of
    // registration; a callback removed meanwhile (by an earlier callback) is skipped.
    void notify(KeyValueObservable *object, const QString &key) const;
    bool hasObservers(const QString &key) const;

private:
    std::shared_ptr<detail::KeyValueObserverListState> m_state;
};

} // namespace varnelle
