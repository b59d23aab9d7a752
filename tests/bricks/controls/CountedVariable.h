#pragma once

#include "bricks/variables/StraightVariable.h"

#include <memory>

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

} // namespace varnelle::test
