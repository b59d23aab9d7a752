#pragma once

#include "bricks/variables/ClosureBackedVariable.h"
#include "bricks/variables/RawRepresentation.h"
#include "core/actions/BaseAction.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace varnelle {

// Typed two-way variables over one action's parameter dictionary: each variable reads and writes
// its key in the dictionary, which stays the only storage, so the registry, the composite action
// and droplets keep storing the action like any other. The store holds its action weakly; once the
// action is gone every variable reads its default and drops writes.
class ActionParameterStore : public std::enable_shared_from_this<ActionParameterStore> {
public:
    static std::shared_ptr<ActionParameterStore> create(BaseAction *action);

    std::shared_ptr<ClosureBackedVariable<bool>> boolean(const QString &key, bool defaultValue);
    std::shared_ptr<ClosureBackedVariable<QString>> string(const QString &key, const QString &defaultValue);
    // An enumeration stored as its integer raw value (RawRepresentation<E> with an integer RawValue).
    template <typename E> std::shared_ptr<ClosureBackedVariable<E>> raw(const QString &key, E defaultValue);

    // Every variable made so far, in order, re-reads its value and tells its listeners.
    void reload();

private:
    explicit ActionParameterStore(BaseAction *action) : m_action(action) {}
    QVariant readKey(const QString &key) const;
    qint64 readInteger(const QString &key, qint64 defaultValue) const;
    void write(const QString &key, const QVariant &value) const;
    void registerDefault(const QString &key, const QVariant &value) const;
    template <typename T> void addReloader(const std::shared_ptr<ClosureBackedVariable<T>> &variable)
    {
        std::weak_ptr<ClosureBackedVariable<T>> weak = variable;
        m_reloaders.push_back([weak] {
            if (auto strong = weak.lock())
                strong->reload();
        });
    }

    QPointer<BaseAction> m_action;
    std::vector<std::function<void()>> m_reloaders;
};

template <typename E>
std::shared_ptr<ClosureBackedVariable<E>> ActionParameterStore::raw(const QString &key, E defaultValue)
{
    using Raw = RawRepresentation<E>;
    const qint64 defaultRaw = qint64(Raw::rawValue(defaultValue));
    registerDefault(key, defaultRaw);
    std::weak_ptr<ActionParameterStore> weakStore = weak_from_this();
    auto variable = std::make_shared<ClosureBackedVariable<E>>(
        [weakStore, key, defaultValue, defaultRaw]() -> E {
            const auto store = weakStore.lock();
            if (!store || !store->m_action)
                return defaultValue;
            const std::optional<E> value = Raw::fromRawValue(
                static_cast<typename Raw::RawValue>(store->readInteger(key, defaultRaw)));
            return value ? *value : defaultValue;
        },
        [weakStore, key](const E &value) {
            if (const auto store = weakStore.lock())
                store->write(key, qint64(Raw::rawValue(value)));
        });
    addReloader(variable);
    return variable;
}

} // namespace varnelle
