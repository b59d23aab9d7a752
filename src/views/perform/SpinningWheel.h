#pragma once

#include <QWidget>

class QTimer;

namespace varnelle {

// A small indeterminate spinning indicator: twelve spokes, the brightest one turning while animated.
class SpinningWheel : public QWidget {
    Q_OBJECT
public:
    explicit SpinningWheel(QWidget *parent = nullptr);

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const;
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer *m_timer;
    int m_step = 0;
};

} // namespace varnelle
