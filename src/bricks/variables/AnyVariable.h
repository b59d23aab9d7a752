#pragma once

#include "bricks/variables/VariableTypes.h"

#include <memory>

namespace varnelle {

// Holds any read-only variable of T. A value type: copies share the wrapped variable, which they
// keep alive. Listeners go to the wrapped variable, under its rules.
template <typename T> class AnyReadOnlyVariable final : public ReadOnlyVariableType<T> {
public:
    explicit AnyReadOnlyVariable(std::shared_ptr<ReadOnlyVariableType<T>> variable) : m_variable(std::move(variable)) {}

    T value() const override { return m_variable->value(); }
    void addHotListener(Listener<T> listener) override { m_variable->addHotListener(std::move(listener)); }
    void addColdListener(Listener<T> listener) override { m_variable->addColdListener(std::move(listener)); }

    const std::shared_ptr<ReadOnlyVariableType<T>> &wrapped() const { return m_variable; }

private:
    std::shared_ptr<ReadOnlyVariableType<T>> m_variable;
};

// Holds any read-write variable of T, which it keeps alive; reads, writes and listeners go to it.
template <typename T> class AnyReadWriteVariable final : public ReadWriteVariableType<T> {
public:
    explicit AnyReadWriteVariable(std::shared_ptr<ReadWriteVariableType<T>> variable) : m_variable(std::move(variable)) {}

    T value() const override { return m_variable->value(); }
    void setValue(const T &value) override { m_variable->setValue(value); }
    void addHotListener(Listener<T> listener) override { m_variable->addHotListener(std::move(listener)); }
    void addColdListener(Listener<T> listener) override { m_variable->addColdListener(std::move(listener)); }

    const std::shared_ptr<ReadWriteVariableType<T>> &wrapped() const { return m_variable; }

private:
    std::shared_ptr<ReadWriteVariableType<T>> m_variable;
};

} // namespace varnelle
