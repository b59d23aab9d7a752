#pragma once

#include "views/custom/PanelViews.h"

#include <QPointer>

class QScrollArea;

namespace varnelle {

// The main window's place for the current action's parameter view. It asks the window for the view's
// whole height (its size hint at the width it is given) and will not be squeezed below it: where the
// window leaves less room, the view scrolls here instead of being cut off. A view that scrolls its own
// content (its one child is a scroll area, as the advanced date and time panel's) may be squeezed
// down to a few lines, and scrolls itself. The table below takes what is left.
class ParameterArea : public ParameterView {
    Q_OBJECT
public:
    // The least room the area keeps for a view, where the view is taller: a few lines stay visible
    // however small the window, and the rest scrolls.
    static constexpr int leastVisibleHeight = 140;
    // At most this share of the screen's height is kept for the settings when the window is small.
    static constexpr double screenShare = 0.28;
    // Room kept under the view's last row.
    static constexpr int bottomMargin = 6;

    explicit ParameterArea(QWidget *parent = nullptr);

    // Shows the view, taking the previous one out (hidden and without a parent, not deleted: its
    // action owns it). Null leaves the area empty.
    void setActionView(QWidget *view);
    QWidget *actionView() const { return m_view; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // Whether some of the view lies outside the visible part (it scrolls here or in its own scroller).
    bool isScrolling() const;
    // The height the view asks for: its content's, as its layout measures it.
    int wantedHeight() const;
    // Whether the view scrolls its own content.
    static bool scrollsItself(const QWidget *view);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QScrollArea *m_scroll;
    QWidget *m_holder;
    QPointer<QWidget> m_view;
    int m_lastWantedHeight = -1;
    bool m_checkPending = false;
    bool m_showsFromTop = true;
};

} // namespace varnelle
