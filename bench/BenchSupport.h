#pragma once

// Small helpers the benchmarks share.

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace varnelle::bench {

// A "VmXXX:" figure of this process from /proc/self/status, in KiB ("VmRSS:" now, "VmHWM:" its peak); 0
// when it cannot be read.
inline long processStatusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith(field))
                return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLong();
    return 0;
}

// Runs a program with an argument vector (never a shell) and waits for it however long it takes;
// true when it exited normally with status 0.
inline bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(-1);
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Three JPEGs of about 25, 55 and 90 KB (640x480 and the sizes around it), with a camera make and an
// original date (2001:02:03 04:05:06), made in `folder`; empty when convert or exiftool failed.
inline QStringList makeSmallJpegs(const QString &folder)
{
    QStringList masters;
    for (const char *size : {"400x300", "640x480", "800x600"}) {
        const QString master = folder + QStringLiteral("/master-%1.jpg").arg(QString::fromLatin1(size));
        if (!run(QStringLiteral("convert"), {QStringLiteral("-size"), QString::fromLatin1(size),
                                             QStringLiteral("plasma:fractal"), QStringLiteral("-quality"),
                                             QStringLiteral("85"), master})
            || !run(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                 QStringLiteral("-Make=Example"), QStringLiteral("-Model=Bench 1"),
                                                 QStringLiteral("-DateTimeOriginal=2001:02:03 04:05:06"),
                                                 QStringLiteral("-XMP-dc:Title=Bench"), master}))
            return {};
        masters << master;
    }
    return masters;
}

// Copies the masters over the files in turn, so that every run starts from the same files. Each copy
// is made under a hidden name and renamed over the file, so that a program watching the folder never
// sees it without the file.
inline void resetFiles(const QStringList &masters, const QStringList &paths)
{
    for (int i = 0; i < paths.size(); ++i) {
        const QString copy = QFileInfo(paths[i]).absolutePath() + QStringLiteral("/.bench-reset");
        QFile::remove(copy);
        QFile::copy(masters[i % masters.size()], copy);
        std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(paths[i]).constData());
    }
}

// Spawns the program (argument vector, no shell) with its output and errors into one pipe; returns the
// seconds until every process holding the pipe has closed it, and what came through it.
inline double runUntilOutputCloses(const QString &program, const QStringList &arguments, const QStringList &environment,
                            QByteArray *output = nullptr, const std::function<bool(const QByteArray &)> &stopWhen = {})
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    std::vector<QByteArray> argumentBytes{QFile::encodeName(program)};
    for (const QString &argument : arguments)
        argumentBytes.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &bytes : argumentBytes)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> environmentBytes;
    for (const QString &entry : environment)
        environmentBytes.push_back(entry.toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &bytes : environmentBytes)
        envp.push_back(bytes.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int spawned = ::posix_spawn(&pid, argumentBytes.front().constData(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (spawned != 0) {
        ::close(ends[0]);
        return -1;
    }
    QByteArray received;
    char buffer[65536];
    double seconds = -1;
    for (;;) {
        const ssize_t count = ::read(ends[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        received.append(buffer, count);
        if (stopWhen && stopWhen(received)) {
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            break;
        }
    }
    if (seconds < 0)
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::close(ends[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (output)
        *output = received;
    return seconds;
}

} // namespace varnelle::bench
