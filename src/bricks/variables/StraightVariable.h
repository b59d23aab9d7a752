#pragma once

#include "bricks/variables/RawRepresentation.h"
#include "bricks/variables/VariableTypes.h"

#include <memory>
#include <utility>

namespace varnelle {

// A variable that holds its value in memory. Every write stores the value and calls every
// listener with it, synchronously on the writing thread; no locks, one thread at a time.
template <typename T> class StraightVariable : public ReadWriteVariableType<T> {
public:
    explicit StraightVariable(T initialValue) : m_privateValue(std::move(initialValue)) {}

    T value() const override { return m_privateValue; }
    void setValue(const T &value) override
    {
        m_privateValue = value;
        internalValueChanged(m_privateValue);
    }
    void addHotListener(Listener<T> listener) override
    {
        m_changeListeners.append(listener);
        listener(value());
    }
    void addColdListener(Listener<T> listener) override { m_changeListeners.append(std::move(listener)); }

protected:
    // Stores without a notification pass.
    void setPrivateValue(T value) { m_privateValue = std::move(value); }
    const T &privateValue() const { return m_privateValue; }

private:
    void internalValueChanged(T value) { m_changeListeners.notify(value); }

    ChangeListeners<T> m_changeListeners;
    T m_privateValue;
};

// A variable of a type with a raw value (RawRepresentation<T>), whose raw value can be set
// without notifying anyone: the owner loads saved raw values this way.
template <typename T> class RawRepresentableStraightVariable : public StraightVariable<T> {
public:
    using RawValue = typename RawRepresentation<T>::RawValue;

    explicit RawRepresentableStraightVariable(T initialValue) : StraightVariable<T>(std::move(initialValue)) {}

    RawValue rawValue() const { return RawRepresentation<T>::rawValue(this->privateValue()); }
    // Calls no listener. A raw value that names no case of T leaves the value as it was and
    // answers false, so the variable never holds something that is not a T.
    bool setRawValue(const RawValue &raw)
    {
        std::optional<T> converted = RawRepresentation<T>::fromRawValue(raw);
        if (!converted)
            return false;
        this->setPrivateValue(std::move(*converted));
        return true;
    }
};

// A variable that backs a plain property of its owner: wrappedValue is value under a second name,
// projectedValue hands out the variable itself for a binding. It may be held by a std::shared_ptr or
// as a plain member of its owner.
template <typename T>
class StraightReadWriteVariable : public ReadWriteVariableType<T>,
                                  public std::enable_shared_from_this<StraightReadWriteVariable<T>> {
public:
    explicit StraightReadWriteVariable(T wrappedValue) : m_privateValue(std::move(wrappedValue)) {}

    T value() const override { return m_privateValue; }
    void setValue(const T &value) override
    {
        m_privateValue = value;
        internalValueChanged(m_privateValue);
    }
    T wrappedValue() const { return value(); }
    void setWrappedValue(const T &value) { setValue(value); }
    // The variable itself. Held by a std::shared_ptr, the pointer shares that ownership; held as a plain
    // member, it owns nothing and is valid as long as the owner is.
    std::shared_ptr<StraightReadWriteVariable<T>> projectedValue()
    {
        if (std::shared_ptr<StraightReadWriteVariable<T>> owned = this->weak_from_this().lock())
            return owned;
        return std::shared_ptr<StraightReadWriteVariable<T>>(std::shared_ptr<void>(), this);
    }

    void addHotListener(Listener<T> listener) override
    {
        m_changeListeners.append(listener);
        listener(value());
    }
    void addColdListener(Listener<T> listener) override { m_changeListeners.append(std::move(listener)); }

private:
    void internalValueChanged(T value) { m_changeListeners.notify(value); }

    ChangeListeners<T> m_changeListeners;
    T m_privateValue;
};

} // namespace varnelle
