// Times scan + sort + one preview pass over a tree of 100,000 files, through the processing engine
// as the application runs it, side by side with `find DIR -printf '%T@ %p\n' | sort` on the same
// tree, and reports the peak memory of that pass per node.
//
// Each measured pass runs in a process of its own (the bench starts itself again with "--measure"),
// so its peak is that of one pass, not of everything the bench did before it.
//
// Usage: core_scan_bench [file count, default 100000]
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
#include "platform/BuildSettings.h"
#include "platform/queues/Queues.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <malloc.h>

using namespace varnelle;

namespace {

// The row every action writes: the item's name and folder.
class NameOnlyAction : public BaseAction {
public:
    QString actionName() const override { return QStringLiteral("creation date"); }
};

// The main controller's side, reduced to what a run needs.
class BenchController : public MainControllerInterface {
public:
    BenchController()
        : settings(std::make_shared<VRNAGlobalPreferencesPseudoAction>()), composite(std::make_shared<CompositeAction>())
    {
        settings->setShouldProcessSubfolders(1);
        settings->setShouldProcessFolders(0);
    }
    void disableApplyButton() override {}
    void enableApplyButton() override { applyEnabled = true; }
    void switchToWaitingTabItem() override {}
    void switchToPreviewTabItem() override {}
    void showProgressWindow() override {}
    bool setPhaseFromDroplet(const QString &) override { return false; }
    bool setProgressMessageFromDroplet(const QString &, int) override { return false; }
    void apply(QObject *) override {}
    void setStatusLine(const QString &) override {}
    void setWaitingTabStatusLine(const QString &) override {}
    void setWaitingTabHeader(const QString &) override {}
    void showPreviewNodes(const std::vector<std::shared_ptr<Node>> &) override {}
    bool isProcessingRunInProgress() const override { return false; }
    void observeAllParameters(const std::shared_ptr<Action> &) override {}
    std::shared_ptr<VRNAGlobalPreferencesPseudoAction> globalSettings() override { return settings; }
    std::shared_ptr<CompositeAction> compositeAction() override { return composite; }

    std::shared_ptr<VRNAGlobalPreferencesPseudoAction> settings;
    std::shared_ptr<CompositeAction> composite;
    bool applyEnabled = false;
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

int makeTree(const QString &root, int total)
{
    // 100 folders of 10 subfolders, files spread evenly: nested like a photo library.
    int made = 0;
    for (int a = 0; made < total; ++a) {
        for (int b = 0; b < 10 && made < total; ++b) {
            const QString folder = QStringLiteral("%1/%2/Roll %3").arg(root).arg(2000 + a).arg(b);
            QDir().mkpath(folder);
            for (int i = 0; i < 100 && made < total; ++i, ++made) {
                QFile file(QStringLiteral("%1/IMG_%2.JPG").arg(folder).arg(made));
                if (!file.open(QIODevice::WriteOnly))
                    return -1;
            }
        }
    }
    return made;
}

double timeFindSort(const QString &root)
{
    QElapsedTimer timer;
    timer.start();
    QProcess find;
    QProcess sort;
    find.setStandardOutputProcess(&sort);
    sort.setStandardOutputFile(QProcess::nullDevice());
    find.start(QStringLiteral("find"), {root, QStringLiteral("-printf"), QStringLiteral("%T@ %p\\n")});
    sort.start(QStringLiteral("sort"), {});
    find.waitForFinished(-1);
    sort.waitForFinished(-1);
    return double(timer.nsecsElapsed()) / 1e9;
}

// One scan + sort + preview pass through the engine, as the application runs it.
struct PassFigures {
    double scanSortSeconds = 0; // until the sorted list is stored
    double totalSeconds = 0;    // until the preview pass is done (Apply enabled)
    qint64 baseRssKiB = 0;      // resident size just before the pass
    qint64 peakRssKiB = 0;      // peak resident size during the pass
    qint64 baseHeap = 0;        // bytes handed out by malloc just before the pass
    qint64 endHeap = 0;         // the same once the pass is done: everything the list and its rows hold
};

PassFigures runPass(const QString &root, int total)
{
    ActionList::sharedActionList().registerActionFactory(QStringLiteral("creation date"),
                                                         [] { return std::make_shared<NameOnlyAction>(); });
    BenchController controller;
    MainControllerInterface::setSharedInstance(&controller);
    controller.composite->setFlatParameterList(QVariant());

    PassFigures figures;
    {
        DataModel model;
        model.sourceList.add(root);
        ProcessingEngine engine(model);
        figures.baseHeap = heapInUse();
        figures.baseRssKiB = statusKiB("VmRSS:");
        if (!resetPeakRss())
            std::fprintf(stderr, "cannot reset the peak resident size; it counts from the start\n");
        QElapsedTimer timer;
        timer.start();
        qint64 scannedAt = -1;
        engine.startListening();
        while (!controller.applyEnabled) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // (The heap is not sampled here: mallinfo2 holds each arena's lock while it walks it, which
            // stalls the workers and made the pass several times slower.)
            if (scannedAt < 0 && engine.currentFileList())
                scannedAt = timer.nsecsElapsed();
        }
        figures.totalSeconds = double(timer.nsecsElapsed()) / 1e9;
        figures.scanSortSeconds = double(scannedAt) / 1e9;
        figures.endHeap = heapInUse();
        figures.peakRssKiB = statusKiB("VmHWM:");
        if (qint64(engine.currentFileList()->files().size()) != total)
            qFatal("the engine listed %zu items", engine.currentFileList()->files().size());
    }
    MainControllerInterface::setSharedInstance(nullptr);
    return figures;
}

// Runs one measured pass in a new process of this program and reads its figures back.
PassFigures runPassInNewProcess(const QString &root, int total)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--measure"), root, QString::number(total)});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        qFatal("the measured pass failed");
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("measured: "))
            continue;
        PassFigures figures;
        if (std::sscanf(line.constData(), "measured: %lf %lf %lld %lld %lld %lld", &figures.scanSortSeconds,
                        &figures.totalSeconds, &figures.baseRssKiB, &figures.peakRssKiB, &figures.baseHeap,
                        &figures.endHeap) == 6)
            return figures;
    }
    qFatal("the measured pass gave no figures");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--measure") == 0) {
        const PassFigures f = runPass(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
        std::printf("measured: %.6f %.6f %lld %lld %lld %lld\n", f.scanSortSeconds, f.totalSeconds, f.baseRssKiB,
                    f.peakRssKiB, f.baseHeap, f.endHeap);
        return 0;
    }

    const int total = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    QTemporaryDir dir(QDir(qEnvironmentVariable("VARNELLE_BUILD_DIR", QString::fromUtf8(build::buildDir)))
                          .absoluteFilePath(QStringLiteral("core-scan-bench-XXXXXX")));
    const QString root = dir.filePath(QStringLiteral("library"));
    if (makeTree(root, total) != total)
        qFatal("could not build the tree");
    std::printf("tree: %d files in nested folders under %s\n", total, qPrintable(root));

    // Warm the file system's caches for both contenders alike.
    timeFindSort(root);
    double findBest = 1e9;
    for (int i = 0; i < 3; ++i)
        findBest = std::min(findBest, timeFindSort(root));

    // The measured passes, each in a fresh process.
    std::vector<PassFigures> passes;
    for (int run = 0; run < 3; ++run)
        passes.push_back(runPassInNewProcess(root, total));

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
        MetadataStorage::shared().getWrappedValue(root, QStringLiteral("name"), MetadataSource::preview); // waits for the stores
        storeBytes = heapInUse() - afterRows;
        PreviewData::shared().clear();
        MetadataStorage::shared().clear();
        MetadataStorage::shared().getWrappedValue(root, QStringLiteral("name"), MetadataSource::preview);
    }

    const double perNode = 1024.0 / double(total);
    double engineBest = 1e9;
    double scanSortBest = 1e9;
    std::printf("find | sort:                            %.3f s (best of 3)\n", findBest);
    std::printf("one scan + sort + preview pass of %d nodes, each in a fresh process:\n", total);
    for (const PassFigures &f : passes) {
        engineBest = std::min(engineBest, f.totalSeconds);
        scanSortBest = std::min(scanSortBest, f.scanSortSeconds);
        std::printf("  %.3f s (%.2f x find | sort); peak RSS %lld KiB = %.0f bytes per node; "
                    "peak growth over the %lld KiB before the scan %lld KiB = %.0f bytes per node; "
                    "heap in use at the end, growth %.0f bytes per node\n",
                    f.totalSeconds, f.totalSeconds / findBest, f.peakRssKiB, double(f.peakRssKiB) * perNode,
                    f.baseRssKiB, f.peakRssKiB - f.baseRssKiB, double(f.peakRssKiB - f.baseRssKiB) * perNode,
                    double(f.endHeap - f.baseHeap) / double(total));
    }
    std::printf("scan + sort (until the list is stored): %.3f s (best of 3)\n", scanSortBest);
    std::printf("scan + sort + preview pass:             %.3f s (best of 3, %.2f x find | sort)\n", engineBest,
                engineBest / findBest);
    std::printf("in this process: walk alone %.3f s, sort alone (modes 0 then 14) %.3f s\n", walkSeconds, sortSeconds);
    std::printf("  file list after the walk: %.0f bytes per node (heap in use)\n", double(listBytes) / double(total));
    std::printf("  preview rows: %.0f bytes per item; metadata store, same values: %.0f bytes per item\n",
                double(rowsBytes) / double(total), double(storeBytes) / double(total));
    return 0;
}
