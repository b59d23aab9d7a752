// Starts the program on a folder of many files and measures, each start in a process of its own, the time
// from starting the process to the preview shown (every item listed, the preview pass over, Apply enabled,
// the table painted) and the peak resident memory then; compares the time with `find DIR -type f | sort`
// on the same tree, and the memory with the same program started on an empty folder. Rounds alternate the
// three, so a busy machine weighs on all of them alike; medians are printed at the end.
//
//   preview_start_bench [files] [rounds]     (defaults 100000 and 3; the tree is made in the current folder)

#include "app/ApplicationEntry.h"
#include "app/MainController.h"
#include "core/engine/ProcessingEngine.h"
#include "core/model/FileList.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/queues/Queues.h"

#include "ApplyBenchSupport.h"
#include "BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstring>

using namespace varnelle;

namespace {

// The child: the program on `folder`, until its preview of `fileCount` items is on screen; prints
// "shown <peak KiB>" and ends.
int runChild(int argc, char **argv, const QString &folder, int fileCount)
{
    QApplication app(argc, argv);
    // The files below the folder are the items, the folders are not.
    UserDefaults::standard().setValue(
        QStringLiteral("actions"),
        QVariantMap{{QStringLiteral("KOLT global settings"),
                     QVariantMap{{QStringLiteral("processSubfolders"), qint64(1)}, {QStringLiteral("processFolders"), qint64(0)}}}});
    // A dialog at launch (an offer, an alert) would hold the start in its own event loop, where the wait
    // below is never looked at: say what it is and end instead of waiting for ever.
    QTimer modalWatch;
    QObject::connect(&modalWatch, &QTimer::timeout, [] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            std::fprintf(stderr, "a dialog held up the start: %s\n", qUtf8Printable(modal->windowTitle()));
            std::_Exit(1);
        }
    });
    modalWatch.start(1000);
    std::unique_ptr<RunningApplication> running = startApplication(QStringList{folder});
    const bool shown = bench::spinUntil(
        [&] {
            MainController *controller = running->controller.get();
            if (!controller || !controller->hasFinishedInitializing())
                return false;
            const auto list = ProcessingEngine::shared().currentFileList();
            // An empty list leaves Apply disabled.
            return list && int(list->files().size()) == fileCount
                   && (fileCount == 0 || controller->okButton()->isEnabled())
                   && ProcessingEngine::shared().operationQueue().operationCount() == 0;
        },
        600000);
    if (!shown) {
        const auto list = ProcessingEngine::shared().currentFileList();
        MainController *controller = running->controller.get();
        std::fprintf(stderr, "the preview of %d files was not shown (listed %d, Apply %s, %d operations queued)\n",
                     fileCount, list ? int(list->files().size()) : -1,
                     controller && controller->okButton()->isEnabled() ? "enabled" : "disabled",
                     int(ProcessingEngine::shared().operationQueue().operationCount()));
        return 1;
    }
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible())
            window->repaint();
    QCoreApplication::processEvents();
    std::printf("shown %ld\n", bench::processStatusKiB("VmHWM:"));
    std::fflush(stdout);
    // For a look at what was measured: VARNELLE_BENCH_SHOT=FILE.png saves the window as shown (the start on
    // the tree, not the one on the empty folder, which would write over it).
    const QString shot = qEnvironmentVariable("VARNELLE_BENCH_SHOT");
    if (!shot.isEmpty() && running->controller && fileCount > 0)
        running->controller->window()->grab().save(shot);
    std::_Exit(0); // the end of the program is not what is measured
}

struct Start {
    double seconds = 0;
    long peakKiB = 0;
};

// Each start has a settings folder of its own, so every start is a first one: settings that count
// launches (the mailing-list offer opens a dialog at the sixth) cannot make one start differ from another.
Start startChild(const QString &self, const QString &folder, int fileCount)
{
    using Clock = std::chrono::steady_clock;
    QTemporaryDir config(QDir::currentPath() + QStringLiteral("/preview-bench-config-XXXXXX"));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const Clock::time_point start = Clock::now();
    child.start(self, {QStringLiteral("--child"), folder, QString::number(fileCount)});
    Start result;
    while (child.state() != QProcess::NotRunning || child.canReadLine()) {
        if (!child.canReadLine() && !child.waitForReadyRead(600000))
            continue;
        const QByteArray line = child.readLine().trimmed();
        if (line.startsWith("shown ")) {
            result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
            result.peakKiB = line.mid(6).toLong();
        }
    }
    child.waitForFinished(-1);
    return result;
}

double findSort(const QString &folder)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    QProcess find, sort;
    find.setStandardOutputProcess(&sort);
    sort.setStandardOutputFile(QProcess::nullDevice());
    find.start(QStringLiteral("find"), {folder, QStringLiteral("-type"), QStringLiteral("f")});
    sort.start(QStringLiteral("sort"), QStringList{});
    find.waitForFinished(-1);
    sort.waitForFinished(-1);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv, QFile::decodeName(argv[2]), atoi(argv[3]));

    QCoreApplication app(argc, argv);
    const int fileCount = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    const QString self = QCoreApplication::applicationFilePath();

    QTemporaryDir tree(QDir::currentPath() + QStringLiteral("/preview-bench-tree-XXXXXX"));
    QTemporaryDir empty(QDir::currentPath() + QStringLiteral("/preview-bench-empty-XXXXXX"));
    for (int i = 0; i < fileCount; ++i) {
        const QString folder = tree.path() + QStringLiteral("/d%1").arg(i / 1000, 3, 10, QLatin1Char('0'));
        if (i % 1000 == 0)
            QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/IMG_%1.jpg").arg(i, 6, 10, QLatin1Char('0')));
        file.open(QIODevice::WriteOnly);
        file.write("x");
    }

    std::vector<double> startTimes, findTimes, perFile;
    for (int round = 0; round < rounds; ++round) {
        const Start full = startChild(self, tree.path(), fileCount);
        const double find = findSort(tree.path());
        const Start bare = startChild(self, empty.path(), 0);
        if (full.peakKiB == 0 || bare.peakKiB == 0) {
            std::fprintf(stderr, "round %d: a start did not reach its preview\n", round);
            return 1;
        }
        startTimes.push_back(full.seconds);
        findTimes.push_back(find);
        perFile.push_back(1024.0 * double(full.peakKiB - bare.peakKiB) / fileCount);
        std::printf("round %d: start to preview %.3f s (peak %ld KiB), find|sort %.3f s, ratio %.2f; empty window "
                    "%.3f s (peak %ld KiB); %.0f B per file above the empty window\n",
                    round, full.seconds, full.peakKiB, find, full.seconds / find, bare.seconds, bare.peakKiB,
                    perFile.back());
        std::fflush(stdout);
    }
    std::printf("%d files, median of %d rounds: start to preview %.3f s, find|sort %.3f s, ratio %.2f; "
                "%.0f B per file above the empty window\n",
                fileCount, rounds, bench::median(startTimes), bench::median(findTimes),
                bench::median(startTimes) / bench::median(findTimes), bench::median(perFile));
    return 0;
}
