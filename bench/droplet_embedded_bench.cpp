// Runs a droplet set to "EXIF date" (DateTimeOriginal) on JPEGs of 25 to 90 KB the way a desktop starts
// it (`varnelle-droplet --settings PATH FILE…`, the main program not running: it starts, runs without its
// window and quits), with the writers the machine gets and with one and two, and compares each with one
// `exiftool -overwrite_original -DateTimeOriginal=… FILES…` process on copies of the same files. Every
// round runs all of them one after the other on fresh copies, so a busy machine weighs on each alike;
// prints every round and the medians, and names any run that failed or left a file unchanged.
//
//   droplet_embedded_bench [files=1000] [rounds=3]   (the files are made under the current folder)

#include "droplet/DropletSettings.h"
#include "metadata/writers/ExifToolManager.h"
#include "platform/BuildSettings.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/queues/Queues.h"

#include "ApplyBenchSupport.h"
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <map>

using namespace varnelle;

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int fileCount = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    const QString program = QString::fromUtf8(build::buildDir) + QStringLiteral("/src/app/varnelle");
    const QString dropletProgram = QString::fromUtf8(build::buildDir) + QStringLiteral("/src/app/varnelle-droplet");

    QTemporaryDir work(QDir::currentPath() + QStringLiteral("/droplet-bench-XXXXXX"));
    const QStringList masters = bench::makeSmallJpegs(work.path());
    if (masters.isEmpty()) {
        std::fprintf(stderr, "cannot make the pictures (convert, exiftool)\n");
        return 1;
    }
    for (const QString &master : masters)
        std::printf("%s: %lld bytes\n", qPrintable(QFileInfo(master).fileName()), QFileInfo(master).size());
    QDir().mkpath(work.filePath(QStringLiteral("ours")));
    QDir().mkpath(work.filePath(QStringLiteral("exiftool")));
    QStringList paths, copies;
    for (int i = 0; i < fileCount; ++i) {
        const QString name = QStringLiteral("/IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        paths << work.filePath(QStringLiteral("ours")) + name;
        copies << work.filePath(QStringLiteral("exiftool")) + name;
    }

    // The droplet, and the main program's settings domain that knows where the program lives.
    const QString config = work.filePath(QStringLiteral("config"));
    QDir().mkpath(config + QStringLiteral("/varnelle"));
    const QVariantMap parameters{{QStringLiteral("year"), 2015}, {QStringLiteral("month"), 6}, {QStringLiteral("day"), 15},
                                 {QStringLiteral("hour"), 12}, {QStringLiteral("minute"), 0}, {QStringLiteral("second"), 0},
                                 {QStringLiteral("changeDate"), true}, {QStringLiteral("changeTime"), true},
                                 {QStringLiteral("automaticResolution"), 1}, {QStringLiteral("whichTimeStamp"), 0}};
    const QVariantMap composite{
        {QStringLiteral("composite actions array"),
         QVariantList{QVariantMap{{QStringLiteral("action name"), QStringLiteral("EXIF date")},
                                  {QStringLiteral("action parameter list"), parameters}}}}};
    const QString appId = QString::fromUtf8(build::appId);
    const QVariantMap settings = droplet::makeDropletSettings(
        composite, {{QStringLiteral("processFiles"), qint64(1)}, {QStringLiteral("showSummary"), qint64(0)}}, program, appId);
    const QString dropletFolder = work.filePath(QStringLiteral("Droplet"));
    if (!droplet::buildDroplet(dropletFolder, settings, dropletProgram).isEmpty()) {
        std::fprintf(stderr, "cannot build the droplet\n");
        return 1;
    }
    const QString settingsPath = dropletFolder + QStringLiteral("/Settings.plist");
    UserDefaults domain(config + QStringLiteral("/varnelle/") + appId + QStringLiteral(".plist"));
    domain.setValues({{QString::fromLatin1(droplet::locationDefaultsKey), program},
                      {QStringLiteral("showDataLossWarningDialog"), false}});

    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    // The names of the files that do not hold the new date (after a run: what it left undone).
    const auto unchangedFiles = [](const QStringList &files) {
        QProcess check;
        check.start(QStringLiteral("exiftool"), QStringList{QStringLiteral("-q"), QStringLiteral("-if"),
                                                            QStringLiteral("$DateTimeOriginal ne '2015:06:15 12:00:00'"),
                                                            QStringLiteral("-p"), QStringLiteral("$FileName")}
                                                    + files);
        check.waitForFinished(-1);
        return check.readAllStandardOutput().trimmed();
    };
    const int machineWriters = ExifToolManager::defaultWriterCount();
    const std::vector<int> writerCounts{machineWriters, 1, 2};
    std::map<int, std::vector<double>> ours;
    std::vector<double> exiftool;
    for (int round = 0; round < rounds; ++round) {
        for (const int writers : writerCounts) {
            bench::resetFiles(masters, paths);
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            environment.insert(QStringLiteral("VARNELLE_WRITER_COUNT"), QString::number(writers));
            // Until the last process holding the droplet's output has ended: the main program it starts
            // inherits that output, so this is the whole run.
            QByteArray output;
            const double runSeconds = bench::runUntilOutputCloses(
                dropletProgram, QStringList{QStringLiteral("--settings"), settingsPath} + paths,
                environment.toStringList(), &output);
            QFile log(work.filePath(QStringLiteral("droplet.log")));
            if (log.open(QIODevice::Append))
                log.write(output);
            if (runSeconds < 0)
                std::fprintf(stderr, "round %d, %d writer(s): the droplet program could not be started\n", round, writers);
            ours[writers].push_back(runSeconds);
            if (const QByteArray left = unchangedFiles(paths); !left.isEmpty())
                std::fprintf(stderr, "round %d, %d writer(s): files left unchanged: %s\n", round, writers,
                             left.left(200).constData());
        }
        bench::resetFiles(masters, copies);
        const Clock::time_point start = Clock::now();
        bench::run(QStringLiteral("exiftool"), QStringList{QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                           QStringLiteral("-DateTimeOriginal=2015:06:15 12:00:00")}
                                                   + copies);
        exiftool.push_back(seconds(Clock::now() - start));
        std::printf("round %d:", round);
        for (const int writers : writerCounts)
            std::printf(" droplet/%d writers %.3f s,", writers, ours[writers].back());
        std::printf(" one exiftool %.3f s\n", exiftool.back());
        std::fflush(stdout);
    }
    const QByteArray unchanged = unchangedFiles(paths);
    std::printf("%d files, medians of %d rounds (ratio to one exiftool):\n", fileCount, rounds);
    for (const int writers : writerCounts)
        std::printf("  droplet, %d writer(s): %.3f s (%.2f)\n", writers, bench::median(ours[writers]),
                    bench::median(ours[writers]) / bench::median(exiftool));
    std::printf("  one exiftool:        %.3f s\n", bench::median(exiftool));
    std::printf("files left unchanged by the last droplet run: %s\n",
                unchanged.isEmpty() ? "none" : unchanged.left(200).constData());
    return 0;
}
