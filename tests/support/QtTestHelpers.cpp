/*
 * Waits for conditions with or without running the event loop, and changes process-wide state
 * (message handler, environment, time zone) for the life of an object. These scopes restore what
 * they found, so nested ones must end in reverse order.
 */
#include "support/QtTestHelpers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <ctime>
#include <mutex>

namespace varnelle::test {

bool spinUntil(const std::function<bool()> &condition, int limitMs)
{
    QElapsedTimer limit;
    limit.start();
    while (!condition() && limit.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked once more, so a condition met in the last round still counts; it must bear being
    // called again after it held.
    return condition();
}

void drainMainQueue()
{
    // Several rounds, because handlers may queue further events.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool waitUntil(const std::function<bool()> &condition, int limitMs, int intervalMs)
{
    QElapsedTimer limit;
    limit.start();
    while (!condition() && limit.elapsed() < limitMs)
        QThread::msleep(intervalMs);
    return condition();
}

bool processEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The name in parentheses may itself contain ')', so the state letter is sought after the last
    // one: "42 (a) b) Z" gives Z.
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

namespace {
// Guards currentCapture and its lines, as messages can come from any thread.
std::mutex captureMutex;
LogCapture *currentCapture = nullptr;
} // namespace

LogCapture::LogCapture()
{
    std::lock_guard lock(captureMutex);
    currentCapture = this;
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    std::lock_guard lock(captureMutex);
    currentCapture = nullptr;
}

QStringList LogCapture::lines() const
{
    std::lock_guard lock(captureMutex);
    return m_lines;
}

QStringList LogCapture::linesStartingWith(const QString &prefix) const
{
    QStringList result;
    // lines() takes the lock itself; holding it here as well would deadlock.
    for (const QString &line : lines())
        if (line.startsWith(prefix))
            result << line;
    return result;
}

void LogCapture::handler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    std::lock_guard lock(captureMutex);
    if (currentCapture)
        currentCapture->m_lines << message;
}

// m_had tells an unset variable from an empty one. The name is kept as a pointer and must outlive
// the scope.
EnvironmentScope::EnvironmentScope(const char *name, const char *value)
    : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
{
    if (value)
        qputenv(name, value);
    else
        qunsetenv(name);
}

EnvironmentScope::~EnvironmentScope()
{
    if (m_had)
        qputenv(m_name, m_old);
    else
        qunsetenv(m_name);
}

TimeZoneScope::TimeZoneScope(const char *zone)
{
    m_variable.emplace("TZ", zone);
    tzset();
}

TimeZoneScope::~TimeZoneScope()
{
    // Restored by hand, because the member's own destructor would run only after tzset.
    m_variable.reset();
    tzset();
}

} // namespace varnelle::test
