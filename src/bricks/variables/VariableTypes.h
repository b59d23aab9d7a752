#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace varnelle {

// Called with the new value each time a variable is set.
template <typename T> using Listener = std::function<void(const T &)>;

// A variable that can be read and listened to.
template <typename T> class ReadOnlyVariableType {
public:
    using ValueType = T;
    virtual ~ReadOnlyVariableType() = default;

    virtual T value() const = 0;
    // Registers the listener, then calls it at once with the current value.
    virtual void addHotListener(Listener<T> listener) = 0;
    // Registers the listener without calling it.
    virtual void addColdListener(Listener<T> listener) = 0;
};

// A variable that can also be written.
template <typename T> class ReadWriteVariableType : public ReadOnlyVariableType<T> {
public:
    virtual void setValue(const T &value) = 0;

    // In-place modification: one read, the change, then exactly one write.
    template <typename F> void modifyValue(F &&change)
    {
        T current = this->value();
        change(current);
        setValue(current);
    }
};

// The listeners of one variable, in the order of registration. A pass calls the listeners that
// were registered when it began; one added meanwhile waits for the next pass. A listener may set
// the variable again: that nested pass runs to its end, then the outer pass goes on with its own
// value. Listeners are never removed, and nothing compares values: every write makes a pass.
template <typename T> class ChangeListeners {
public:
    void append(Listener<T> listener) { m_listeners.push_back(std::make_shared<Listener<T>>(std::move(listener))); }

    void notify(const T &value) const
    {
        const std::size_t count = m_listeners.size();
        for (std::size_t i = 0; i < count; ++i) {
            // Held by a copy of the pointer: a nested registration may grow the list meanwhile.
            const std::shared_ptr<Listener<T>> listener = m_listeners[i];
            (*listener)(value);
        }
    }

    std::size_t size() const { return m_listeners.size(); }

private:
    std::vector<std::shared_ptr<Listener<T>>> m_listeners;
};

} // namespace varnelle
