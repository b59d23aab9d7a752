#pragma once

#include "bricks/variables/VariableTypes.h"

#include <functional>
#include <memory>

namespace varnelle {

// A read-only variable computed from two others. A write to either source calls each listener once
// with the expression evaluated after that write. Ownership runs one way: the combined variable keeps
// its sources alive, their listeners only point back at it, so that nothing keeps the pair alive once
// its owners let go. Its listeners are heard as long as someone holds the combined variable.
template <typename T, typename V1, typename V2> class CombinedVariable : public ReadOnlyVariableType<T> {
public:
    using Expression = std::function<T(const V1 &, const V2 &)>;

    static std::shared_ptr<CombinedVariable> make(std::shared_ptr<V1> firstVariable, std::shared_ptr<V2> secondVariable,
                                                  Expression expression)
    {
        std::shared_ptr<CombinedVariable> combined(
            new CombinedVariable(std::move(firstVariable), std::move(secondVariable), std::move(expression)));
        const std::weak_ptr<CombinedVariable> weak = combined;
        combined->m_first->addColdListener([weak](const typename V1::ValueType &) { notifyIfAlive(weak); });
        combined->m_second->addColdListener([weak](const typename V2::ValueType &) { notifyIfAlive(weak); });
        return combined;
    }

    T value() const override { return m_expression(*m_first, *m_second); }
    void addHotListener(Listener<T> listener) override
    {
        m_changeListeners.append(listener);
        listener(value());
    }
    void addColdListener(Listener<T> listener) override { m_changeListeners.append(std::move(listener)); }

private:
    CombinedVariable(std::shared_ptr<V1> first, std::shared_ptr<V2> second, Expression expression)
        : m_first(std::move(first)), m_second(std::move(second)), m_expression(std::move(expression))
    {
    }
    static void notifyIfAlive(const std::weak_ptr<CombinedVariable> &weak)
    {
        if (const std::shared_ptr<CombinedVariable> combined = weak.lock())
            combined->internalValueChanged(combined->value());
    }
    void internalValueChanged(T value) { m_changeListeners.notify(value); }

    ChangeListeners<T> m_changeListeners;
    std::shared_ptr<V1> m_first;
    std::shared_ptr<V2> m_second;
    Expression m_expression;
};

} // namespace varnelle
