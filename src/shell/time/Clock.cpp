/*
 * Derives clock time from system time and converts between the two scales. The first call that
 * needs the start values records the system time as the origin of both, and later readings scale
 * the time elapsed since then. Durations and timer intervals given in clock seconds are divided by
 * the same factor; those in system seconds pass through unchanged.
 */
#include "shell/time/Clock.h"

#include "shell/time/SmartTimerWrapper.h"

namespace varnelle {

namespace {
struct InternalClock {
    double systemReferenceTime;
    double simulatedReferenceTime;
    double speedFactor;
};

// Made once, on first use, from whichever thread asks first.
const InternalClock &internalClock()
{
    static const InternalClock clock = [] {
        const double start = Date::now().secondsSinceReferenceDate;
        return InternalClock{start, start, 1.0};
    }();
    return clock;
}
} // namespace

double Clock::now()
{
    const InternalClock &clock = internalClock();
    // With a factor of 2, ten system seconds after the start would read as start + 20.
    return (Date::now().secondsSinceReferenceDate - clock.systemReferenceTime) * clock.speedFactor
        + clock.simulatedReferenceTime;
}

Date Clock::nowAsDate()
{
    return Date(now());
}

double Clock::translateDurationForSystemClock(double duration)
{
    return duration / internalClock().speedFactor;
}

std::shared_ptr<SmartTimerWrapper> Clock::timerWithSimulatedTimeInterval(double interval, bool repeats,
                                                                         std::function<void(QTimer *)> block)
{
    return SmartTimerWrapper::wrapTimer(interval / internalClock().speedFactor, repeats, std::move(block));
}

std::shared_ptr<SmartTimerWrapper> Clock::timerWithSystemTimeInterval(double interval, bool repeats,
                                                                      std::function<void(QTimer *)> block)
{
    return SmartTimerWrapper::wrapTimer(interval, repeats, std::move(block));
}

} // namespace varnelle
