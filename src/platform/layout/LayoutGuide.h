#pragma once

// A rectangle that takes part in constraints like a widget but draws nothing: it spaces or groups
// widgets. Its frame, in its owning view's coordinates, is known after layout.

#include <QObject>
#include <QRectF>

class QWidget;

namespace varnelle {

class LayoutGuide : public QObject {
public:
    LayoutGuide();
    ~LayoutGuide() override;

    // The view the guide was added to (AutoLayout.h: addLayoutGuide), or none.
    QWidget *owningView() const;
    QString identifier() const { return objectName(); }
    void setIdentifier(const QString &identifier) { setObjectName(identifier); }
    QRectF frame() const { return m_frame; }

    // Written by the layout.
    void setFrame(const QRectF &frame) { m_frame = frame; }

private:
    QRectF m_frame;
};

} // namespace varnelle
