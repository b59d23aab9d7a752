#pragma once

#include <QWidget>

namespace varnelle {

// The grey panels of the main window, each drawing its own bounds with the light or dark drawing of
// the moment (GradientDrawingHelper). They only draw; children and layouts are their container's.
class BottomBoxView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class CategoryActionBoxView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class ProcessBoxView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class GearBackgroundView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class ParameterView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A view filled with a diagonal grey gradient (grey 0.85 to white, at 45 degrees, rising from the
// bottom left). A view lower than 800 points is painted as the lower part of an 800-point one, so the
// gradient keeps its look whatever the view's height.
class FancyBackgroundView : public QWidget {
    Q_OBJECT
public:
    static constexpr double gradientMinimumHeight = 800;

    explicit FancyBackgroundView(QWidget *parent = nullptr);
    // The gradient's start and end points for a view of this size, in the view's coordinates.
    static QLineF gradientLine(const QSizeF &size);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A titled window with a see-through background that can be dragged by any spot of its background.
class FancyWindow : public QWidget {
    Q_OBJECT
public:
    explicit FancyWindow(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPoint m_dragOffset;
    bool m_dragging = false;
};

} // namespace varnelle
