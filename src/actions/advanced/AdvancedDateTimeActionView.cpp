/*
 * Builds the action's panel on the first request and hands back its wall on later calls too,
 * passing in two callbacks so that the panel can look up sources and read file dates without
 * knowing the action.
 */
#include "actions/advanced/AdvancedDateTimeAction.h"

#include "actions/advanced/AdvancedDateTimePanel.h"
#include "actions/advanced/SourceHierarchyMatcher.h"

#include <QWidget>

namespace varnelle {

QWidget *AdvancedDateTimeAction::parameterView()
{
    if (!m_panel) {
        AdvancedDateTimePanel::Services services;
        services.sourceModeForKind = [this](TimestampKind kind) -> std::optional<SourceModeType> {
            const auto row = m_timestampDefinitions.find(kind);
            return row == m_timestampDefinitions.end() ? std::nullopt : row->second.sourceMode;
        };
        services.liftDate = [](TimestampLiftingMode mode, const QString &path) { return date(mode, path); };
        m_panel = std::make_shared<AdvancedDateTimePanel>(m_parameters, m_isValid, m_bindings, std::move(services));
    }
    // The pointer is stored as void, so this cast must name the same type that make_shared
    // created.
    m_parameterWall = static_cast<AdvancedDateTimePanel *>(m_panel.get())->parameterWall();
    return m_parameterWall;
}

} // namespace varnelle
