#pragma once

// Small helpers the benchmarks share.

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdio>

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

} // namespace varnelle::bench
