#pragma once

#include <QScrollArea>

namespace varnelle {

class FlippedClipView;

// The advanced date and time panel's scroller: transparent, frameless, a vertical scroll bar that shows
// only while the panel is taller than its space, never a horizontal one (the document takes the
// scroller's width). Its viewport is a flipped clip view, so that the constraint layout that places the
// panel sizes the document from its constraints and leaves the scrolling to Qt.
class ParameterScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit ParameterScrollView(QWidget *parent = nullptr);
    ~ParameterScrollView() override;

    bool allowsVibrancy() const { return true; }
    FlippedClipView *clipView() const { return m_clipView; }
    // Makes the view the scrolled document, as wide as the clip view, as tall as its own constraints
    // make it.
    void setDocumentView(QWidget *document);

private:
    FlippedClipView *m_clipView;
};

} // namespace varnelle
