#include "shell/app/StartupInstrumentation.h"

#include "platform/Log.h"
#include "platform/queues/Queues.h"

#include <QtGlobal>

#include <chrono>

namespace varnelle {

namespace {
// The session's start and the present moment. The first logged event is the start itself, read from
// the same clock reading, so it shows 0.0 ms however slowly this thread runs; the start is fixed once
// even when two threads log at the same moment.
struct SessionMoment {
    double start;
    double now;
};
SessionMoment sessionMoment()
{
    const double now = StartupInstrumentation::systemUptime();
    static const double start = now;
    return {start, now};
}

QString threadLabel()
{
    return isMainThread() ? QStringLiteral("main") : QStringLiteral("background");
}

double milliseconds(double fromUptime, double toUptime)
{
    return (toUptime - fromUptime) * 1000.0;
}
} // namespace

double StartupInstrumentation::systemUptime()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool StartupInstrumentation::isEnabled()
{
    return qgetenv("NEWS_STARTUP_TRACE") == "1";
}

double StartupInstrumentation::begin(const QString &name)
{
    if (!isEnabled())
        return systemUptime();
    const auto [start, now] = sessionMoment();
    systemLog(QString::asprintf("{Startup} BEGIN %s | since-start=%.1f ms | thread=%s", qUtf8Printable(name),
                                milliseconds(start, now), qUtf8Printable(threadLabel())));
    return now;
}

void StartupInstrumentation::end(const QString &name, double startedAt)
{
    if (!isEnabled())
        return;
    const auto [start, now] = sessionMoment();
    systemLog(QString::asprintf("{Startup} END %s | duration=%.1f ms | since-start=%.1f ms | thread=%s",
                                qUtf8Printable(name), milliseconds(startedAt, now), milliseconds(start, now),
                                qUtf8Printable(threadLabel())));
}

void StartupInstrumentation::logEvent(const QString &name)
{
    if (!isEnabled())
        return;
    const auto [start, now] = sessionMoment();
    systemLog(QString::asprintf("{Startup} %s | since-start=%.1f ms | thread=%s", qUtf8Printable(name),
                                milliseconds(start, now), qUtf8Printable(threadLabel())));
}

} // namespace varnelle
