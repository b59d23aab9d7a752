#pragma once

#include "bricks/framework/BuildDirective.h"
#include "bricks/framework/LayoutDirective.h"

#include <memory>

class QLabel;

namespace varnelle {

class Wall;

// The last steps every code-built parameter view takes: builds the directives, puts the first view into a
// new wall (placed by the window, its content by constraints) filling it, applies the layout recipe inside
// the wall, activates the bindings and hands out the assembly that keeps them alive.
//
// The recipes tie no control to the wall's bottom: the window pins the bottom of these flexible views, and
// a weak bottom tie would compete with the labels' equally weak hugging and stretch the gaps between rows.
Wall *buildParameterWall(const BuildDirectiveList &directives, const std::function<LayoutDirectiveList()> &layout,
                         std::shared_ptr<Assembly> &assembly);

// Makes a wrapping label as tall as its text at the width the layout gives it (the layout knows no
// height-for-width): its width comes from its constraints alone, and its height follows each new width.
QLabel *wrapsToItsWidth(QLabel *label);

} // namespace varnelle
