#include "actions/declarative/ParameterWallAssembly.h"

#include "bricks/walls/Wall.h"
#include "platform/layout/ConstraintLayout.h"

namespace varnelle {

Wall *buildParameterWall(const BuildDirectiveList &directives, const std::function<LayoutDirectiveList()> &layout,
                         std::shared_ptr<Assembly> &assembly)
{
    assembly = build(directives);
    auto *wall = new Wall;
    new ConstraintLayout(wall);
    add(wall, assembly->first(), [](LayoutConstraintMaker &maker) { maker.fillContainer(); });
    varnelle::apply(makeLayoutRecipe(layout), wall);
    assembly->activate();
    return wall;
}

} // namespace varnelle
