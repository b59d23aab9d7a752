#include "platform/Log.h"

#include <QDebug>

namespace varnelle {

namespace {
std::atomic<bool> g_loggerIsOn{false};
}

bool loggerIsOn()
{
    return g_loggerIsOn.load(std::memory_order_relaxed);
}

void setLoggerIsOn(bool on)
{
    g_loggerIsOn.store(on, std::memory_order_relaxed);
}

void systemLog(const QString &line)
{
    qInfo().noquote() << line;
}

void detail::ovLogLine(const QString &line)
{
    qInfo().noquote() << line;
}

} // namespace varnelle
