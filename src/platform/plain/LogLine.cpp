/*
 * Builds a whole log line in memory and hands it to standard error unbuffered. The on/off flag is
 * only kept here: writeLogLine prints whatever its state, so callers wanting switchable lines ask
 * plainLoggerIsOn() first.
 */
#include "platform/plain/LogLine.h"

#include "platform/plain/Utf8.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <sys/time.h>
#include <unistd.h>

namespace varnelle::plain {

namespace {
// Relaxed access suffices, as the flag publishes no other data; another thread may see a change a
// little late.
std::atomic<bool> g_plainLoggerIsOn{false};
}

bool plainLoggerIsOn()
{
    return g_plainLoggerIsOn.load(std::memory_order_relaxed);
}

void setPlainLoggerIsOn(bool on)
{
    g_plainLoggerIsOn.store(on, std::memory_order_relaxed);
}

void writeLogLine(std::string_view text)
{
    timeval now{};
    ::gettimeofday(&now, nullptr);
    std::tm local{};
    ::localtime_r(&now.tv_sec, &local);
    char stamp[40];
    const std::size_t length = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::string line(stamp, length);
    char rest[24];
    // Cut, not rounded, and zero-padded: 5999 microseconds give ".005 ".
    std::snprintf(rest, sizeof rest, ".%03d ", int(now.tv_usec / 1000));
    line += rest;
    line += program_invocation_short_name;
    line += '[' + std::to_string(::getpid()) + "] ";
    line += displayText(text);
    line += '\n';
    // One write, so that lines of processes sharing the output do not interleave.
    for (std::size_t written = 0; written < line.size();) {
        const ssize_t count = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        // After a short write the loop goes on with the remaining bytes; any error but EINTR drops
        // them silently.
        written += std::size_t(count);
    }
}

} // namespace varnelle::plain
