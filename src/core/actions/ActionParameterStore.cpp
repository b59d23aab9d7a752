/*
 * Hands out typed variables whose getters and setters go to one action's parameter dictionary; the
 * store itself keeps no copy of a value. Creating a variable registers its default, builds a
 * getter and a setter that hold the store weakly, and last adds a reloader for reload to call.
 * Reads go by the type of the stored value and fall back to the default when it does not fit,
 * while writes pass through the action's notifying setter.
 */
#include "core/actions/ActionParameterStore.h"

namespace varnelle {

// The constructor is private, so make_shared cannot reach it. The store must be owned by a
// shared_ptr before a variable is made, because weak_from_this would otherwise yield an empty
// pointer.
std::shared_ptr<ActionParameterStore> ActionParameterStore::create(BaseAction *action)
{
    return std::shared_ptr<ActionParameterStore>(new ActionParameterStore(action));
}

QVariant ActionParameterStore::readKey(const QString &key) const
{
    return m_action ? m_action->parameterValueForKey(key) : QVariant();
}

qint64 ActionParameterStore::readInteger(const QString &key, qint64 defaultValue) const
{
    const QVariant value = readKey(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return qint64(value.toDouble());
    default:
        return defaultValue;
    }
}

void ActionParameterStore::write(const QString &key, const QVariant &value) const
{
    if (m_action)
        m_action->setParameterValue(value, key);
}

void ActionParameterStore::registerDefault(const QString &key, const QVariant &value) const
{
    if (m_action)
        m_action->registerDefaultParameterValue(value, key);
}

std::shared_ptr<ClosureBackedVariable<bool>> ActionParameterStore::boolean(const QString &key, bool defaultValue)
{
    // A value already stored under the key wins; the default only fills a gap.
    registerDefault(key, defaultValue);
    std::weak_ptr<ActionParameterStore> weakStore = weak_from_this();
    auto variable = std::make_shared<ClosureBackedVariable<bool>>(
        [weakStore, key, defaultValue]() -> bool {
            const auto store = weakStore.lock();
            if (!store || !store->m_action)
                return defaultValue;
            const QVariant value = store->readKey(key);
            // A number is true when it is not zero, and a double is compared without truncation,
            // so 0.5 is true. A stored string such as "true" is not parsed and gives the default.
            switch (value.typeId()) {
            case QMetaType::Bool:
                return value.toBool();
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
                return value.toLongLong() != 0;
            case QMetaType::Double:
            case QMetaType::Float:
                return value.toDouble() != 0.0;
            default:
                return defaultValue;
            }
        },
        [weakStore, key](const bool &value) {
            if (const auto store = weakStore.lock())
                store->write(key, value);
        });
    addReloader(variable);
    return variable;
}

std::shared_ptr<ClosureBackedVariable<QString>> ActionParameterStore::string(const QString &key,
                                                                             const QString &defaultValue)
{
    registerDefault(key, defaultValue);
    std::weak_ptr<ActionParameterStore> weakStore = weak_from_this();
    auto variable = std::make_shared<ClosureBackedVariable<QString>>(
        [weakStore, key, defaultValue]() -> QString {
            const auto store = weakStore.lock();
            if (!store || !store->m_action)
                return defaultValue;
            const QVariant value = store->readKey(key);
            // Nothing is converted: a stored number 5 reads as the default, not as "5".
            return value.typeId() == QMetaType::QString ? value.toString() : defaultValue;
        },
        [weakStore, key](const QString &value) {
            if (const auto store = weakStore.lock())
                store->write(key, value);
        });
    addReloader(variable);
    return variable;
}

void ActionParameterStore::reload()
{
    // Each reloader holds its variable weakly, so one that is gone is passed over.
    for (const auto &reloader : m_reloaders)
        reloader();
}

} // namespace varnelle
