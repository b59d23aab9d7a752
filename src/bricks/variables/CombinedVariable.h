#pragma once

#include "bricks/variables/VariableTypes.h"

#include <functional>
#include <memory>

namespace varnelle {

// A read-only variable computed from two others. A write to either source calls each listener once
// with the expression evaluated after that write. The sources keep the combined variable alive
// (their listeners hold it) and it keeps them: it lives as long as they do.
template <typename T, typename V1, typename V2> class CombinedVariable : public ReadOnlyVariableType<T> {
public:
    using Expression = std::function<T(const V1 &, const V2 &)>;

    static std::shared_ptr<CombinedVariable> make(std::shared_ptr<V1> firstVariable, std::shared_ptr<V2> secondVariable,
                                                  Expression expression)
    {
        std::shared_ptr<CombinedVariable> combined(
            new CombinedVariable(std::move(firstVariable), std::move(secondVariable), std::move(expression)));
        combined->m_first->addColdListener(
            [combined](const typename V1::ValueType &) { combined->internalValueChanged(combined->value()); });
        combined->m_second->addColdListener(
            [combined](const typename V2::ValueType &) { combined->internalValueChanged(combined->value()); });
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
    void internalValueChanged(T value) { m_changeListeners.notify(value); }

    ChangeListeners<T> m_changeListeners;
    std::shared_ptr<V1> m_first;
    std::shared_ptr<V2> m_second;
    Expression m_expression;
};

} // namespace varnelle
