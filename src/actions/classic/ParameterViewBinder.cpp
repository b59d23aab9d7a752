/*
 * Hands a parameter view variables whose reads and writes go to an action's parameters, and
 * remembers under each parameter's name how to reload its variable. The joining happens in the
 * destructor: it starts one observation of the action that picks the reload by key, and leaves the
 * ending of that observation and of the kept bindings to the wall. Variables and bindings must
 * therefore be added before the binder goes out of scope.
 */
#include "actions/classic/ParameterViewBinder.h"

#include "bricks/framework/Binding.h"
#include "bricks/walls/Wall.h"
#include "core/actions/BaseAction.h"

namespace varnelle {

ParameterViewBinder::ParameterViewBinder(BaseAction &action, Wall &wall) : m_action(&action), m_wall(wall) {}

ParameterViewBinder::~ParameterViewBinder()
{
    if (!m_action)
        return;
    // Copied into locals because the closures below run after this object and its members are
    // gone. The copied reloads also keep their variables alive.
    const QHash<QString, std::function<void()>> reloads = m_reloads;
    auto observation = std::make_shared<KeyValueObservation>(m_action->observeKey(
        KeyValueObserverList::everyKey(), [reloads](KeyValueObservable *, const QString &key) {
            const auto found = reloads.constFind(key);
            if (found != reloads.cend())
                (*found)();
        }));
    const std::vector<std::shared_ptr<Unbindable>> bindings = m_bindings;
    m_wall.endOfLifeBag().add([observation, bindings] {
        observation->reset();
        for (const auto &binding : bindings)
            binding->unbind();
    });
}

std::shared_ptr<ClosureBackedVariable<qint64>> ParameterViewBinder::integer(const char *key)
{
    const QPointer<BaseAction> guard = m_action;
    const QString name = QString::fromLatin1(key);
    auto variable = std::make_shared<ClosureBackedVariable<qint64>>(
        [guard, name] { return guard ? guard->getParamInt(name, 0) : qint64(0); },
        [guard, name](const qint64 &value) {
            // An equal value is not written back, so it causes no new change of the parameter.
            if (guard && guard->getParamInt(name, 0) != value)
                guard->setValue(value, name);
        });
    m_reloads.insert(name, [variable] { variable->reload(); });
    return variable;
}

std::shared_ptr<ClosureBackedVariable<bool>> ParameterViewBinder::flag(const char *key)
{
    const QPointer<BaseAction> guard = m_action;
    const QString name = QString::fromLatin1(key);
    auto variable = std::make_shared<ClosureBackedVariable<bool>>(
        [guard, name] { return guard && guard->getParamInt(name, 0) != 0; },
        [guard, name](const bool &on) {
            if (guard)
                guard->setValue(on, name);
        });
    m_reloads.insert(name, [variable] { variable->reload(); });
    return variable;
}

void ParameterViewBinder::keep(std::shared_ptr<Unbindable> binding)
{
    m_bindings.push_back(std::move(binding));
}

} // namespace varnelle
