#include "actions/declarative/DeclarativeSupport.h"

#include "bricks/controls/Labels.h"
#include "bricks/framework/BuildDirective.h"
#include "bricks/framework/LayoutConstraintMaker.h"
#include "bricks/walls/Wall.h"
#include "platform/layout/ConstraintLayout.h"

#include <QApplication>

namespace varnelle {

QFont smallMenuFont()
{
    QFont font = QApplication::font("QMenu");
    font.setPointSizeF(SingleLineLabel::smallFont().pointSizeF());
    return font;
}

Wall *wallFilledWith(const Assembly &assembly)
{
    auto *wall = new Wall;
    new ConstraintLayout(wall);
    add(wall, assembly.first(), [](LayoutConstraintMaker &maker) { maker.fillContainer(); });
    return wall;
}

} // namespace varnelle
