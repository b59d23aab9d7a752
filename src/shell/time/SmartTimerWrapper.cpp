#include "shell/time/SmartTimerWrapper.h"

#include "platform/queues/Queues.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <limits>

namespace varnelle {

namespace {
int toMilliseconds(double seconds)
{
    if (!(seconds > 0))
        return 0;
    const double ms = std::round(seconds * 1000.0);
    return ms >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(ms);
}

// Stops and deletes a timer on the thread it lives on.
void disposeOfTimer(QTimer *timer)
{
    if (!timer)
        return;
    if (timer->thread() == QThread::currentThread()) {
        timer->stop();
        timer->deleteLater();
    } else {
        QMetaObject::invokeMethod(
            timer, [timer] {
                timer->stop();
                timer->deleteLater();
            },
            Qt::QueuedConnection);
    }
}
} // namespace

SmartTimerWrapper::SmartTimerWrapper(Block block, bool repeats) : m_block(std::move(block)), m_repeats(repeats) {}

SmartTimerWrapper::~SmartTimerWrapper()
{
    disposeOfTimer(m_timer);
}

std::shared_ptr<SmartTimerWrapper> SmartTimerWrapper::wrapTimer(double interval, bool repeats, Block block)
{
    std::shared_ptr<SmartTimerWrapper> wrapper(new SmartTimerWrapper(std::move(block), repeats));

    auto *timer = new QTimer;
    timer->setSingleShot(!repeats);
    timer->setInterval(toMilliseconds(interval));
    std::weak_ptr<SmartTimerWrapper> weak = wrapper;
    QObject::connect(timer, &QTimer::timeout, timer, [weak] {
        if (auto strong = weak.lock())
            strong->execute();
    });

    {
        std::lock_guard lock(wrapper->m_mutex);
        wrapper->m_timer = timer;
        wrapper->m_keepAlive = wrapper;
        wrapper->m_valid = true;
    }

    QThread *mainThread = QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr;
    if (!mainThread || timer->thread() == mainThread) {
        timer->start();
    } else {
        // Made on another thread: hand the timer to the main thread and start it there.
        timer->moveToThread(mainThread);
        QMetaObject::invokeMethod(timer, qOverload<>(&QTimer::start), Qt::QueuedConnection);
    }
    return wrapper;
}

bool SmartTimerWrapper::active() const
{
    return m_valid.load();
}

void SmartTimerWrapper::stop()
{
    invalidate();
}

void SmartTimerWrapper::invalidate()
{
    std::shared_ptr<SmartTimerWrapper> keepAlive; // released after the lock, possibly destroying this
    QTimer *timer = nullptr;
    {
        std::lock_guard lock(m_mutex);
        m_valid = false;
        keepAlive = std::move(m_keepAlive);
        timer = m_timer;
        m_timer = nullptr;
    }
    disposeOfTimer(timer);
}

void SmartTimerWrapper::execute()
{
    if (!m_valid.load())
        return; // a timeout queued before stop() arrives late
    // Keep this wrapper alive while the block runs, even if the block or the firing ends the timer.
    const std::shared_ptr<SmartTimerWrapper> self = shared_from_this();
    QTimer *timer = nullptr;
    {
        std::lock_guard lock(m_mutex);
        timer = m_timer;
    }
    if (!m_repeats)
        m_valid = false; // a one-shot timer is no longer valid once it fires
    if (m_block)
        m_block(timer);
    if (!m_repeats)
        invalidate();
}

} // namespace varnelle
