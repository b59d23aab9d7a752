// Start-up and droplet runs, whole processes, of this build and optionally of another one ("before"),
// each next to its yardstick, interleaved round by round (ours, yardstick, before, yardstick, …) so that a
// busy machine weighs on all alike. Prints every round and the medians with their ratios:
//   droplet "modification date" on 1 file (the main program not running: the droplet starts it, it runs
//   without its window and quits) vs `touch -m -d DATE FILE`;
//   the same on N separate paths vs `find DIR -type f -exec touch -m -d DATE {} +`;
//   start of the window with 1 file to its preview row shown vs a bare Qt window with a one-row table
//   (bare_table_window), with the shared libraries mapped, FFmpeg's among them, and the resident memory
//   at that moment.
// A droplet run counts until the last process holding its output has ended (the main program inherits
// the droplet's output), so the time includes the main program's whole run.
//
//   startup_bench [rounds=7] [paths=10000] [BEFORE_BUILD_DIR]
//   startup_bench --measure FILE     (one window start; what the runner starts)
//   startup_bench --prepare [paths=10000]
//                                    (makes the files and the droplet in a folder of the current folder that
//                                    stays, and prints the command of one droplet run on the N paths, for a
//                                    run under strace or perf)
// BEFORE_BUILD_DIR is a build folder of another checkout with the same benchmark built in it.

#include "app/ApplicationEntry.h"
#include "app/MainController.h"
#include "droplet/DropletSettings.h"
#include "platform/BuildSettings.h"
#include "platform/defaults/UserDefaults.h"
#include "shell/controls/AlertPresenter.h"
#include "views/preview/DragAndDropTableView.h"
#include "views/preview/PreviewTableViewController.h"
#include "views/preview/PreviewTableDataSource.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace varnelle;

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct AnswerFirst : AlertPresenter {
    Answer ask(const Alert &alert, QWidget *) override
    {
        std::fprintf(stderr, "unexpected alert: %s\n", qPrintable(alert.title));
        return {0, false};
    }
};

// The shared libraries mapped into this process, and FFmpeg's among them.
std::pair<int, int> mappedLibraries()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    QSet<QByteArray> all, ffmpeg;
    if (maps.open(QIODevice::ReadOnly))
        for (const QByteArray &line : maps.readAll().split('\n')) {
            const QByteArray file = line.mid(line.lastIndexOf('/') + 1);
            if (!file.contains(".so"))
                continue;
            all.insert(file);
            if (file.startsWith("libav") || file.startsWith("libsw") || file.startsWith("libpostproc"))
                ffmpeg.insert(file);
        }
    return {int(all.size()), int(ffmpeg.size())};
}

// Sets the files' dates back to 2001 before a run, so that every run changes every file.
void resetDates(const QStringList &paths)
{
    const struct timespec times[2] = {{978307200, 0}, {978307200, 0}};
    for (const QString &path : paths)
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

// Whether the run set the file's modification date.
void checkChanged(const QString &path, const char *run)
{
    const QDateTime expected(QDate(2015, 6, 15), QTime(12, 0));
    if (QFileInfo(path).lastModified() != expected)
        std::fprintf(stderr, "%s did not change %s\n", run, qPrintable(path));
}

// One window start with `file`: prints "shown RSS_KIB LIBRARIES FFMPEG_LIBRARIES" once its preview row is
// there, then ends at once (the end is not what is measured).
int measureWindowStart(int argc, char **argv, const QString &file)
{
    QApplication application(argc, argv);
    AnswerFirst alerts;
    AlertPresenter::setCurrent(&alerts);
    std::unique_ptr<RunningApplication> app = startApplication(QStringList{file});
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (app->controller && app->controller->hasFinishedInitializing() && app->controller->window()
            && app->controller->window()->isVisible()
            && PreviewTableViewController::shared().previewTableViewDataSource()->rowCount(QModelIndex()) == 1)
            break;
    }
    QCoreApplication::processEvents(); // its paint
    const auto [libraries, ffmpeg] = mappedLibraries();
    std::printf("shown %ld %d %d\n", bench::processStatusKiB("VmRSS:"), libraries, ffmpeg);
    std::fflush(stdout);
    std::_Exit(0);
}

struct Build {
    QString name;
    QString bench;          // this benchmark in that build
    QString mainProgram;
    QString dropletProgram;
    QString config;         // its own settings folder, which records where its main program lives
    QString settingsPath;   // its droplet
};

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && QByteArrayView(argv[1]) == "--measure")
        return measureWindowStart(argc, argv, QFile::decodeName(argv[2]));

    QCoreApplication application(argc, argv);
    const bool prepareOnly = argc > 1 && QByteArrayView(argv[1]) == "--prepare";
    const int rounds = prepareOnly ? 0 : argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    const int pathCount = argc > 2 ? std::max(1, atoi(argv[2])) : 10000;
    const QString beforeDir = !prepareOnly && argc > 3 ? QFile::decodeName(argv[3]) : QString();

    QTemporaryDir work(QDir::currentPath() + QStringLiteral("/startup-bench-XXXXXX"));
    QTemporaryDir runtime(QDir::tempPath() + QStringLiteral("/vb-XXXXXX"));
    work.setAutoRemove(!prepareOnly);
    runtime.setAutoRemove(!prepareOnly);
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    const QString one = work.filePath(QStringLiteral("one/IMG_0001.jpg"));
    QDir().mkpath(QFileInfo(one).path());
    const QString many = work.filePath(QStringLiteral("many"));
    QDir().mkpath(many);
    QStringList paths;
    for (const QString &path : QStringList{one}) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("x");
    }
    for (int i = 0; i < pathCount; ++i) {
        const QString path = many + QStringLiteral("/IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("x");
        paths << path;
    }

    std::vector<Build> builds;
    const auto addBuild = [&](const QString &name, const QString &buildDir) {
        Build build{name, buildDir + QStringLiteral("/bench/startup_bench"), buildDir + QStringLiteral("/src/app/varnelle"),
                    buildDir + QStringLiteral("/src/app/varnelle-droplet"), work.filePath(name + QStringLiteral("-config")),
                    QString()};
        QDir().mkpath(build.config + QStringLiteral("/varnelle"));
        const QVariantMap parameters{{QStringLiteral("year"), 2015}, {QStringLiteral("month"), 6}, {QStringLiteral("day"), 15},
                                     {QStringLiteral("hour"), 12}, {QStringLiteral("minute"), 0}, {QStringLiteral("second"), 0},
                                     {QStringLiteral("changeDate"), true}, {QStringLiteral("changeTime"), true},
                                     {QStringLiteral("automaticResolution"), 1}};
        const QVariantMap composite{
            {QStringLiteral("composite actions array"),
             QVariantList{QVariantMap{{QStringLiteral("action name"), QStringLiteral("modification date")},
                                      {QStringLiteral("action parameter list"), parameters}}}}};
        const QString appId = QString::fromUtf8(build::appId);
        const QVariantMap settings = droplet::makeDropletSettings(
            composite, {{QStringLiteral("processFiles"), qint64(1)}, {QStringLiteral("showSummary"), qint64(0)}},
            build.mainProgram, appId);
        const QString dropletFolder = work.filePath(name + QStringLiteral("-Droplet"));
        if (!droplet::buildDroplet(dropletFolder, settings, build.dropletProgram).isEmpty()) {
            std::fprintf(stderr, "cannot build the droplet of %s\n", qPrintable(name));
            std::exit(1);
        }
        build.settingsPath = dropletFolder + QStringLiteral("/Settings.plist");
        UserDefaults domain(build.config + QStringLiteral("/varnelle/") + appId + QStringLiteral(".plist"));
        domain.setValues({{QString::fromLatin1(droplet::locationDefaultsKey), build.mainProgram}});
        builds.push_back(build);
    };
    addBuild(QStringLiteral("after"), QString::fromUtf8(build::buildDir));
    if (!beforeDir.isEmpty())
        addBuild(QStringLiteral("before"), beforeDir);
    const QString bareWindow = QString::fromUtf8(build::buildDir) + QStringLiteral("/bench/bare_table_window");

    const auto environmentFor = [&](const QString &config) {
        QStringList environment;
        for (char **entry = environ; *entry; ++entry) {
            const QByteArray text(*entry);
            if (!text.startsWith("XDG_CONFIG_HOME=") && !text.startsWith("XDG_RUNTIME_DIR=")
                && !text.startsWith("XDG_DATA_HOME=") && !text.startsWith("QT_QPA_PLATFORM="))
                environment << QString::fromLocal8Bit(text);
        }
        // Shared data (the news service's files) stays in the benchmark's folder too.
        environment << QStringLiteral("XDG_CONFIG_HOME=") + config << QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path()
                    << QStringLiteral("XDG_DATA_HOME=") + config + QStringLiteral("-data")
                    << QStringLiteral("QT_QPA_PLATFORM=offscreen");
        return environment;
    };
    const QStringList plainEnvironment = environmentFor(work.filePath(QStringLiteral("plain-config")));
    const QString date = QStringLiteral("2015-06-15 12:00:00");
    const auto shownLine = [](const QByteArray &out) { return out.contains("shown ") && out.endsWith('\n'); };

    if (prepareOnly) {
        const Build &build = builds.front();
        for (const QString &variable : environmentFor(build.config))
            if (variable.startsWith(QStringLiteral("XDG_")) || variable.startsWith(QStringLiteral("QT_QPA")))
                std::printf("%s ", qPrintable(variable));
        std::printf("%s --settings %s -- %s/*\n", qPrintable(build.dropletProgram), qPrintable(build.settingsPath),
                    qPrintable(many));
        return 0;
    }

    std::map<QString, std::vector<double>> times;
    std::map<QString, std::vector<long>> memory;
    std::map<QString, int> libraries, ffmpegLibraries;
    for (int round = 0; round < rounds; ++round) {
        std::printf("round %d:", round);
        for (const Build &build : builds) {
            const QStringList environment = environmentFor(build.config);
            // Droplet, 1 file, then touch.
            resetDates({one});
            times[build.name + QStringLiteral(" droplet 1")].push_back(bench::runUntilOutputCloses(
                build.dropletProgram, {QStringLiteral("--settings"), build.settingsPath, one}, environment));
            checkChanged(one, "droplet on 1 file");
            resetDates({one});
            times[build.name + QStringLiteral(" touch 1")].push_back(bench::runUntilOutputCloses(
                QStringLiteral("/usr/bin/touch"), {QStringLiteral("-m"), QStringLiteral("-d"), date, QStringLiteral("--"), one},
                plainEnvironment));
            // Droplet, N separate paths, then find -exec touch.
            resetDates(paths);
            times[build.name + QStringLiteral(" droplet N")].push_back(bench::runUntilOutputCloses(
                build.dropletProgram, QStringList{QStringLiteral("--settings"), build.settingsPath, QStringLiteral("--")} + paths,
                environment));
            checkChanged(paths.last(), "droplet on N paths");
            resetDates(paths);
            times[build.name + QStringLiteral(" find N")].push_back(bench::runUntilOutputCloses(
                QStringLiteral("/usr/bin/find"),
                {many, QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("-exec"), QStringLiteral("touch"),
                 QStringLiteral("-m"), QStringLiteral("-d"), date, QStringLiteral("{}"), QStringLiteral("+")},
                plainEnvironment));
            // Window start to a 1-file preview, then the bare window.
            QByteArray out;
            // A settings folder of its own: a start records where its program lives, and the droplet must
            // keep finding the main program.
            times[build.name + QStringLiteral(" window")].push_back(bench::runUntilOutputCloses(
                build.bench, {QStringLiteral("--measure"), one}, environmentFor(build.config + QStringLiteral("-window")),
                &out, shownLine));
            const QList<QByteArray> fields = out.mid(out.indexOf("shown ")).trimmed().split(' ');
            memory[build.name].push_back(fields.value(1).toLong());
            libraries[build.name] = fields.value(2).toInt();
            ffmpegLibraries[build.name] = fields.value(3).toInt();
            out.clear();
            times[build.name + QStringLiteral(" bare window")].push_back(
                bench::runUntilOutputCloses(bareWindow, {}, plainEnvironment, &out, shownLine));
            const QList<QByteArray> bare = out.mid(out.indexOf("shown ")).trimmed().split(' ');
            memory[QStringLiteral("bare")].push_back(bare.value(1).toLong());
            libraries[QStringLiteral("bare")] = bare.value(2).toInt();
            std::printf(" [%s droplet/1 %.3f touch %.3f | droplet/%d %.3f find %.3f | window %.3f bare %.3f]",
                        qPrintable(build.name), times[build.name + QStringLiteral(" droplet 1")].back(),
                        times[build.name + QStringLiteral(" touch 1")].back(), pathCount,
                        times[build.name + QStringLiteral(" droplet N")].back(),
                        times[build.name + QStringLiteral(" find N")].back(),
                        times[build.name + QStringLiteral(" window")].back(),
                        times[build.name + QStringLiteral(" bare window")].back());
        }
        std::printf("\n");
        std::fflush(stdout);
    }

    std::printf("\nmedians of %d rounds (ratio to the yardstick run next to it):\n", rounds);
    for (const Build &build : builds) {
        const auto m = [&](const char *what) { return median(times[build.name + QLatin1Char(' ') + QLatin1String(what)]); };
        std::printf("%s: droplet on 1 file %.3f s vs touch %.4f s (%.0fx); droplet on %d paths %.3f s vs find+touch %.3f s "
                    "(%.1fx); window to 1-file preview %.3f s vs bare window %.3f s (%.1fx); at that moment %d shared "
                    "libraries (%d of FFmpeg), %.1f MiB resident (bare window: %d, %.1f MiB)\n",
                    qPrintable(build.name), m("droplet 1"), m("touch 1"), m("droplet 1") / m("touch 1"), pathCount,
                    m("droplet N"), m("find N"), m("droplet N") / m("find N"), m("window"), m("bare window"),
                    m("window") / m("bare window"), libraries[build.name], ffmpegLibraries[build.name],
                    median(std::vector<double>(memory[build.name].begin(), memory[build.name].end())) / 1024.0,
                    libraries[QStringLiteral("bare")],
                    median(std::vector<double>(memory[QStringLiteral("bare")].begin(), memory[QStringLiteral("bare")].end()))
                        / 1024.0);
    }
    // The last run of each build set the dates: check one.
    QFileInfo checked(paths.value(pathCount / 2));
    std::printf("a file of the last run modified at %s\n", qPrintable(checked.lastModified().toString(Qt::ISODate)));
    return 0;
}
