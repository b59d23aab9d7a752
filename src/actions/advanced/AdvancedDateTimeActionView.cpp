#include "actions/advanced/AdvancedDateTimeAction.h"

#include <QWidget>

namespace varnelle {

// The panel is built elsewhere; until then the action shows an empty parameter area.
QWidget *AdvancedDateTimeAction::parameterView()
{
    if (!m_parameterWall)
        m_parameterWall = new QWidget;
    return m_parameterWall;
}

} // namespace varnelle
