/*
 * Delays actions through a scheduler that answers with a cancel function; the debouncer keeps the
 * newest one and calls it before scheduling again.
 */
#include "shell/streams/Debouncer.h"

#include "shell/time/SmartTimerWrapper.h"

namespace varnelle {

namespace {
class MainQueueScheduler final : public DebounceScheduler {
public:
    Cancel runAfter(double seconds, std::function<void()> work) override
    {
        const std::shared_ptr<SmartTimerWrapper> timer =
            SmartTimerWrapper::wrapTimer(seconds, false, [work = std::move(work)](QTimer *) { work(); });
        // The cancel function shares ownership of the timer.
        return [timer] { timer->stop(); };
    }
};
} // namespace

DebounceScheduler &DebounceScheduler::mainQueue()
{
    static MainQueueScheduler scheduler;
    return scheduler;
}

Debouncer::Debouncer(double delay, DebounceScheduler &scheduler) : m_delay(delay), m_scheduler(scheduler) {}

Debouncer::~Debouncer()
{
    // A pending action may refer to whoever owned the debouncer.
    if (m_workItem)
        m_workItem();
}

void Debouncer::run(std::function<void()> action)
{
    // The cancel function stays stored after its action ran, so a scheduler must accept a late
    // call. With delay 0.3, runs at 0 and 0.2 leave one action, due at 0.5.
    if (m_workItem)
        m_workItem();
    m_workItem = m_scheduler.runAfter(m_delay, std::move(action));
}

} // namespace varnelle
