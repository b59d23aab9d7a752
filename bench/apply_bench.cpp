// Applies "modification date" to 10,000 files through the real window (Apply pressed, no questions, the
// summary on) and compares it with `find DIR -type f -exec touch -m -d DATE {} +` on the same tree. Prints,
// per round and as medians: the time from pressing Apply to the summary on screen, the time for touch, and
// their ratio. Rounds alternate the two, so a busy machine weighs on both alike.
//
//   apply_bench [files] [rounds]     (defaults 10000 and 3; the tree is made in the current folder)

#include "app/ApplicationEntry.h"
#include "app/MainController.h"
#include "core/actions/ActionList.h"
#include "core/actions/BaseAction.h"
#include "core/actions/CompositeAction.h"
#include "core/engine/ProcessingEngine.h"
#include "core/model/FileList.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/queues/Queues.h"
#include "shell/controls/AlertPresenter.h"
#include "views/perform/PerformWindow.h"

#include "ApplyBenchSupport.h"
#include "BenchSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

using namespace varnelle;

namespace {

using bench::CountingAlerts;
using bench::median;
using bench::spinUntil;

// Sets every file's dates back to 2001, so that each round starts from the same tree.
void resetTree(const QStringList &paths)
{
    const struct timespec times[2] = {{978307200, 0}, {978307200, 0}};
    for (const QString &path : paths)
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config(QDir::currentPath() + QStringLiteral("/apply-bench-config-XXXXXX"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication app(argc, argv);
    const int fileCount = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;

    QTemporaryDir tree(QDir::currentPath() + QStringLiteral("/apply-bench-tree-XXXXXX"));
    QStringList paths;
    for (int i = 0; i < fileCount; ++i) {
        const QString folder = tree.path() + QStringLiteral("/d%1").arg(i / 1000, 2, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("x");
        paths << path;
    }

    CountingAlerts alerts;
    AlertPresenter::setCurrent(&alerts);
    const QVariantMap parameters{{QStringLiteral("year"), 2015}, {QStringLiteral("month"), 6}, {QStringLiteral("day"), 15},
                                 {QStringLiteral("hour"), 12}, {QStringLiteral("minute"), 0}, {QStringLiteral("second"), 0},
                                 {QStringLiteral("changeDate"), true}, {QStringLiteral("changeTime"), true},
                                 {QStringLiteral("automaticResolution"), 1}};
    bench::ApplyBenchWindow window;
    if (!window.open(tree.path(), fileCount, QStringLiteral("modification date"), parameters))
        return 1;

    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    std::vector<double> applyTimes, touchTimes;
    for (int round = 0; round < rounds; ++round) {
        resetTree(paths);
        applyTimes.push_back(window.applyToSummary(round));

        resetTree(paths);
        const Clock::time_point touchStart = Clock::now();
        bench::run(QStringLiteral("find"), {tree.path(), QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("-exec"),
                                            QStringLiteral("touch"), QStringLiteral("-m"), QStringLiteral("-d"),
                                            QStringLiteral("2015-06-15 12:00:00"), QStringLiteral("{}"), QStringLiteral("+")});
        touchTimes.push_back(seconds(Clock::now() - touchStart));
        std::printf("round %d: Apply to summary %.3f s, find+touch %.3f s, ratio %.2f\n", round, applyTimes.back(),
                    touchTimes.back(), applyTimes.back() / touchTimes.back());
        std::fflush(stdout);
    }
    std::printf("%d files, median of %d rounds: Apply to summary %.3f s, find+touch %.3f s, ratio %.2f; unexpected alerts %d\n",
                fileCount, rounds, median(applyTimes), median(touchTimes), median(applyTimes) / median(touchTimes),
                alerts.count);
    AlertPresenter::setCurrent(nullptr);
    window.close();
    return 0;
}
