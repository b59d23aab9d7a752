#include "actions/advanced/AdvancedDateTimePanelArt.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace varnelle {

namespace {
AdvancedDateTimePanelArt standIn()
{
    AdvancedDateTimePanelArt art;
    art.validityMark = [](bool valid) {
        return QApplication::style()->standardIcon(valid ? QStyle::SP_DialogApplyButton : QStyle::SP_MessageBoxCritical);
    };
    art.drawSeparator = [](QPainter &painter, const QRectF &frame) {
        painter.setPen(QPen(QColor(128, 128, 128, 90), 1));
        // The half-unit offset centres the one-wide line in the first row of the frame: with a top
        // of 10 it runs at 10.5 and covers 10 to 11.
        painter.drawLine(QPointF(frame.left(), frame.top() + 0.5), QPointF(frame.right(), frame.top() + 0.5));
    };
    return art;
}

AdvancedDateTimePanelArt &current()
{
    static AdvancedDateTimePanelArt art = standIn();
    return art;
}
} // namespace

void installAdvancedDateTimePanelArt(AdvancedDateTimePanelArt art)
{
    AdvancedDateTimePanelArt &target = current();
    if (art.validityMark)
        target.validityMark = std::move(art.validityMark);
    if (art.drawSeparator)
        target.drawSeparator = std::move(art.drawSeparator);
}

const AdvancedDateTimePanelArt &advancedDateTimePanelArt()
{
    return current();
}

} // namespace varnelle
