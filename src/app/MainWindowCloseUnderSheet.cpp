/*
 * Intercepts the window manager's request to close one given window and runs a callback in its
 * place. The constructor looks up the two X11 atoms that mark such a request and installs the
 * object as a native event filter; the filter matches client messages against them and the
 * window's id. Without an X11 connection nothing is installed.
 */
#include "app/MainWindowCloseUnderSheet.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

namespace varnelle {

namespace {
quint32 internAtom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, quint16(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    // 0 is XCB's "no atom", so the constructor can test for failure.
    if (!reply)
        return 0;
    const quint32 atom = reply->atom;
    // XCB allocates replies with malloc and leaves freeing them to the caller.
    std::free(reply);
    return atom;
}
} // namespace

MainWindowCloseUnderSheet::MainWindowCloseUnderSheet(QWidget *window, std::function<void()> onClose)
    : m_window(window), m_onClose(std::move(onClose))
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    m_protocols = internAtom(x11->connection(), "WM_PROTOCOLS");
    m_deleteWindow = internAtom(x11->connection(), "WM_DELETE_WINDOW");
    if (m_protocols && m_deleteWindow)
        QCoreApplication::instance()->installNativeEventFilter(this);
}

MainWindowCloseUnderSheet::~MainWindowCloseUnderSheet()
{
    // The application object may already be gone; removing a filter that was not installed does
    // nothing.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool MainWindowCloseUnderSheet::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || !m_window || !m_onClose)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks events sent by another client: 161 & 0x7f gives 33, XCB_CLIENT_MESSAGE.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto *request = static_cast<const xcb_client_message_event_t *>(message);
    if (request->format != 32 || request->type != m_protocols || request->data.data32[0] != m_deleteWindow)
        return false;
    // Only a window that exists in the display system has an id to compare; asking for one would make it.
    if (!m_window->testAttribute(Qt::WA_WState_Created) || request->window != xcb_window_t(m_window->winId()))
        return false;
    // Not from inside the display system's event handling.
    QTimer::singleShot(0, qApp, m_onClose);
    // Stops Qt from handling the message, so it makes no close event of it.
    return true;
}

} // namespace varnelle
