/*
 * Keeps the creation frame's size as the size hint, whatever later resizing does.
 */
#include "shell/controls/ViewWithInstrinsicSize.h"

namespace varnelle {

ViewWithInstrinsicSize::ViewWithInstrinsicSize(const QRect &frame, QWidget *parent) : QWidget(parent), m_myIntrinsicSize(frame.size())
{
    setGeometry(frame);
}

} // namespace varnelle
