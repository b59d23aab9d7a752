#pragma once

#include <QWidget>

namespace varnelle {

// A plain view whose preferred size is fixed at creation.
class ViewWithInstrinsicSize : public QWidget {
    Q_OBJECT
public:
    explicit ViewWithInstrinsicSize(const QRect &frame, QWidget *parent = nullptr);

    QSize sizeHint() const override { return m_myIntrinsicSize; }

private:
    const QSize m_myIntrinsicSize;
};

} // namespace varnelle
