#pragma once

#include <QString>

namespace varnelle {

// Timing lines for start-up steps in the system log, written only while the environment variable
// "NEWS_STARTUP_TRACE" is exactly "1". Callable from any thread.
class StartupInstrumentation {
public:
    StartupInstrumentation() = delete;

    static bool isEnabled();
    // The system uptime in seconds (always); logs a BEGIN line when enabled.
    static double begin(const QString &name);
    // Logs an END line with the duration since `startedAt` (a value begin() returned) when enabled.
    static void end(const QString &name, double startedAt);
    static void logEvent(const QString &name);

    // Seconds since boot on a clock that never goes back.
    static double systemUptime();
};

} // namespace varnelle
