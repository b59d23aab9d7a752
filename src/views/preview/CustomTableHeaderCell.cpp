#include "views/preview/CustomTableHeaderCell.h"

#include "shell/controls/SectionHeaderMenuItem.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QPainter>
#include <QStyleOptionHeader>

namespace varnelle {

CustomTableHeaderCell::CustomTableHeaderCell(const QString &textCell) : m_privateLabel(textCell)
{
    // The label is drawn by draw() alone; the style is given nothing to draw over it.
    m_stringValue.clear();
    m_wraps = true;
    m_singleLineMode = false;
}

void CustomTableHeaderCell::draw(QPainter &painter, const QRect &cellFrame, const QHeaderView *view)
{
    m_stringValue.clear();
    if (view) {
        QStyleOptionHeader option;
        option.initFrom(view);
        option.rect = cellFrame;
        option.orientation = view->orientation();
        option.text = m_stringValue;
        // The style puts back the clip it found as a region: with none set, that would clip everything.
        painter.save();
        view->style()->drawControl(QStyle::CE_Header, &option, &painter, view);
        painter.restore();
    }
    painter.save();
    painter.setPen(view ? view->palette().color(QPalette::ButtonText) : QColor(Qt::black));
    QFont font = QApplication::font();
    font.setPointSizeF(systemFontSize(ControlSize::small));
    const QRectF inset = QRectF(cellFrame).adjusted(4, 4, -4, -4);
    if (inset.width() > QFontMetricsF(font).horizontalAdvance(m_privateLabel)) {
        painter.setFont(font);
        painter.drawText(inset, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_privateLabel);
    } else {
        // The smallest control size: 9 points where menus use 13.
        font.setPointSizeF(systemFontSize(ControlSize::mini));
        painter.setFont(font);
        const bool fits = QFontMetricsF(font).horizontalAdvance(m_privateLabel) <= inset.width();
        painter.drawText(fits ? inset : QRectF(cellFrame), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                         m_privateLabel);
    }
    painter.restore();
}

} // namespace varnelle
