#pragma once

#include <QString>

namespace varnelle {

// What the application tells its delegate: launch, activation and termination.
struct ApplicationNotification {
    enum class Kind {
        willFinishLaunching,
        didFinishLaunching,
        willBecomeActive,
        didBecomeActive,
        willResignActive,
        didResignActive,
        willTerminate
    };
    Kind kind;
};

} // namespace varnelle
