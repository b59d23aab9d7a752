#pragma once

#include "bricks/variables/VariableTypes.h"

#include <functional>

namespace varnelle {

// A variable whose value lives elsewhere: every read calls the getter, a write calls the setter and
// then the listeners with the value written. reload() tells the listeners that the value behind the
// getter may have changed.
template <typename T> class ClosureBackedVariable : public ReadWriteVariableType<T> {
public:
    ClosureBackedVariable(std::function<T()> get, std::function<void(const T &)> set)
        : m_getter(std::move(get)), m_setter(std::move(set))
    {
    }

    T value() const override { return m_getter(); }
    void setValue(const T &value) override
    {
        m_setter(value);
        internalValueChanged(value);
    }
    // Calls every listener with the getter's answer, changed or not.
    void reload() { internalValueChanged(m_getter()); }

    void addHotListener(Listener<T> listener) override
    {
        m_changeListeners.append(listener);
        listener(value());
    }
    void addColdListener(Listener<T> listener) override { m_changeListeners.append(std::move(listener)); }

private:
    void internalValueChanged(T value) { m_changeListeners.notify(value); }

    std::function<T()> m_getter;
    std::function<void(const T &)> m_setter;
    ChangeListeners<T> m_changeListeners;
};

} // namespace varnelle
