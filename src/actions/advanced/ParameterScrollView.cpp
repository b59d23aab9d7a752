/*
 * Gives the scroll area a flipped clip view when it is built, and later puts in it a document that
 * does not fill its own background.
 */
#include "actions/advanced/ParameterScrollView.h"

#include "bricks/framework/LayoutConstraintMaker.h"

namespace varnelle {

ParameterScrollView::ParameterScrollView(QWidget *parent) : QScrollArea(parent), m_clipView(new FlippedClipView)
{
    installClipView(this, m_clipView);
}

ParameterScrollView::~ParameterScrollView() = default;

void ParameterScrollView::setDocumentView(QWidget *document)
{
    document->setAutoFillBackground(false);
    installDocumentView(this, document);
}

} // namespace varnelle
