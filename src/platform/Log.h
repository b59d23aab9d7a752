#pragma once

#include <QString>
#include <atomic>

namespace varnelle {

// The process-wide logging switch. False until the debug manager has read "loggerIsOn".
bool loggerIsOn();
void setLoggerIsOn(bool on);

// Writes one diagnostic line to standard error through Qt's logging, whatever the switch says.
void systemLog(const QString &line);

// From now on every line written through Qt's logging starts as the system log's lines do: local time
// to the millisecond, the process name and its number ("2026-05-04 09:15:02.118 varnelle[4711] ...").
// QT_MESSAGE_PATTERN in the environment still wins.
void useSystemLogLinePrefix();

namespace detail {
void ovLogLine(const QString &line);
}

} // namespace varnelle

// Diagnostic line, written only while the switch is on; the arguments are not evaluated otherwise.
// Format as QString::asprintf (use qUtf8Printable for texts).
#define ov_log(...)                                                                                        \
    do {                                                                                                   \
        if (::varnelle::loggerIsOn())                                                                      \
            ::varnelle::detail::ovLogLine(QString::asprintf(__VA_ARGS__));                                 \
    } while (0)

// A diagnostic line given whole, written only while the switch is on (the expression is not evaluated
// otherwise): a long text goes out without the copies a format makes of it.
#define ov_log_text(line)                                                                                  \
    do {                                                                                                   \
        if (::varnelle::loggerIsOn())                                                                      \
            ::varnelle::detail::ovLogLine(line);                                                           \
    } while (0)
