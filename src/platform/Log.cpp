#include "platform/Log.h"

#include <QLoggingCategory>

#include "platform/plain/LogLine.h"

#include <QDebug>

#include <errno.h>

namespace varnelle {

// One switch for the Qt and the plain log lines of a process.
bool loggerIsOn()
{
    return plain::plainLoggerIsOn();
}

void setLoggerIsOn(bool on)
{
    plain::setPlainLoggerIsOn(on);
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
    // Handed to Qt's output as qInfo() hands it, without the copy of the line its stream would make first
    // (a droplet's hand-over is a line of megabytes).
    // Logging rules that switch the default category's information lines off still do.
    if (!QLoggingCategory::defaultCategory()->isInfoEnabled())
        return;
    static const QMessageLogContext context(QT_MESSAGELOG_FILE, QT_MESSAGELOG_LINE, QT_MESSAGELOG_FUNC, "default");
    qt_message_output(QtInfoMsg, context, line);
}

} // namespace varnelle
