#pragma once

// Helpers for tests that wait on the event loop, listen to Qt's logging or change the environment.

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace varnelle::test {

// Processes main-thread events until the condition holds or limitMs passes; answers the condition.
bool spinUntil(const std::function<bool()> &condition, int limitMs = 10000);
// Checks the condition every few milliseconds, without processing events, until it holds or limitMs
// passes; answers the condition. For conditions that other threads or processes make true.
bool waitUntil(const std::function<bool()> &condition, int limitMs = 15000, int intervalMs = 5);

// Lets everything already queued for the main thread run.
void drainMainQueue();

// Whether the process no longer runs: gone, or a zombie nobody has reaped yet.
bool processEnded(qint64 pid);

// Collects the messages written through Qt's logging while it lives (one at a time).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const;
    QStringList linesStartingWith(const QString &prefix) const;

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message);
    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};

// Sets (or, with a null value, clears) an environment variable for one scope.
class EnvironmentScope {
public:
    EnvironmentScope(const char *name, const char *value);
    ~EnvironmentScope();
    EnvironmentScope(const EnvironmentScope &) = delete;
    EnvironmentScope &operator=(const EnvironmentScope &) = delete;

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// Runs one scope in a named time zone ("Europe/Berlin"): sets TZ and applies it at once, then puts the
// previous zone back. Child processes started meanwhile inherit it.
class TimeZoneScope {
public:
    explicit TimeZoneScope(const char *zone);
    ~TimeZoneScope();
    TimeZoneScope(const TimeZoneScope &) = delete;
    TimeZoneScope &operator=(const TimeZoneScope &) = delete;

private:
    std::optional<EnvironmentScope> m_variable;
};

// Runs one scope with the whole process in a named locale ("de_DE.UTF-8", "C"), as the main program takes
// its locale from the environment, then puts the previous one back. A locale other than C is generated
// once into the build tree (localedef, found through LOCPATH), so the computer needs none installed; the
// test fails when it cannot be had. Not for tests with threads of their own running meanwhile.
class LocaleScope {
public:
    explicit LocaleScope(const char *name);
    ~LocaleScope();
    LocaleScope(const LocaleScope &) = delete;
    LocaleScope &operator=(const LocaleScope &) = delete;
    bool isActive() const { return m_active; }

private:
    std::optional<EnvironmentScope> m_path;
    QByteArray m_previous;
    bool m_active = false;
};

} // namespace varnelle::test
