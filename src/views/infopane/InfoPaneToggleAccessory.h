#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QMainWindow;
class QToolButton;

namespace varnelle {

class PreviewSplitView;

// The button at the right end of the main window's menu bar that shows or hides the info pane. Its
// symbol follows the split view, however the pane was opened or closed: outlined while the pane is
// hidden, filled while it shows.
class InfoPaneToggleAccessory : public QObject {
    Q_OBJECT
public:
    static constexpr const char *shownSymbol = "info.circle.fill";
    static constexpr const char *hiddenSymbol = "info.circle";

    // The accessory belongs to the window; toggle is what a click does.
    static InfoPaneToggleAccessory *install(QMainWindow *window, PreviewSplitView *splitView,
                                            std::function<void()> toggle);
    QToolButton *button() const { return m_button; }
    const char *symbolName() const;
    void updateIcon();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    InfoPaneToggleAccessory(QMainWindow *window, PreviewSplitView *splitView, std::function<void()> toggle);

    QPointer<PreviewSplitView> m_splitView;
    QToolButton *m_button;
};

} // namespace varnelle
