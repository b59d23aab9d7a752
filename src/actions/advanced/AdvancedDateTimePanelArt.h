#pragma once

// The advanced date and time panel draws two pictures of the application's style kit: the validity mark of
// a file-name pattern (OK or error) and the separator behind the fragments that start a group. The style
// kit lives in a layer above the actions, so the application hands its drawing over at start-up; until
// then the platform's standard icons and a plain line stand in.

#include <QIcon>
#include <QRectF>

#include <functional>

class QPainter;

namespace varnelle {

struct AdvancedDateTimePanelArt {
    std::function<QIcon(bool valid)> validityMark;
    std::function<void(QPainter &, const QRectF &)> drawSeparator;
};

// Main thread, before the panel is first built; a missing function keeps the stand-in.
void installAdvancedDateTimePanelArt(AdvancedDateTimePanelArt art);
const AdvancedDateTimePanelArt &advancedDateTimePanelArt();

} // namespace varnelle
