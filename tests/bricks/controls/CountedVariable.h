#pragma once

#include "bricks/framework/Binding.h"
#include "bricks/framework/BuildDirective.h"
#include "bricks/variables/StraightVariable.h"

#include <memory>
#include <vector>

namespace varnelle::test {

// A variable that counts its writes.
template <typename T> struct Counted {
    std::shared_ptr<StraightVariable<T>> variable;
    int writes = 0;
    explicit Counted(T initial) : variable(std::make_shared<StraightVariable<T>>(initial))
    {
        variable->addColdListener([this](const T &) { ++writes; });
    }
};

// Unbinds what it was handed when its scope ends: an active binding and its variable hold each other
// until then. Declare it before the views, so that what they commit as they go still reaches the variable.
class UnbindAtEnd {
public:
    UnbindAtEnd() = default;
    UnbindAtEnd(const UnbindAtEnd &) = delete;
    UnbindAtEnd &operator=(const UnbindAtEnd &) = delete;
    ~UnbindAtEnd()
    {
        for (const std::shared_ptr<Binding> &binding : m_bindings)
            if (const auto unbindable = std::dynamic_pointer_cast<Unbindable>(binding))
                unbindable->unbind();
        for (const std::shared_ptr<Assembly> &assembly : m_assemblies)
            assembly->unbind();
    }
    std::shared_ptr<Binding> operator()(std::shared_ptr<Binding> binding)
    {
        m_bindings.push_back(binding);
        return binding;
    }
    void operator()(std::shared_ptr<Assembly> assembly) { m_assemblies.push_back(std::move(assembly)); }

private:
    std::vector<std::shared_ptr<Binding>> m_bindings;
    std::vector<std::shared_ptr<Assembly>> m_assemblies;
};

} // namespace varnelle::test
