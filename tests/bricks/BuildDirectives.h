#pragma once

// Shared by the tests of the brick framework and of the walls.

#include "bricks/framework/BuildDirective.h"

namespace varnelle::test {

// A list of directives written as a block, as the views write theirs.
template <class... Values> BuildDirectiveList directives(const Values &...values)
{
    return BuildDirectiveBuilder::buildBlock(values...);
}

} // namespace varnelle::test
