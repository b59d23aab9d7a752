#pragma once

#include "bricks/framework/BuildDirective.h"
#include "bricks/framework/LayoutDirective.h"

#include <memory>

namespace varnelle {

class Wall;

// The last steps every code-built parameter view takes: builds the directives, puts the first view into a
// new wall (placed by the window, its content by constraints) filling it, applies the layout recipe inside
// the wall, activates the bindings and hands out the assembly that keeps them alive.
Wall *buildParameterWall(const BuildDirectiveList &directives, const std::function<LayoutDirectiveList()> &layout,
                         std::shared_ptr<Assembly> &assembly);

} // namespace varnelle
