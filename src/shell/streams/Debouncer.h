#pragma once

#include <functional>
#include <memory>

namespace varnelle {

// Runs work on the main thread after a delay, unless cancelled first. Tests hand a debouncer their own
// scheduler to move time on by hand.
class DebounceScheduler {
public:
    using Cancel = std::function<void()>;
    virtual ~DebounceScheduler() = default;
    // Schedules the work `seconds` from now; calling the answer before then keeps it from running.
    virtual Cancel runAfter(double seconds, std::function<void()> work) = 0;
    // Main-thread timers.
    static DebounceScheduler &mainQueue();
};

// Runs only the last action of a burst: each run() cancels the pending action and schedules its own
// `delay` seconds later on the main thread.
class Debouncer {
public:
    explicit Debouncer(double delay, DebounceScheduler &scheduler = DebounceScheduler::mainQueue());
    ~Debouncer();
    Debouncer(const Debouncer &) = delete;
    Debouncer &operator=(const Debouncer &) = delete;

    void run(std::function<void()> action);

private:
    const double m_delay;
    DebounceScheduler &m_scheduler;
    DebounceScheduler::Cancel m_workItem; // cancels the pending action
};

} // namespace varnelle
