/*
 * Paints the header in two passes on the same viewport: a fill of the exposed area in the
 * palette's base colour, then the sections from QHeaderView.
 */
#include "views/preview/OpaqueTableHeaderView.h"

#include <QPaintEvent>
#include <QPainter>

namespace varnelle {

OpaqueTableHeaderView::OpaqueTableHeaderView(Qt::Orientation orientation, QWidget *parent)
    : QHeaderView(orientation, parent)
{
}

void OpaqueTableHeaderView::paintEvent(QPaintEvent *event)
{
    {
        // The inner scope closes this painter before the base class opens its own, since a widget
        // takes one active painter at a time.
        QPainter painter(viewport());
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.fillRect(event->rect(), palette().color(QPalette::Base));
    }
    QHeaderView::paintEvent(event);
}

} // namespace varnelle
