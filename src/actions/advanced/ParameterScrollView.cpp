#include "actions/advanced/ParameterScrollView.h"

#include "bricks/framework/LayoutConstraintMaker.h"
#include "platform/layout/AutoLayout.h"

#include <QScrollBar>

namespace varnelle {

ParameterScrollView::ParameterScrollView(QWidget *parent) : QScrollArea(parent), m_clipView(new FlippedClipView)
{
    setTranslatesAutoresizingMaskIntoConstraints(this, false);
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    QPalette transparent = palette();
    transparent.setColor(QPalette::Window, Qt::transparent);
    transparent.setColor(QPalette::Base, Qt::transparent);
    setPalette(transparent);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTranslatesAutoresizingMaskIntoConstraints(m_clipView, false);
    m_clipView->setAutoFillBackground(false);
    setViewport(m_clipView);
    applyConstraints(this, [this](LayoutConstraintMaker &maker) {
        maker.and_(m_clipView)
            .pin(SmartLayoutDirectionsType::left, 0)
            .pin(SmartLayoutDirectionsType::right, 0)
            .pin(SmartLayoutDirectionsType::top, 0)
            .pin(SmartLayoutDirectionsType::bottom, 0);
    });
}

ParameterScrollView::~ParameterScrollView() = default;

void ParameterScrollView::setDocumentView(QWidget *document)
{
    setWidget(document);
    document->setAutoFillBackground(false);
    // No bottom edge: the document grows downwards and scrolls.
    applyConstraints(m_clipView, [document](LayoutConstraintMaker &maker) {
        maker.and_(document)
            .pin(SmartLayoutDirectionsType::left, 0)
            .pin(SmartLayoutDirectionsType::right, 0)
            .pin(SmartLayoutDirectionsType::top, 0);
    });
    setNeedsLayout(this);
}

} // namespace varnelle
