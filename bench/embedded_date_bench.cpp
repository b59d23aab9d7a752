// Applies "EXIF date" (DateTimeOriginal) to 1,000 JPEGs of 25 to 90 KB through the real window (Apply
// pressed, no questions, the summary on) and compares it with one `exiftool -overwrite_original
// -DateTimeOriginal=… FILES…` process on a copy of the same files. Apply runs with the writers the machine
// gets, then with one and with two. Prints, per round and as medians: the time from pressing Apply to the
// summary on screen, the time of the exiftool run, and their ratio. Rounds alternate them, so a busy
// machine weighs on all alike; every run starts from fresh copies.
//
//   embedded_date_bench [files] [rounds]     (defaults 1000 and 3; the files are made in the current folder)

#include "app/ApplicationEntry.h"
#include "app/MainController.h"
#include "core/actions/ActionList.h"
#include "core/actions/BaseAction.h"
#include "core/actions/CompositeAction.h"
#include "core/engine/ProcessingEngine.h"
#include "core/model/FileList.h"
#include "metadata/writers/ExifToolManager.h"
#include "platform/process/ScriptServer.h"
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
#include <map>

using namespace varnelle;

namespace {

using bench::CountingAlerts;
using bench::median;
using bench::spinUntil;

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config(QDir::currentPath() + QStringLiteral("/apply-bench-config-XXXXXX"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication app(argc, argv);
    const int fileCount = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;

    QTemporaryDir tree(QDir::currentPath() + QStringLiteral("/embedded-bench-tree-XXXXXX"));
    QTemporaryDir other(QDir::currentPath() + QStringLiteral("/embedded-bench-exiftool-XXXXXX"));
    const QStringList masters = bench::makeSmallJpegs(other.path());
    if (masters.isEmpty()) {
        std::fprintf(stderr, "cannot make the pictures (convert, exiftool)\n");
        return 1;
    }
    QStringList paths, copies;
    for (int i = 0; i < fileCount; ++i) {
        const QString name = QStringLiteral("/IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        paths << tree.path() + name;
        copies << other.path() + QStringLiteral("/copy") + name;
    }
    QDir().mkpath(other.path() + QStringLiteral("/copy"));
    bench::resetFiles(masters, paths);

    UserDefaults::standard().setValue(QStringLiteral("showDataLossWarningDialog"), false);
    CountingAlerts alerts;
    AlertPresenter::setCurrent(&alerts);
    const QVariantMap parameters{{QStringLiteral("year"), 2015}, {QStringLiteral("month"), 6}, {QStringLiteral("day"), 15},
                                 {QStringLiteral("hour"), 12}, {QStringLiteral("minute"), 0}, {QStringLiteral("second"), 0},
                                 {QStringLiteral("changeDate"), true}, {QStringLiteral("changeTime"), true},
                                 {QStringLiteral("automaticResolution"), 1}, {QStringLiteral("whichTimeStamp"), 0}};
    bench::ApplyBenchWindow window;
    if (!window.open(tree.path(), fileCount, QStringLiteral("EXIF date"), parameters))
        return 1;

    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    const std::vector<int> writerCounts{ExifToolManager::defaultWriterCount(), 1, 2};
    std::map<int, std::vector<double>> applyByWriters;
    std::vector<double> applyTimes, exiftoolTimes;
    for (int round = 0; round < rounds; ++round) {
        // Each round starts with another count, so that none always runs first.
        std::vector<int> order = writerCounts;
        std::rotate(order.begin(), order.begin() + round % int(order.size()), order.end());
        for (const int writers : order) {
            ExifToolManager::writer().setWriterCount(writers);
            bench::resetFiles(masters, paths);
            applyByWriters[writers].push_back(window.applyToSummary(round));
        }
        applyTimes.push_back(applyByWriters[writerCounts.front()].back());
        ExifToolManager::writer().setWriterCount(writerCounts.front());

        bench::resetFiles(masters, copies);
        QStringList arguments{QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                              QStringLiteral("-DateTimeOriginal=2015:06:15 12:00:00")};
        arguments += copies;
        const Clock::time_point exiftoolStart = Clock::now();
        bench::run(QStringLiteral("exiftool"), arguments);
        exiftoolTimes.push_back(seconds(Clock::now() - exiftoolStart));
        std::printf("round %d: Apply to summary %.3f s (one writer %.3f s, two %.3f s), one exiftool %.3f s, "
                    "ratio %.2f\n",
                    round, applyTimes.back(), applyByWriters[1].back(), applyByWriters[2].back(),
                    exiftoolTimes.back(), applyTimes.back() / exiftoolTimes.back());
        std::fflush(stdout);
    }
    std::printf("%d files, median of %d rounds: Apply to summary %.3f s with %d writers, one exiftool %.3f s, ratio "
                "%.2f; with one writer %.3f s (%.2f), with two %.3f s (%.2f); unexpected alerts %d\n",
                fileCount, rounds, median(applyTimes), writerCounts.front(), median(exiftoolTimes),
                median(applyTimes) / median(exiftoolTimes), median(applyByWriters[1]),
                median(applyByWriters[1]) / median(exiftoolTimes), median(applyByWriters[2]),
                median(applyByWriters[2]) / median(exiftoolTimes), alerts.count);
    AlertPresenter::setCurrent(nullptr);
    window.close();
    return 0;
}
