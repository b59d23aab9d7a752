#pragma once

#include <chrono>
#include <functional>

namespace varnelle {

// Waits on child processes are measured on the steady clock; tests pass their own clock.
using SteadyClock = std::chrono::steady_clock;
using SteadyNow = std::function<SteadyClock::time_point()>;

// How long a child asked to end gets before it is killed.
constexpr int childTerminateGraceMs = 3000;

// Milliseconds from `now` to `deadline`: 0 once it has passed, capped so that it fits an int.
inline int remainingMs(SteadyClock::time_point deadline, SteadyClock::time_point now)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    return left < 0 ? 0 : left > 1000000000 ? 1000000000 : int(left);
}

inline int remainingMs(SteadyClock::time_point deadline, const SteadyNow &now)
{
    return remainingMs(deadline, now());
}

inline int remainingMs(SteadyClock::time_point deadline)
{
    return remainingMs(deadline, SteadyClock::now());
}

} // namespace varnelle
