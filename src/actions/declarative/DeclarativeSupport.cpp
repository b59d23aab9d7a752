#include "actions/declarative/DeclarativeSupport.h"

#include "bricks/framework/BuildDirective.h"
#include "bricks/framework/LayoutConstraintMaker.h"
#include "bricks/walls/Wall.h"


namespace varnelle {

QString lastPathComponent(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

Wall *buildDeclarativeParameterWall(const BuildDirectiveList &directives, const std::function<LayoutDirectiveList()> &layout,
                         std::shared_ptr<Assembly> &assembly)
{
    assembly = build(directives);
    Wall *wall = newRootWall();
    add(wall, assembly->first(), [](LayoutConstraintMaker &maker) { maker.fillContainer(); });
    varnelle::apply(makeLayoutRecipe(layout), wall);
    assembly->activate();
    return wall;
}

} // namespace varnelle
