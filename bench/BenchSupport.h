#pragma once

// Small helpers the benchmarks share.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace varnelle::bench {

// Runs a program with an argument vector (never a shell) and waits for it however long it takes;
// true when it exited normally with status 0.
inline bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(-1);
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace varnelle::bench
