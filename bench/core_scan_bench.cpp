// Times scan + sort + one preview pass over a tree of 100,000 files, through the processing engine
// as the application runs it, side by side with `find DIR -printf '%T@ %p\n' | sort` on the same
// tree, and reports the memory the file list takes per node.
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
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

    // Memory of the list itself: nodes and their list, measured around one scan.
    const qint64 before = heapInUse();
    qint64 nodes = 0;
    qint64 after = 0;
    double walkSeconds = 0;
    double sortSeconds = 0;
    {
        FileScanner scanner;
        QElapsedTimer timer;
        timer.start();
        scanner.deepScan(root, true, false);
        walkSeconds = double(timer.nsecsElapsed()) / 1e9;
        nodes = qint64(scanner.fileList.files().size());
        after = heapInUse();
        timer.restart();
        scanner.fileList.sort(0, 14);
        sortSeconds = double(timer.nsecsElapsed()) / 1e9;
    }

    // Where a pass's memory goes: the preview rows, and the metadata store's copy of their values.
    qint64 rowsBytes = 0;
    qint64 storeBytes = 0;
    {
        const qint64 start = heapInUse();
        for (qint64 i = 0; i < nodes; ++i) {
            const QString path = QStringLiteral("%1/row/%2.JPG").arg(root).arg(i);
            PreviewData::shared().addData(path, {{QStringLiteral("name"), PreviewDisplayStringWrapper::present(QStringLiteral("x"))},
                                                 {QStringLiteral("absolute_path"), PreviewDisplayStringWrapper::present(root)}});
        }
        const qint64 afterRows = heapInUse();
        rowsBytes = afterRows - start;
        for (qint64 i = 0; i < nodes; ++i) {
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

    ActionList::sharedActionList().registerActionFactory(QStringLiteral("creation date"),
                                                         [] { return std::make_shared<NameOnlyAction>(); });
    BenchController controller;
    MainControllerInterface::setSharedInstance(&controller);
    controller.composite->setFlatParameterList(QVariant());

    double engineBest = 1e9;
    double scanSortBest = 1e9;
    for (int run = 0; run < 3; ++run) {
        DataModel model;
        model.sourceList.add(root);
        ProcessingEngine engine(model);
        controller.applyEnabled = false;
        QElapsedTimer timer;
        timer.start();
        qint64 scannedAt = -1;
        engine.startListening();
        while (!controller.applyEnabled) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (scannedAt < 0 && engine.currentFileList())
                scannedAt = timer.nsecsElapsed();
        }
        engineBest = std::min(engineBest, double(timer.nsecsElapsed()) / 1e9);
        scanSortBest = std::min(scanSortBest, double(scannedAt) / 1e9);
        if (qint64(engine.currentFileList()->files().size()) != total)
            qFatal("the engine listed %zu items", engine.currentFileList()->files().size());
    }
    MainControllerInterface::setSharedInstance(nullptr);

    std::printf("find | sort:                          %.3f s\n", findBest);
    std::printf("  walk alone: %.3f s, sort alone (modes 0 then 14): %.3f s\n", walkSeconds, sortSeconds);
    std::printf("scan + sort (until the list is stored): %.3f s\n", scanSortBest);
    std::printf("scan + sort + preview pass:            %.3f s  (%.2f x find | sort)\n", engineBest, engineBest / findBest);
    std::printf("file list: %lld nodes, %.0f bytes per node (heap in use after the scan)\n", nodes,
                double(after - before) / double(nodes));
    std::printf("preview rows: %.0f bytes per item; metadata store, same values: %.0f bytes per item\n",
                double(rowsBytes) / double(nodes), double(storeBytes) / double(nodes));
    std::printf("peak RSS of the whole run: %lld KiB, %.0f bytes per node\n", statusKiB("VmHWM:"),
                double(statusKiB("VmHWM:")) * 1024.0 / double(nodes));
    return 0;
}
