#pragma once

#include "bricks/variables/VariableTypes.h"

#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

namespace varnelle {

// A read-only view of a variable through a transformer. It never writes the wrapped variable; it
// passes each transformed value on to its own listeners and remembers the last one, which a hot
// listener receives. It keeps the wrapped variable alive; its listener there only points back at it,
// so that the two never keep each other alive once the wrapper's owners let go.
template <typename T> class ValueTransformingVariableWrapper : public ReadOnlyVariableType<T> {
public:
    using Transformer = std::function<T(const T &)>;

    static std::shared_ptr<ValueTransformingVariableWrapper> make(std::shared_ptr<ReadWriteVariableType<T>> variable,
                                                                  Transformer transformer)
    {
        std::shared_ptr<ValueTransformingVariableWrapper> wrapper(new ValueTransformingVariableWrapper(variable, transformer));
        const std::weak_ptr<ValueTransformingVariableWrapper> weak = wrapper;
        variable->addHotListener([weak, transformer](const T &value) {
            if (const std::shared_ptr<ValueTransformingVariableWrapper> alive = weak.lock())
                alive->trigger(transformer(value));
        });
        return wrapper;
    }

    T value() const override { return m_valueGetter(); }
    void addHotListener(Listener<T> listener) override
    {
        m_changeListeners.append(listener);
        if (!m_previousValue)
            qFatal("ValueTransformingVariableWrapper -> previous value is nil");
        listener(*m_previousValue);
    }
    void addColdListener(Listener<T> listener) override { m_changeListeners.append(std::move(listener)); }

    // Records the value and passes it to every listener.
    void trigger(const T &value)
    {
        m_previousValue = value;
        m_changeListeners.notify(value);
    }

    const std::optional<T> &previousValue() const { return m_previousValue; }

private:
    ValueTransformingVariableWrapper(std::shared_ptr<ReadWriteVariableType<T>> variable, Transformer transformer)
        : m_valueGetter([variable, transformer] { return transformer(variable->value()); })
    {
    }

    std::function<T()> m_valueGetter;
    std::optional<T> m_previousValue;
    ChangeListeners<T> m_changeListeners;
};

} // namespace varnelle
