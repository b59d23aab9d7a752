#pragma once

#include <QSplitter>

class QLabel;
class QProgressBar;

namespace varnelle {

// The waiting screen's parts, which the main controller keeps to show the engine's status.
struct WaitingViewParts {
    QLabel *header = nullptr;
    QProgressBar *progressIndicator = nullptr;
    QLabel *statusLine = nullptr;
};

// Builds the waiting screen ("Processing…", an indeterminate bar, a status line) into the container,
// replacing whatever it held.
WaitingViewParts installWaitingView(QWidget *container);
// Puts the table into the container, filling it.
void installPreviewTable(QWidget *container, QWidget *table);

// The split view between the preview table (above) and the info pane (below): a one-point divider in
// light or dark grey; the pane stays between 110 and 280 points tall, keeps its height when the
// window grows, and is the only part that collapses (also by a double click on the divider).
class PreviewSplitView : public QSplitter {
    Q_OBJECT
public:
    static constexpr int minimumPaneHeight = 110;
    static constexpr int maximumPaneHeight = 280;

    explicit PreviewSplitView(QWidget *table, QWidget *detailsPane, QWidget *parent = nullptr);
    QWidget *detailsPane() const { return m_detailsPane; }
    static QColor dividerColor(bool dark);
    int dividerThickness() const { return handleWidth(); }
    bool isPaneCollapsed() const;
    // Opens the pane 110 points tall, or collapses it.
    void togglePane();
    // The table's least height (its own least rows ask for more where they are taller), with the
    // pane's when the pane is open: the window makes room for both before the table is squeezed
    // under the open pane.
    QSize minimumSizeHint() const override;
    // At most this share of the screen's height is kept for the table's rows and the open pane, so that
    // the window still fits a small screen beside the settings' share.
    static constexpr double screenShare = 0.35;

signals:
    // The two parts changed size: by the toggle, the divider or the window.
    void subviewsResized();
    // The pane opened or closed, or the table's least height changed.
    void leastHeightMayHaveChanged();

protected:
    QSplitterHandle *createHandle() override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    QWidget *m_detailsPane;
};

// Keeps the preview (which asks for no height of its own, so that the settings get theirs first) at
// least as tall as the split view inside asks, up to the split view's share of the screen, and never
// less than `least`.
void keepPreviewLeastHeight(QWidget *preview, PreviewSplitView *split, int least);

} // namespace varnelle
