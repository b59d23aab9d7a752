/*
 * Shows chosen events to a handler through an event filter on the application object, which Qt
 * consults before the receiver gets the event. start() builds the filter from copies of the mask
 * and handler; stop(), also run by the destructor, removes and deletes it. Both can be repeated,
 * and a stopped monitor can be started again.
 */
#include "shell/controls/LocalEventMonitor.h"

#include <QCoreApplication>

namespace varnelle {

namespace {

class ApplicationEventFilter : public QObject {
public:
    ApplicationEventFilter(const QSet<QEvent::Type> &mask, const LocalEventMonitor::Handler &handler)
        : m_mask(mask), m_handler(handler)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_handler && m_mask.contains(event->type()) && m_handler(watched, event))
            return true;
        return QObject::eventFilter(watched, event);
    }

private:
    const QSet<QEvent::Type> m_mask;
    const LocalEventMonitor::Handler m_handler;
};

} // namespace

LocalEventMonitor::LocalEventMonitor(QSet<QEvent::Type> mask, Handler handler, QObject *parent)
    : QObject(parent), m_mask(std::move(mask)), m_handler(std::move(handler))
{
}

LocalEventMonitor::~LocalEventMonitor()
{
    stop();
}

void LocalEventMonitor::start()
{
    QCoreApplication *application = QCoreApplication::instance();
    // A second filter would call the handler twice per event, and the first would no longer be
    // reachable from stop().
    if (m_monitor || !application)
        return;
    auto *filter = new ApplicationEventFilter(m_mask, m_handler);
    // The application owns the filter. If it goes first, `m_monitor` becomes null and stop() does
    // not delete the filter again.
    filter->setParent(application);
    application->installEventFilter(filter);
    m_monitor = filter;
}

void LocalEventMonitor::stop()
{
    if (!m_monitor)
        return;
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeEventFilter(m_monitor);
    delete m_monitor.data();
    m_monitor.clear();
}

} // namespace varnelle
