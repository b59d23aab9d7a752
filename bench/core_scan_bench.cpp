// Times the processing engine as the application runs it, side by side with `find … | sort` in the same
// run, in three cases:
//   folder: scan + sort + one preview pass over a tree of 100,000 files given as one folder, then a re-sort
//           of the whole list by modification date (reading every file's dates);
//   paths:  intake of 10,000 files given as 10,000 separate paths (as a file manager's drop gives them:
//           legality test, read-only test, add), then scan + sort + preview pass of them.
// It also reports the peak memory per node, after the date sort for the folder case.
//
// Each measured pass runs in a process of its own (the bench starts itself again with "--measure"),
// so its peak is that of one pass, not of everything the bench did before it. The bench waits for
// the engine's calls to the main controller; it never polls.
//
// Usage: core_scan_bench [folder file count, default 100000] [separate path count, default 10000]
//        core_scan_bench --sort [folder file count, default 100000] [rounds, default 5]
//   The second form times FileList::sort alone on the scanned tree, by a few pairs of modes, best of
//   the rounds (the modes take turns).
#include "core/MainControllerInterface.h"
#include "core/actions/ActionList.h"
#include "core/actions/BaseAction.h"
#include "core/actions/CompositeAction.h"
#include "core/actions/VRNAGlobalPreferencesPseudoAction.h"
#include "core/engine/ProcessingEngine.h"
#include "core/model/DataModel.h"
#include "core/model/FileList.h"
#include "core/model/FileScanner.h"
#include "core/preview/PreviewData.h"
#include "metadata/store/MetadataStorage.h"
#include "metadata/volumes/VolumeChecker.h"
#include "platform/BuildSettings.h"
#include "platform/queues/Queues.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <malloc.h>

using namespace varnelle;

namespace {

// The row every action writes: the item's name and folder.
class NameOnlyAction : public BaseAction {
public:
    QString actionName() const override { return QStringLiteral("creation date"); }
};

// The main controller's side, reduced to what a run needs. Each call that a wait may be waiting for
// wakes it.
class BenchController : public MainControllerInterface {
public:
    BenchController()
        : settings(std::make_shared<VRNAGlobalPreferencesPseudoAction>()), composite(std::make_shared<CompositeAction>())
    {
        settings->setShouldProcessSubfolders(1);
        settings->setShouldProcessFolders(0);
    }
    void disableApplyButton() override { applyEnabled = false; }
    void enableApplyButton() override
    {
        applyEnabled = true;
        wake();
    }
    void switchToWaitingTabItem() override {}
    void switchToPreviewTabItem() override {}
    void showProgressWindow() override {}
    bool setPhaseFromDroplet(const QString &) override { return false; }
    bool setProgressMessageFromDroplet(const QString &, int) override { return false; }
    void apply(QObject *) override {}
    void setStatusLine(const QString &) override {}
    void setWaitingTabStatusLine(const QString &) override {}
    void setWaitingTabHeader(const QString &) override {}
    void showPreviewNodes(const std::vector<std::shared_ptr<Node>> &nodes) override
    {
        shown = nodes.data();
        shownCount = qint64(nodes.size());
        wake();
    }
    bool isProcessingRunInProgress() const override { return false; }
    void observeAllParameters(const std::shared_ptr<Action> &) override {}
    std::shared_ptr<VRNAGlobalPreferencesPseudoAction> globalSettings() override { return settings; }
    std::shared_ptr<CompositeAction> compositeAction() override { return composite; }

    // Runs the main event loop until `done` holds; `done` is asked again at each call above.
    void waitFor(const std::function<bool()> &done)
    {
        if (done())
            return;
        QEventLoop loop;
        m_wake = [&] {
            if (done())
                loop.quit();
        };
        loop.exec();
        m_wake = nullptr;
    }

    std::shared_ptr<VRNAGlobalPreferencesPseudoAction> settings;
    std::shared_ptr<CompositeAction> composite;
    bool applyEnabled = false;
    const void *shown = nullptr; // the nodes of the list shown last (each list has its own)
    qint64 shownCount = -1;

private:
    void wake()
    {
        if (m_wake)
            m_wake();
    }
    std::function<void()> m_wake;
};

// Bytes handed out by malloc and not yet freed, over all threads.
qint64 heapInUse()
{
    return qint64(mallinfo2().uordblks) + qint64(mallinfo2().hblkhd);
}

// The peak resident size (VmHWM) starts again from the current size.
bool resetPeakRss()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    return -1;
}

// 100 files per folder, 10 folders per year folder: nested like a photo library. Modification dates
// spread over years, so that a date sort really reorders.
int makeTree(const QString &root, int total)
{
    int made = 0;
    for (int a = 0; made < total; ++a) {
        for (int b = 0; b < 10 && made < total; ++b) {
            const QString folder = QStringLiteral("%1/%2/Roll %3").arg(root).arg(2000 + a).arg(b);
            QDir().mkpath(folder);
            for (int i = 0; i < 100 && made < total; ++i, ++made) {
                const QString path = QStringLiteral("%1/IMG_%2.JPG").arg(folder).arg(made);
                QFile file(path);
                if (!file.open(QIODevice::WriteOnly))
                    return -1;
                const qint64 seconds = 1000000000 + (qint64(made) * 7919 % 600000000);
                if (!file.setFileTime(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC), QFileDevice::FileModificationTime))
                    return -1;
            }
        }
    }
    return made;
}

// `find <roots…> -printf '%T@ %p\n' | sort [-n]`: every item's modification date and path, sorted.
double timeFindSort(const QStringList &roots, bool numeric)
{
    QElapsedTimer timer;
    timer.start();
    QProcess find;
    QProcess sort;
    find.setStandardOutputProcess(&sort);
    sort.setStandardOutputFile(QProcess::nullDevice());
    find.start(QStringLiteral("find"), QStringList(roots) << QStringLiteral("-printf") << QStringLiteral("%T@ %p\\n"));
    sort.start(QStringLiteral("sort"), numeric ? QStringList{QStringLiteral("-n")} : QStringList{});
    find.waitForFinished(-1);
    sort.waitForFinished(-1);
    return double(timer.nsecsElapsed()) / 1e9;
}

double bestFindSort(const QStringList &roots, bool numeric)
{
    timeFindSort(roots, numeric); // warms the file system's caches as the engine's passes find them
    double best = 1e9;
    for (int i = 0; i < 3; ++i)
        best = std::min(best, timeFindSort(roots, numeric));
    return best;
}

// What one measured pass reports, in seconds and KiB; -1 where a case has no such figure.
struct PassFigures {
    double intakeSeconds = -1;    // paths: the legality and read-only tests and the adds, on the main thread
    double readOnlySeconds = -1;  // paths: the read-only tests alone
    double listedSeconds = -1;    // from the start until the sorted list is shown
    double totalSeconds = -1;     // until the preview pass is done (Apply enabled)
    double dateListedSeconds = -1; // folder: from the change of sort mode until the re-sorted list is shown
    double dateTotalSeconds = -1; // folder: until the preview pass after it is done
    qint64 peakRssKiB = -1;       // peak resident size of the pass (folder: of the date sort and its pass)
    double heapPerNode = -1;      // heap in use at the end, growth per node since before the pass
};

void registerAction(BenchController &controller)
{
    ActionList::sharedActionList().registerActionFactory(QStringLiteral("creation date"),
                                                         [] { return std::make_shared<NameOnlyAction>(); });
    MainControllerInterface::setSharedInstance(&controller);
    controller.composite->setFlatParameterList(QVariant());
}

PassFigures runFolderPass(const QString &root, qint64 total)
{
    BenchController controller;
    registerAction(controller);
    PassFigures figures;
    {
        DataModel model;
        model.sourceList.add(root);
        ProcessingEngine engine(model);
        const qint64 baseHeap = heapInUse();
        QElapsedTimer timer;
        timer.start();
        engine.startListening();
        controller.waitFor([&] {
            if (figures.listedSeconds < 0 && controller.shownCount == total)
                figures.listedSeconds = double(timer.nsecsElapsed()) / 1e9;
            return controller.applyEnabled && controller.shownCount == total;
        });
        figures.totalSeconds = double(timer.nsecsElapsed()) / 1e9;

        // The whole list again, by modification date, oldest first: every file's dates are read now.
        const void *before = controller.shown;
        if (!resetPeakRss())
            std::fprintf(stderr, "cannot reset the peak resident size; it counts from the start\n");
        controller.applyEnabled = false;
        timer.restart();
        model.firstSortOrderMode.setValue(7);
        controller.waitFor([&] {
            const bool resorted = controller.shown != before && controller.shownCount == total;
            if (figures.dateListedSeconds < 0 && resorted)
                figures.dateListedSeconds = double(timer.nsecsElapsed()) / 1e9;
            return resorted && controller.applyEnabled;
        });
        figures.dateTotalSeconds = double(timer.nsecsElapsed()) / 1e9;
        figures.peakRssKiB = statusKiB("VmHWM:");
        figures.heapPerNode = double(heapInUse() - baseHeap) / double(total);
        const auto list = engine.currentFileList();
        if (qint64(list->files().size()) != total)
            qFatal("the engine listed %zu items", list->files().size());
        for (std::size_t i = 1; i < list->files().size(); ++i)
            if (sortKeyFor(*list->files()[i - 1], 7).date > sortKeyFor(*list->files()[i], 7).date)
                qFatal("the re-sorted list is not in date order");
    }
    MainControllerInterface::setSharedInstance(nullptr);
    return figures;
}

PassFigures runPathsPass(const QStringList &paths)
{
    BenchController controller;
    registerAction(controller);
    PassFigures figures;
    const qint64 total = paths.size();
    {
        DataModel model;
        ProcessingEngine engine(model);
        engine.startListening();
        controller.waitFor([&] { return controller.applyEnabled; }); // the empty list's pass
        controller.applyEnabled = false;
        if (!resetPeakRss())
            std::fprintf(stderr, "cannot reset the peak resident size; it counts from the start\n");
        const qint64 baseHeap = heapInUse();
        // The read-only test of the same paths, timed on its own as one batch (the intake below holds it too).
        qint64 readOnlyNanoseconds = 0;
        {
            QElapsedTimer readOnlyTimer;
            readOnlyTimer.start();
            VolumeChecker::Batch batch(VolumeChecker::sharedInstance());
            for (const QString &path : paths)
                batch.isPathOnReadOnlyVolume(path);
            readOnlyNanoseconds = readOnlyTimer.nsecsElapsed();
        }
        QElapsedTimer timer;
        timer.start();
        // As the main controller takes a drop: one intake of every path, heard by the engine when it is done.
        model.sourceList.addPaths(paths, VolumeChecker::sharedInstance());
        const qint64 intakeNanoseconds = timer.nsecsElapsed();
        figures.intakeSeconds = double(intakeNanoseconds) / 1e9;
        figures.readOnlySeconds = double(readOnlyNanoseconds) / 1e9;
        if (model.sourceList.value().size() != total)
            qFatal("the source list took %lld of %lld paths", qint64(model.sourceList.value().size()), total);
        controller.waitFor([&] {
            if (figures.listedSeconds < 0 && controller.shownCount == total)
                figures.listedSeconds = double(timer.nsecsElapsed()) / 1e9;
            return controller.applyEnabled && controller.shownCount == total;
        });
        figures.totalSeconds = double(timer.nsecsElapsed()) / 1e9;
        figures.peakRssKiB = statusKiB("VmHWM:");
        figures.heapPerNode = double(heapInUse() - baseHeap) / double(total);
    }
    MainControllerInterface::setSharedInstance(nullptr);
    return figures;
}

const char *const figuresFormat = "measured: %lf %lf %lf %lf %lf %lf %lld %lf\n";

// Runs one measured pass in a new process of this program and reads its figures back.
PassFigures runPassInNewProcess(const QStringList &arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--measure")} << arguments);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        qFatal("the measured pass failed");
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        PassFigures f;
        long long peak = 0;
        if (std::sscanf((line + '\n').constData(), figuresFormat, &f.intakeSeconds, &f.readOnlySeconds, &f.listedSeconds,
                        &f.totalSeconds, &f.dateListedSeconds, &f.dateTotalSeconds, &peak, &f.heapPerNode) == 8) {
            f.peakRssKiB = peak;
            return f;
        }
    }
    qFatal("the measured pass gave no figures");
}

double bestOf(const std::vector<PassFigures> &passes, const std::function<double(const PassFigures &)> &figure)
{
    double best = 1e9;
    for (const PassFigures &f : passes)
        best = std::min(best, figure(f));
    return best;
}

QStringList separateFiles(const QString &folder, int count)
{
    QDir().mkpath(folder);
    QStringList paths;
    paths.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("%1/DSC_%2.JPG").arg(folder).arg(i);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot make %s", qPrintable(path));
        paths << path;
    }
    return paths;
}

// FileList::sort alone on the scanned list, by the default modes and a few others; the list is shuffled
// the same way before each sort, so every sort does the same work.
int runSortOnly(int total, int rounds)
{
    QTemporaryDir dir(QDir(qEnvironmentVariable("VARNELLE_BUILD_DIR", QString::fromUtf8(build::buildDir)))
                          .absoluteFilePath(QStringLiteral("core-scan-bench-XXXXXX")));
    const QString root = dir.filePath(QStringLiteral("library"));
    if (makeTree(root, total) != total)
        qFatal("could not build the tree");
    FileScanner scanner;
    scanner.deepScan(root, true, false);
    std::vector<NodePtr> shuffled = scanner.fileList.files();
    for (std::size_t i = shuffled.size(); i > 1; --i)
        std::swap(shuffled[i - 1], shuffled[(i * 2654435761u) % i]);
    const struct {
        qint64 first, second;
        const char *title;
    } modes[] = {{0, 14, "name and sequence number, then full path"},
                 {2, 14, "full path and sequence number, then full path"},
                 {12, 2, "name, then full path and sequence number"},
                 {7, 18, "modification date (read alone)"}};
    std::vector<double> best(std::size(modes), 1e9);
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t m = 0; m < std::size(modes); ++m) {
            FileList list(shuffled);
            QElapsedTimer timer;
            timer.start();
            list.sort(modes[m].first, modes[m].second);
            best[m] = std::min(best[m], double(timer.nsecsElapsed()) / 1e9);
        }
    }
    std::printf("FileList::sort of %d scanned files, best of %d rounds:\n", total, rounds);
    for (std::size_t m = 0; m < std::size(modes); ++m)
        std::printf("  modes %2lld, %2lld (%s): %.3f s\n", modes[m].first, modes[m].second, modes[m].title, best[m]);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 2 && qstrcmp(argv[1], "--sort") == 0)
        return runSortOnly(argc > 2 ? QByteArray(argv[2]).toInt() : 100000, argc > 3 ? QByteArray(argv[3]).toInt() : 5);
    if (argc >= 3 && qstrcmp(argv[1], "--measure") == 0) {
        PassFigures f;
        if (qstrcmp(argv[2], "folder") == 0 && argc == 5) {
            f = runFolderPass(QString::fromLocal8Bit(argv[3]), QByteArray(argv[4]).toLongLong());
        } else if (qstrcmp(argv[2], "paths") == 0 && argc == 5) {
            QStringList paths;
            for (int i = 0, count = QByteArray(argv[4]).toInt(); i < count; ++i)
                paths << QStringLiteral("%1/DSC_%2.JPG").arg(QString::fromLocal8Bit(argv[3])).arg(i);
            f = runPathsPass(paths);
        } else {
            return 2;
        }
        std::printf(figuresFormat, f.intakeSeconds, f.readOnlySeconds, f.listedSeconds, f.totalSeconds,
                    f.dateListedSeconds, f.dateTotalSeconds, static_cast<long long>(f.peakRssKiB), f.heapPerNode);
        return 0;
    }

    const int total = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    const int pathCount = argc > 2 ? QByteArray(argv[2]).toInt() : 10000;
    QTemporaryDir dir(QDir(qEnvironmentVariable("VARNELLE_BUILD_DIR", QString::fromUtf8(build::buildDir)))
                          .absoluteFilePath(QStringLiteral("core-scan-bench-XXXXXX")));
    const QString root = dir.filePath(QStringLiteral("library"));
    if (makeTree(root, total) != total)
        qFatal("could not build the tree");
    const QString dropFolder = dir.filePath(QStringLiteral("drop"));
    const QStringList paths = separateFiles(dropFolder, pathCount);
    std::printf("tree: %d files in nested folders under %s; %d more files to give as separate paths\n", total,
                qPrintable(root), pathCount);

    // The contenders take turns, so that a drift of the machine does not land on one side.
    std::vector<PassFigures> folderPasses, pathPasses;
    double findFolder = 1e9, findFolderByDate = 1e9, findPaths = 1e9;
    for (int round = 0; round < 3; ++round) {
        findFolder = std::min(findFolder, bestFindSort({root}, false));
        findFolderByDate = std::min(findFolderByDate, bestFindSort({root}, true));
        folderPasses.push_back(runPassInNewProcess({QStringLiteral("folder"), root, QString::number(total)}));
        findPaths = std::min(findPaths, bestFindSort(paths, false));
        pathPasses.push_back(runPassInNewProcess({QStringLiteral("paths"), dropFolder, QString::number(pathCount)}));
    }

    // Where the memory goes, measured in this process (after the measured passes, which it cannot
    // disturb): the file list, and the preview rows and the metadata store's copy of their values.
    const qint64 before = heapInUse();
    qint64 listBytes = 0;
    double walkSeconds = 0;
    double sortSeconds = 0;
    {
        FileScanner scanner;
        QElapsedTimer timer;
        timer.start();
        scanner.deepScan(root, true, false);
        walkSeconds = double(timer.nsecsElapsed()) / 1e9;
        listBytes = heapInUse() - before;
        timer.restart();
        scanner.fileList.sort(0, 14);
        sortSeconds = double(timer.nsecsElapsed()) / 1e9;
    }
    qint64 rowsBytes = 0;
    qint64 storeBytes = 0;
    {
        const qint64 start = heapInUse();
        for (qint64 i = 0; i < total; ++i) {
            const QString path = QStringLiteral("%1/row/%2.JPG").arg(root).arg(i);
            PreviewData::shared().addData(path, {{QStringLiteral("name"), PreviewDisplayStringWrapper::present(QStringLiteral("x"))},
                                                 {QStringLiteral("absolute_path"), PreviewDisplayStringWrapper::present(root)}});
        }
        const qint64 afterRows = heapInUse();
        rowsBytes = afterRows - start;
        for (qint64 i = 0; i < total; ++i) {
            const QString path = QStringLiteral("%1/row/%2.JPG").arg(root).arg(i);
            MetadataStorage::shared().store(path, MetadataSource::preview, QStringLiteral("name"), QStringLiteral("x"));
            MetadataStorage::shared().store(path, MetadataSource::preview, QStringLiteral("absolute_path"), root);
            MetadataStorage::shared().store(path, MetadataSource::preview, QStringLiteral("retrieved"), true);
        }
        storeBytes = heapInUse() - afterRows;
        PreviewData::shared().clear();
        MetadataStorage::shared().clear();
    }

    const double perNode = 1024.0 / double(total);
    std::printf("passes in fresh processes, taking turns with find | sort (best of 3 runs of 3 each):\n");
    std::printf("folder of %d files:\n", total);
    for (const PassFigures &f : folderPasses)
        std::printf("  scan + sort shown %.3f s, + preview %.3f s; re-sort by modification date shown %.3f s, "
                    "+ preview %.3f s; peak RSS during the date sort %lld KiB = %.0f bytes per node; "
                    "heap growth %.0f bytes per node\n",
                    f.listedSeconds, f.totalSeconds, f.dateListedSeconds, f.dateTotalSeconds,
                    static_cast<long long>(f.peakRssKiB), double(f.peakRssKiB) * perNode, f.heapPerNode);
    std::printf("%d separate paths:\n", pathCount);
    for (const PassFigures &f : pathPasses)
        std::printf("  intake %.3f s (of which read-only tests %.3f s); shown %.3f s; + preview %.3f s; peak RSS %lld KiB; "
                    "heap growth %.0f bytes per node\n",
                    f.intakeSeconds, f.readOnlySeconds, f.listedSeconds, f.totalSeconds,
                    static_cast<long long>(f.peakRssKiB), f.heapPerNode);

    const double folderListed = bestOf(folderPasses, [](const PassFigures &f) { return f.listedSeconds; });
    const double dateListed = bestOf(folderPasses, [](const PassFigures &f) { return f.dateListedSeconds; });
    const double pathsListed = bestOf(pathPasses, [](const PassFigures &f) { return f.listedSeconds; });
    std::printf("best figures against find | sort on the same items (goal: within 3 x):\n");
    std::printf("  folder, scan + sort:                 %.3f s vs find | sort    %.3f s = %.2f x\n", folderListed,
                findFolder, folderListed / findFolder);
    std::printf("  folder, re-sort by modification date: %.3f s vs find | sort -n %.3f s = %.2f x\n", dateListed,
                findFolderByDate, dateListed / findFolderByDate);
    const double readOnly = bestOf(pathPasses, [](const PassFigures &f) { return f.readOnlySeconds; });
    const double pathsWithoutReadOnly =
        bestOf(pathPasses, [](const PassFigures &f) { return f.listedSeconds - f.readOnlySeconds; });
    std::printf("  separate paths, intake + scan + sort: %.3f s vs find | sort    %.3f s = %.2f x; without the read-only "
                "tests %.3f s = %.2f x (intake alone %.3f s, read-only tests alone %.3f s)\n",
                pathsListed, findPaths, pathsListed / findPaths, pathsWithoutReadOnly, pathsWithoutReadOnly / findPaths,
                bestOf(pathPasses, [](const PassFigures &f) { return f.intakeSeconds; }), readOnly);
    std::printf("  folder, scan + sort + preview pass:  %.3f s = %.2f x find | sort\n",
                bestOf(folderPasses, [](const PassFigures &f) { return f.totalSeconds; }), bestOf(folderPasses, [](const PassFigures &f) { return f.totalSeconds; }) / findFolder);
    std::printf("in this process: walk alone %.3f s, sort alone (modes 0 then 14) %.3f s\n", walkSeconds, sortSeconds);
    std::printf("  file list after the walk: %.0f bytes per node (heap in use)\n", double(listBytes) / double(total));
    std::printf("  preview rows: %.0f bytes per item; metadata store, same values: %.0f bytes per item\n",
                double(rowsBytes) / double(total), double(storeBytes) / double(total));
    return 0;
}
