#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>

namespace varnelle {

// Watches the program's own events of the kinds in its mask, whatever object they go to: each is shown to
// the handler before its receiver sees it, and a handler that answers true takes it, so the receiver never
// does. The watching starts with start() and ends with stop() or when the monitor goes away. Main thread.
class LocalEventMonitor : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<bool(QObject *receiver, QEvent *event)>;

    LocalEventMonitor(QSet<QEvent::Type> mask, Handler handler, QObject *parent = nullptr);
    ~LocalEventMonitor() override;

    const QSet<QEvent::Type> &mask() const { return m_mask; }
    void start();
    void stop();
    bool isMonitoring() const { return !m_monitor.isNull(); }

private:
    QSet<QEvent::Type> m_mask;
    Handler m_handler;
    // The filter installed on the application; gone with the application too.
    QPointer<QObject> m_monitor;
};

} // namespace varnelle
