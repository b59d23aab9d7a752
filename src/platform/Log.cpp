#include "platform/Log.h"

#include <QDebug>

#include <errno.h>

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

void useSystemLogLinePrefix()
{
    // The name the process runs under, as ps shows it; "%{" would start a placeholder of the pattern.
    QString name = QString::fromLocal8Bit(program_invocation_short_name);
    name.replace(QStringLiteral("%{"), QStringLiteral("%_{"));
    qSetMessagePattern(QStringLiteral("%{time yyyy-MM-dd hh:mm:ss.zzz} ") + name + QStringLiteral("[%{pid}] %{message}"));
}

void detail::ovLogLine(const QString &line)
{
    qInfo().noquote() << line;
}

} // namespace varnelle
