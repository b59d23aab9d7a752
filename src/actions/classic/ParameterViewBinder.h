#pragma once

#include "bricks/variables/ClosureBackedVariable.h"

#include <QHash>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace varnelle {

class BaseAction;
class Unbindable;
class Wall;

// Joins the controls of a classic action's parameter view to the action's parameters, both ways: each
// variable reads and writes one parameter through a guard (an event queued for the view after the
// action went finds nothing), and a change of the parameter from elsewhere (saved settings, a button, the
// picker) reloads its variable. The bindings end with the wall.
class ParameterViewBinder {
public:
    ParameterViewBinder(BaseAction &action, Wall &wall);
    ~ParameterViewBinder();
    ParameterViewBinder(const ParameterViewBinder &) = delete;
    ParameterViewBinder &operator=(const ParameterViewBinder &) = delete;

    std::shared_ptr<ClosureBackedVariable<qint64>> integer(const char *key);
    std::shared_ptr<ClosureBackedVariable<bool>> flag(const char *key);
    void keep(std::shared_ptr<Unbindable> binding);

private:
    QPointer<BaseAction> m_action;
    Wall &m_wall;
    QHash<QString, std::function<void()>> m_reloads;
    std::vector<std::shared_ptr<Unbindable>> m_bindings;
};

} // namespace varnelle
