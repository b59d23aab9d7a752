#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>

#include <functional>

class QWidget;

namespace varnelle {

// While Apply's progress sheet is up, the toolkit drops the window manager's request to close the main
// window (a window under a modal dialog takes no input), and the program would go on as if the user had
// not asked. Closing the main window ends the program in every state: for as long as this object lives,
// that request is taken before the toolkit sees it, and `onClose` runs instead (on the main thread, from
// the event loop). On X11; on any other display system it takes nothing.
class MainWindowCloseUnderSheet : public QAbstractNativeEventFilter {
public:
    MainWindowCloseUnderSheet(QWidget *window, std::function<void()> onClose);
    ~MainWindowCloseUnderSheet() override;
    MainWindowCloseUnderSheet(const MainWindowCloseUnderSheet &) = delete;
    MainWindowCloseUnderSheet &operator=(const MainWindowCloseUnderSheet &) = delete;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    QPointer<QWidget> m_window;
    std::function<void()> m_onClose;
    // The X atoms of the close request; 0 where there is no X connection.
    quint32 m_protocols = 0;
    quint32 m_deleteWindow = 0;
};

} // namespace varnelle
