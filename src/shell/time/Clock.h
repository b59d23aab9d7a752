#pragma once

#include "platform/Date.h"

#include <functional>
#include <memory>

class QTimer;

namespace varnelle {

class SmartTimerWrapper;

// The process-wide clock. It can run at a speed other than real time, measured from the moment it was
// first used; nothing in the program changes its speed, so it reads the system time.
class Clock {
public:
    Clock() = delete;

    // Clock seconds since the reference date.
    static double now();
    static Date nowAsDate();
    // How many system seconds a clock duration takes.
    static double translateDurationForSystemClock(double duration);
    // A main-thread timer whose interval is given in clock seconds.
    static std::shared_ptr<SmartTimerWrapper> timerWithSimulatedTimeInterval(double interval, bool repeats,
                                                                             std::function<void(QTimer *)> block);
    // A main-thread timer whose interval is given in system seconds.
    static std::shared_ptr<SmartTimerWrapper> timerWithSystemTimeInterval(double interval, bool repeats,
                                                                          std::function<void(QTimer *)> block);
};

// A settable time for tests of code that is handed a clock.
struct TestClock {
    double currentTimeIntervalSinceReferenceDate = 0;
};

} // namespace varnelle
