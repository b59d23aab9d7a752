#include "../CoreTestHelpers.h"

#include "core/engine/EngineOperations.h"
#include "core/engine/ProcessingEngine.h"
#include "core/engine/StatusUpdateManager.h"
#include "core/model/DataModel.h"
#include "core/model/FileList.h"
#include "core/preview/PreviewData.h"
#include "metadata/attributes/CustomFileManager.h"
#include "metadata/store/MetadataStorage.h"
#include "platform/files/FileAttributes.h"
#include "platform/queues/Queues.h"
#include "support/FileDatesOnDisk.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <set>

using namespace varnelle;
using namespace varnelle::test;

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerTestAction(QStringLiteral("creation date"));
        registerTestAction(QStringLiteral("file lock"));
        TestAction::rowsMade = 0;
        TestAction::holdRows = false;
        controller = std::make_unique<TestMainController>();
        MainControllerInterface::setSharedInstance(controller.get());
        controller->composite->setFlatParameterList(QVariant());
        model = std::make_unique<DataModel>();
        engine = std::make_unique<ProcessingEngine>(*model);
        QObject::connect(engine.get(), &ProcessingEngine::applyEnabled, [this] { ++applyEnabledSignals; });
    }
    void TearDown() override
    {
        TestAction::releaseRows();
        engine.reset();
        drainMainQueue();
        MainControllerInterface::setSharedInstance(nullptr);
    }

    // Waits until Apply has been enabled `count` times in all and the engine's queue is empty, then
    // lets whatever is still queued for the main thread run.
    bool settle(int count, int timeoutMs = 120000)
    {
        const bool done = spinUntil(
            [&] { return applyEnabledSignals >= count && engine->operationQueue().operationCount() == 0; }, timeoutMs);
        drainMainQueue();
        return done;
    }

    // Lists the files below `root`, not its folders, and waits for the first pass.
    bool listFilesBelow(const QString &root)
    {
        controller->settings->setShouldProcessSubfolders(1);
        controller->settings->setShouldProcessFolders(0);
        model->sourceList.add(root);
        engine->startListening();
        return settle(1);
    }

    // The folders `folders` x `folders` deep, each holding `perFolder` files, with real dates.
    static int makeTree(const QString &root, int folders, int perFolder)
    {
        int made = 0;
        for (int a = 0; a < folders; ++a) {
            for (int b = 0; b < folders; ++b) {
                const QString folder = QStringLiteral("%1/dir%2/sub%3").arg(root).arg(a).arg(b);
                QDir().mkpath(folder);
                for (int i = 0; i < perFolder; ++i) {
                    const QString path = QStringLiteral("%1/IMG_%2.jpg").arg(folder).arg(i);
                    QFile file(path);
                    if (!file.open(QIODevice::WriteOnly))
                        return -1;
                    file.write(QByteArray((made * 7) % 1000, 'x'));
                    file.close();
                    const qint64 modified = 1500000000 + qint64(made % 977) * 86400;
                    const double created = 1400000000.0 + double((made * 31) % 1013) * 3600.0;
                    if (!FileAttributes::setDates(path, Date::fromUnixSeconds(created), FileTime{modified, 0}))
                        return -1;
                    ++made;
                }
            }
        }
        return made;
    }

    std::unique_ptr<TestMainController> controller;
    std::unique_ptr<DataModel> model;
    std::unique_ptr<ProcessingEngine> engine;
    int applyEnabledSignals = 0;
};

namespace {

// Checks the order pair by pair with each node's values read once.
bool inOrder(const FileList &list, qint64 first, qint64 second)
{
    const auto &files = list.files();
    std::vector<NodeSortKey> firstKeys, secondKeys;
    for (const NodePtr &node : files) {
        firstKeys.push_back(sortKeyFor(*node, first));
        secondKeys.push_back(sortKeyFor(*node, second));
    }
    for (std::size_t i = 1; i < files.size(); ++i) {
        const NodeComparisonResult r = compareSortKeys(firstKeys[i - 1], firstKeys[i], first);
        if (r == NodeComparisonResult::before)
            return false;
        if (r == NodeComparisonResult::same &&
            compareSortKeys(secondKeys[i - 1], secondKeys[i], second) == NodeComparisonResult::before)
            return false;
    }
    return true;
}

} // namespace

TEST_F(EngineTest, EmptySourceListGivesAnEmptyListAndEnablesApply)
{
    engine->startListening();
    ASSERT_TRUE(settle(1));
    ASSERT_NE(engine->currentFileList(), nullptr);
    EXPECT_TRUE(engine->currentFileList()->files().empty());
    EXPECT_EQ(engine->currentFileCount(), 0);
    EXPECT_EQ(controller->enableCount, 1);
    EXPECT_TRUE(controller->applyEnabled);
    EXPECT_GE(controller->waitingTabCount, 1);
    EXPECT_GE(controller->previewTabCount, 1);
}

TEST_F(EngineTest, BeforeTheFirstScanARequestQueuesNothing)
{
    engine->launchPreparePreviewOperation(controller->composite);
    engine->launchReSortOperation();
    EXPECT_EQ(engine->operationQueue().operationCount(), 0);
    drainMainQueue();
    EXPECT_EQ(controller->disableCount, 2);
    EXPECT_EQ(controller->enableCount, 0);
}

// The whole road on a tree of 10,000 files: scan, sort in every mode without rescanning, and a
// preview row for every item.
TEST_F(EngineTest, TenThousandFilesScannedSortedAndPreviewed)
{
    TempDir dir;
    const QString root = dir.filePath(QStringLiteral("tree"));
    ASSERT_EQ(makeTree(root, 10, 100), 10000);
    ASSERT_TRUE(listFilesBelow(root));
    const auto scanned = engine->currentFileList();
    ASSERT_NE(scanned, nullptr);
    ASSERT_EQ(scanned->files().size(), 10000u);
    EXPECT_EQ(engine->currentFileCount(), 10000);
    EXPECT_EQ(controller->shownNodes.size(), 10000u);
    EXPECT_TRUE(inOrder(*scanned, 0, 14));
    EXPECT_EQ(scanned->files().front()->name(), QStringLiteral("IMG_0.jpg"));
    EXPECT_EQ(scanned->files().at(1)->name(), QStringLiteral("IMG_0.jpg"));
    EXPECT_EQ(applyEnabledSignals, 1);

    // One stored row per node, with the values the action wrote.
    for (const NodePtr &node : scanned->files()) {
        const QString &path = node->absolutePathRef();
        ASSERT_EQ(PreviewData::shared().getCurrentData(path, QStringLiteral("label")),
                  PreviewDisplayStringWrapper::present(QStringLiteral("red")))
            << path.toStdString();
        ASSERT_TRUE(MetadataStorage::shared().boolValueExistsAndIsTrue(path, QStringLiteral("retrieved"), MetadataSource::preview));
    }
    EXPECT_EQ(model->columnList.value(),
              (QStringList{QStringLiteral("absolute_path"), QStringLiteral("counter"), QStringLiteral("label"),
                           QStringLiteral("lock"), QStringLiteral("name"), QStringLiteral("new_creation")}));

    const std::set<Node *> scannedNodes = [&] {
        std::set<Node *> set;
        for (const NodePtr &node : scanned->files())
            set.insert(node.get());
        return set;
    }();
    for (qint64 mode = 0; mode <= 17; ++mode) {
        SCOPED_TRACE(mode);
        const int enabledBefore = applyEnabledSignals;
        model->firstSortOrderMode.setValue(mode);
        ASSERT_TRUE(settle(enabledBefore + 1));
        const auto sorted = engine->currentFileList();
        ASSERT_EQ(sorted->files().size(), 10000u);
        EXPECT_TRUE(inOrder(*sorted, mode, 14));
        EXPECT_EQ(engine->currentFileCount(), 10000);
        for (const NodePtr &node : sorted->files())
            ASSERT_TRUE(scannedNodes.count(node.get())) << "a re-sort must not rescan";
        EXPECT_EQ(applyEnabledSignals, enabledBefore + 1);
    }
    EXPECT_TRUE(inOrder(*scanned, 0, 14)) << "a re-sort leaves the earlier list untouched";
}

// A new scan cancels a preview pass in flight: the pass stops at its next item and reports nothing.
TEST_F(EngineTest, NewScanCancelsAPassInFlight)
{
    TempDir dir;
    const QString root = dir.filePath(QStringLiteral("tree"));
    ASSERT_EQ(makeTree(root, 2, 100), 400);
    controller->settings->setShouldProcessSubfolders(1);
    model->sourceList.add(root);
    engine->startListening();
    ASSERT_TRUE(settle(1));
    const std::size_t items = engine->currentFileList()->files().size();
    const int enabledBefore = controller->enableCount;

    TestAction::rowsMade = 0;
    TestAction::holdRows = true;
    engine->launchPreparePreviewOperation(controller->composite);
    ASSERT_TRUE(spinUntil([] { return TestAction::rowsMade.load() >= 1; }, 60000));
    const int rowsAtCancel = TestAction::rowsMade.load();
    engine->launchScanOperation();
    TestAction::releaseRows();
    ASSERT_TRUE(settle(2));
    // The cancelled pass made at most the row it was working on; the new scan's pass made them all.
    EXPECT_LE(TestAction::rowsMade.load() - rowsAtCancel - int(items), 1);
    EXPECT_EQ(controller->enableCount, enabledBefore + 1);
    EXPECT_TRUE(controller->applyEnabled);
}

// Several passes in a row: Apply is enabled once, after the last one.
TEST_F(EngineTest, ApplyIsEnabledOnceAfterTheLastPass)
{
    TempDir dir;
    const QString root = dir.filePath(QStringLiteral("tree"));
    ASSERT_EQ(makeTree(root, 2, 50), 200);
    controller->settings->setShouldProcessSubfolders(1);
    model->sourceList.add(root);
    engine->startListening();
    ASSERT_TRUE(settle(1));
    const int enabledBefore = controller->enableCount;
    const int signalsBefore = applyEnabledSignals;
    // The passes stay in flight until all of them are launched.
    TestAction::holdRows = true;
    for (int i = 0; i < 3; ++i)
        engine->launchPreparePreviewOperation(controller->composite->getCurrentAction());
    model->secondSortOrderMode.setValue(15);
    TestAction::releaseRows();
    ASSERT_TRUE(settle(signalsBefore + 1));
    EXPECT_EQ(controller->enableCount, enabledBefore + 1);
    EXPECT_EQ(applyEnabledSignals, signalsBefore + 1);
    EXPECT_TRUE(controller->applyEnabled);
}

TEST_F(EngineTest, GlobalSettingChangeRescans)
{
    TempDir dir;
    const QString root = dir.filePath(QStringLiteral("tree"));
    ASSERT_EQ(makeTree(root, 1, 10), 10);
    model->sourceList.add(root);
    engine->startListening();
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(engine->currentFileCount(), 1); // the folder alone
    controller->settings->setShouldProcessSubfolders(1);
    ASSERT_TRUE(settle(2));
    EXPECT_EQ(engine->currentFileCount(), 13); // the folder, dir0, dir0/sub0 and 10 files
}

TEST_F(EngineTest, DropletRunAppliesExactlyOnce)
{
    TempDir dir;
    const QString root = dir.filePath(QStringLiteral("tree"));
    ASSERT_EQ(makeTree(root, 1, 20), 20);
    controller->settings->setShouldProcessSubfolders(1);
    model->sourceList.add(root);
    model->setDropletMode();
    engine->startListening();
    ASSERT_TRUE(spinUntil([&] { return controller->applyCount > 0 && engine->operationQueue().operationCount() == 0; }, 60000));
    drainMainQueue();
    EXPECT_EQ(controller->applyCount, 1);
    EXPECT_TRUE(engine->applyWasAlreadyCalledFromDroplet());
    EXPECT_EQ(controller->enableCount, 0);
    EXPECT_EQ(controller->progressWindowCount, 1);
    ASSERT_GE(controller->phases.size(), 3);
    EXPECT_EQ(controller->phases.last(), QStringLiteral("Step 3 out of 3. Processing…"));
    TestAction::rowsMade = 0;
    engine->launchPreparePreviewOperation(controller->composite);
    ASSERT_TRUE(spinUntil([&] { return TestAction::rowsMade.load() == 23 && engine->operationQueue().operationCount() == 0; }, 60000));
    drainMainQueue();
    EXPECT_EQ(controller->applyCount, 1);
}

TEST_F(EngineTest, StatusTexts)
{
    controller->settings->setShouldProcessSubfolders(1);
    engine->startListening();
    ASSERT_TRUE(settle(1));
    const StatusUpdateManager::Texts ready = engine->statusUpdateManager().currentTexts(0);
    EXPECT_EQ(ready.header, QStringLiteral("Ready."));
    EXPECT_EQ(ready.message, QStringLiteral("Ready. (0 items). "));
    engine->statusUpdateManager().logToWaitingScreen();
    engine->statusUpdateManager().update();
    EXPECT_EQ(controller->waitingHeaders.last(), QStringLiteral("Ready."));
    engine->statusUpdateManager().logToStatusLine();
    engine->statusUpdateManager().update();
    EXPECT_EQ(controller->statusTexts.last(), QStringLiteral("Ready. (0 items). "));
    EXPECT_FALSE(engine->statusUpdateManager().active());
}

namespace {

// Each of its rows takes longer than the hand-over interval (on the pass's clock, which the action moves
// on), and it starts a row only once the main thread has stored the row before (or, at the latest, after
// a generous wait, which it counts).
class SlowAction : public TestAction {
public:
    SlowAction()
    {
        PreparePreviewOperation::setClock([this] { return PreparePreviewOperation::Clock::time_point(m_elapsed.load()); });
    }
    ~SlowAction() override { PreparePreviewOperation::setClock(nullptr); }
    void addPreviewDataFor(const QString &path, QVariantMap &row, QVariantMap &context) override
    {
        if (!m_previous.isEmpty() && !waitUntil([&] { return isShown(m_previous); }))
            rowsNotShownBeforeTheNext.fetch_add(1);
        TestAction::addPreviewDataFor(path, row, context);
        row.insert(QStringLiteral("label"), QStringLiteral("slow"));
        m_elapsed = m_elapsed.load() + PreparePreviewOperation::handOverInterval + std::chrono::milliseconds(10);
        m_previous = path;
    }
    std::atomic<int> rowsNotShownBeforeTheNext{0};

private:
    // The rows are filed in the metadata store on the main thread, as they are shown.
    static bool isShown(const QString &path)
    {
        return MetadataStorage::shared().getStringValue(path, QStringLiteral("label"), MetadataSource::preview)
               == QStringLiteral("slow");
    }
    QString m_previous;
    std::atomic<PreparePreviewOperation::Clock::duration> m_elapsed{};
};

// Asks each item's file-system dates through the shared cache, as the date actions do, and shows them
// as its label. Holds its rows (see TestAction) from the row `holdFrom` on.
class FileDatesAction : public TestAction {
public:
    explicit FileDatesAction(int holdFrom = -1) : m_holdFrom(holdFrom) {}
    void addPreviewDataFor(const QString &path, QVariantMap &row, QVariantMap &context) override
    {
        if (m_made++ == m_holdFrom)
            holdRows = true;
        TestAction::addPreviewDataFor(path, row, context);
        row.insert(QStringLiteral("label"), datesText(CustomFileManager::instance().fileCreationDate(path),
                                                      CustomFileManager::instance().fileModificationDate(path)));
    }
    static QString datesText(std::optional<Date> created, std::optional<Date> modified)
    {
        const auto text = [](std::optional<Date> date) {
            return date ? QString::number(date->unixSeconds(), 'f', 6) : QStringLiteral("none");
        };
        return text(created) + QLatin1Char(' ') + text(modified);
    }

private:
    const int m_holdFrom;
    int m_made = 0;
};

QStringList pathsOf(const FileList &list)
{
    QStringList paths;
    for (const NodePtr &node : list.files())
        paths << node->absolutePathRef();
    return paths;
}

} // namespace

// A slow action's rows reach the main thread as they are made, not in batches of many.
TEST_F(EngineTest, ASlowActionsRowsShowAsTheyCome)
{
    TempDir dir;
    const QString root = dir.filePath(QStringLiteral("tree"));
    ASSERT_EQ(makeTree(root, 1, 4), 4);
    ASSERT_TRUE(listFilesBelow(root));

    const auto action = std::make_shared<SlowAction>();
    const int signalsBefore = applyEnabledSignals;
    engine->launchPreparePreviewOperation(action);
    ASSERT_TRUE(settle(signalsBefore + 1));
    EXPECT_EQ(action->rowsNotShownBeforeTheNext.load(), 0);
    for (const NodePtr &node : engine->currentFileList()->files())
        EXPECT_EQ(MetadataStorage::shared().getStringValue(node->absolutePathRef(), QStringLiteral("label"), MetadataSource::preview),
                  QStringLiteral("slow"));
}

// A drop adds its paths one by one in one turn of the main thread: one scan (one snapshot of the list)
// serves them all, and lists every one of them.
TEST_F(EngineTest, ADropOfManyPathsLaunchesOneScan)
{
    TempDir dir;
    engine->startListening();
    ASSERT_TRUE(settle(1));
    const int launchesBefore = controller->waitingTabCount; // each launch shows the waiting screen once
    for (int i = 0; i < 100; ++i) {
        const QString path = makeDatedFile(dir, QStringLiteral("drop/%1.jpg").arg(i), std::nullopt, 1600000000 + i);
        model->sourceList.add(path);
    }
    ASSERT_TRUE(settle(2));
    EXPECT_EQ(controller->waitingTabCount - launchesBefore, 1);
    EXPECT_EQ(engine->currentFileCount(), 100);
    EXPECT_EQ(applyEnabledSignals, 2);
}

// Many separate source paths, as a file manager's drop gives them: the scan sorts once, after the last
// path, reading each node's keys once, and the order is the one that sorting after each path gives
// (ties, left to no second mode, keep the order in which the items were found).
TEST_F(EngineTest, ManySourcePathsAreSortedOnceAfterTheLast)
{
    TempDir dir;
    DataModelSnapshot snapshot;
    snapshot.processFolders = false;
    snapshot.processSubFolders = true;
    snapshot.firstSortMode = 7; // modification date, oldest first
    snapshot.secondSortMode = 18; // no mode
    for (int i = 0; i < 40; ++i) {
        const QString path =
            makeDatedFile(dir, QStringLiteral("loose/%1.jpg").arg(i), std::nullopt, 1600000000 + 60 * ((i * 7) % 5));
        snapshot.sourceList << path;
    }
    for (int i = 0; i < 10; ++i)
        makeDatedFile(dir, QStringLiteral("folder/f%1.jpg").arg(i), std::nullopt, 1600000000 + 60 * (i % 5));
    snapshot.sourceList << dir.filePath(QStringLiteral("folder"));

    ScannerOperation operation(snapshot, engine.get());
    const std::uint64_t before = detail::sortKeysComputedOnThisThread();
    operation.main();
    EXPECT_EQ(detail::sortKeysComputedOnThisThread() - before, 50u);
    ASSERT_NE(operation.currentFileList(), nullptr);

    FileScanner sortedAfterEachPath;
    sortedAfterEachPath.firstSortMode = snapshot.firstSortMode;
    sortedAfterEachPath.secondSortMode = snapshot.secondSortMode;
    for (const QString &path : snapshot.sourceList) {
        sortedAfterEachPath.scan(path, true, false, true);
        sortedAfterEachPath.sortFileList();
    }
    EXPECT_EQ(pathsOf(*operation.currentFileList()), pathsOf(sortedAfterEachPath.fileList));
    EXPECT_TRUE(inOrder(*operation.currentFileList(), 7, 18));
    ASSERT_TRUE(spinUntil([&] { return engine->currentFileList() != nullptr; }, 60000));
}

TEST(PreviewRowStore, ValuesByKind)
{
    const QString path = QStringLiteral("/nowhere/row.jpg");
    auto node = std::make_shared<FileNode>(QStringLiteral("row.jpg"), path, QString(), true);
    QVariantMap row{
        {QStringLiteral("label"), QStringLiteral("----")},
        {QStringLiteral("lock"), true},
        {QStringLiteral("count"), qint64(42)},
        {QStringLiteral("creation"), Date::distantPast().toQDateTime()},
        {QStringLiteral("ratio"), 0.5},
        {QStringLiteral("note"), QVariant::fromValue(PreviewDisplayStringWrapper::note(QStringLiteral("n")))},
    };
    PreparePreviewOperation::storeRow(node, row);
    PreviewData &data = PreviewData::shared();
    EXPECT_EQ(data.getCurrentData(path, QStringLiteral("label")), PreviewDisplayStringWrapper::notPresent());
    EXPECT_EQ(MetadataStorage::shared().getStringValue(path, QStringLiteral("label"), MetadataSource::preview), QStringLiteral("----"));
    EXPECT_EQ(data.getCurrentData(path, QStringLiteral("lock")), PreviewDisplayStringWrapper::present(QStringLiteral("true")));
    EXPECT_EQ(data.getCurrentData(path, QStringLiteral("count")), PreviewDisplayStringWrapper::present(QStringLiteral("42")));
    EXPECT_EQ(data.getCurrentData(path, QStringLiteral("creation")), PreviewDisplayStringWrapper::notPresent());
    // A kind the row cannot show is left out, and the row that came says so: absent, not waiting.
    EXPECT_EQ(data.getCurrentData(path, QStringLiteral("ratio")), PreviewDisplayStringWrapper::notPresent());
    EXPECT_EQ(data.getCurrentData(path, QStringLiteral("note")), PreviewDisplayStringWrapper::note(QStringLiteral("n")));
}

// A computed value lives in the metadata store only; its cell text is made from there when asked for.
TEST(PreviewRowStore, ComputedValuesAreFiledOnceAndFormattedWhenRead)
{
    const QString path = QStringLiteral("/nowhere/filed.jpg");
    auto node = std::make_shared<FileNode>(QStringLiteral("filed.jpg"), path, QString(), true);
    const Date first = Date::fromQDateTime(QDateTime(QDate(2021, 3, 5), QTime(14, 5, 9), Qt::LocalTime));
    const Date second = first.addingTimeInterval(86400);
    PreviewData &data = PreviewData::shared();
    const PreviewDateFormatter &dates = data.previewDateFormatter();

    // The same key as a text first, then as a date: the row shows the date, not the text left in the store.
    PreparePreviewOperation::storeRow(node, {{QStringLiteral("creation"), QStringLiteral("text")}});
    PreparePreviewOperation::storeRow(node, {{QStringLiteral("creation"), first.toQDateTime()}});
    EXPECT_EQ(data.getCurrentData(path, QStringLiteral("creation")), PreviewDisplayStringWrapper::present(dates.string(first)));

    // The row holds no copy: what the store holds is what the cell shows.
    MetadataStorage::shared().store(path, MetadataSource::preview, QStringLiteral("creation"), second);
    EXPECT_EQ(data.getCurrentData(path, QStringLiteral("creation")), PreviewDisplayStringWrapper::present(dates.string(second)));

    // A store emptied for a new pass: the value is on its way again.
    MetadataStorage::shared().clear();
    EXPECT_EQ(data.getCurrentData(path, QStringLiteral("creation")), PreviewDisplayStringWrapper::waiting());
}

TEST(PreviewContext, ColonBecomesSlashAndCounter)
{
    auto node = std::make_shared<FileNode>(QStringLiteral("a:b.jpg"), QStringLiteral("/x/a:b.jpg"), QString(), false);
    // Reached through a pass over one item with an action that records its context.
    struct Recorder : TestAction {
        QVariantMap seen;
        void addPreviewDataFor(const QString &, QVariantMap &, QVariantMap &context) override { seen = context; }
    };
    auto recorder = std::make_shared<Recorder>();
    auto list = std::make_shared<const FileList>(std::vector<NodePtr>{node});
    DataModel model;
    ProcessingEngine engine(model);
    auto pass = std::make_shared<PreparePreviewOperation>(recorder, recorder->takeParameterSnapshot(), list, &engine, 0);
    pass->main();
    EXPECT_EQ(recorder->seen.value(QStringLiteral("name")).toString(), QStringLiteral("a/b"));
    EXPECT_EQ(recorder->seen.value(QStringLiteral("counter")).toLongLong(), 0);
    EXPECT_EQ(recorder->seen.value(QStringLiteral("inputPath")).toString(), QStringLiteral("/x/a:b.jpg"));
    EXPECT_FALSE(recorder->seen.value(QStringLiteral("root")).toBool());
    EXPECT_EQ(recorder->seen.value(QStringLiteral("node")).value<NodePtr>(), node);
    EXPECT_TRUE(recorder->seen.contains(QStringLiteral("file manager")));
    drainMainQueue();
}

// One context map serves the whole pass; what an action adds to or changes in one item's context
// never reaches the next item's, and a copy it kept keeps the values it had.
TEST(PreviewContext, EachItemGetsExactlyItsOwnEntries)
{
    std::vector<NodePtr> nodes;
    for (const char *name : {"a.jpg", "b:c.jpg", "d.jpg", "e.jpg"})
        nodes.push_back(std::make_shared<FileNode>(QString::fromLatin1(name), QStringLiteral("/x/") + QString::fromLatin1(name),
                                                   QString(), false));
    struct Meddler : TestAction {
        std::vector<QVariantMap> seen;
        void addPreviewDataFor(const QString &, QVariantMap &, QVariantMap &context) override
        {
            seen.push_back(context);
            switch (seen.size()) {
            case 1: context.insert(QStringLiteral("extra"), 1); break; // a key added
            case 2: context.insert(QStringLiteral("name"), 7); break; // a value of another type
            case 3: context.remove(QStringLiteral("root")); context.insert(QStringLiteral("other"), 2); break;
            default: break;
            }
        }
    };
    auto meddler = std::make_shared<Meddler>();
    DataModel model;
    ProcessingEngine engine(model);
    auto pass = std::make_shared<PreparePreviewOperation>(meddler, meddler->takeParameterSnapshot(),
                                                          std::make_shared<const FileList>(nodes), &engine, 0);
    pass->main();
    ASSERT_EQ(meddler->seen.size(), nodes.size());
    const QStringList sixKeys{QStringLiteral("counter"), QStringLiteral("file manager"), QStringLiteral("inputPath"),
                              QStringLiteral("name"), QStringLiteral("node"), QStringLiteral("root")};
    const QStringList names{QStringLiteral("a"), QStringLiteral("b/c"), QStringLiteral("d"), QStringLiteral("e")};
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const QVariantMap &context = meddler->seen[i];
        EXPECT_EQ(context.keys(), sixKeys) << i;
        EXPECT_EQ(context.value(QStringLiteral("name")).typeId(), QMetaType::QString) << i;
        EXPECT_EQ(context.value(QStringLiteral("name")).toString(), names[qsizetype(i)]) << i;
        EXPECT_EQ(context.value(QStringLiteral("counter")).toLongLong(), qint64(i)) << i;
        EXPECT_EQ(context.value(QStringLiteral("inputPath")).toString(), nodes[i]->absolutePathRef()) << i;
        EXPECT_EQ(context.value(QStringLiteral("node")).value<NodePtr>(), nodes[i]) << i;
    }
    drainMainQueue();
}

// While the where-from action is current, every scan is followed by a cleared metadata store and a
// second preview pass; a processing run puts the refresh off until it has ended.
TEST_F(EngineTest, WhereFromRefreshFollowsEveryScanButNeverDuringARun)
{
    registerTestAction(QStringLiteral("remove wherefroms"));
    controller->composite->setFlatParameterList(QVariantMap{
        {QStringLiteral("composite actions array"),
         QVariantList{QVariantMap{{QStringLiteral("action name"), QStringLiteral("remove wherefroms")}}}}});
    TempDir dir;
    const QString root = dir.filePath(QStringLiteral("tree"));
    ASSERT_EQ(makeTree(root, 1, 10), 10);
    controller->settings->setShouldProcessSubfolders(1);
    model->sourceList.add(root);
    engine->setWhereFromRefreshDelayMs(50);
    controller->runInProgress = true;
    engine->startListening();
    ASSERT_TRUE(settle(1));
    const int items = int(engine->currentFileList()->files().size());
    EXPECT_EQ(TestAction::rowsMade.load(), items);
    MetadataStorage::shared().store(root, MetadataSource::fileSystem, QStringLiteral("marker"), QStringLiteral("kept"));
    // With no delay left, the refresh comes round again and again while the run lasts; each time it
    // must be put off and leave the store and the rows alone.
    const int answersBefore = controller->runInProgressAnswers.load();
    engine->setWhereFromRefreshDelayMs(0);
    const auto marker = [&] {
        return MetadataStorage::shared().getStringValue(root, QStringLiteral("marker"), MetadataSource::fileSystem);
    };
    ASSERT_TRUE(spinUntil(
        [&] { return controller->runInProgressAnswers.load() >= answersBefore + 2 || !marker().has_value(); }, 30000));
    drainMainQueue();
    EXPECT_EQ(marker(), QStringLiteral("kept"));
    EXPECT_GE(controller->runInProgressAnswers.load(), answersBefore + 2);
    EXPECT_EQ(TestAction::rowsMade.load(), items);
    EXPECT_EQ(engine->currentFileList()->files().size(), std::size_t(items));
    controller->runInProgress = false; // the run ends: the refresh may go ahead
    ASSERT_TRUE(settle(2));
    EXPECT_EQ(TestAction::rowsMade.load(), 2 * items);
    EXPECT_FALSE(marker().has_value());
}

// A pass over a list long enough to read the items' attributes ahead: cancelled half way by a new scan,
// it ends (its reading threads with it) and reports nothing; a whole pass then shows each item's own
// dates.
TEST_F(EngineTest, APassReadingAheadShowsEachItemsOwnDates)
{
    TempDir dir;
    const QString root = dir.filePath(QStringLiteral("tree"));
    ASSERT_EQ(makeTree(root, 5, 100), 2500);
    ASSERT_TRUE(listFilesBelow(root));
    CustomFileManager::instance().invalidateCache();

    TestAction::rowsMade = 0;
    engine->launchPreparePreviewOperation(std::make_shared<FileDatesAction>(600));
    ASSERT_TRUE(spinUntil([] { return TestAction::rowsMade.load() > 600; }, 60000));
    engine->launchScanOperation();
    TestAction::releaseRows();
    ASSERT_TRUE(settle(2));

    CustomFileManager::instance().invalidateCache();
    engine->launchPreparePreviewOperation(std::make_shared<FileDatesAction>());
    ASSERT_TRUE(settle(3));
    ASSERT_EQ(engine->currentFileList()->files().size(), 2500u);
    for (const NodePtr &node : engine->currentFileList()->files()) {
        const QString &path = node->absolutePathRef();
        const std::optional<FileAttributeSet> attributes = FileAttributes::read(path);
        ASSERT_TRUE(attributes);
        ASSERT_EQ(MetadataStorage::shared().getStringValue(path, QStringLiteral("label"), MetadataSource::preview),
                  FileDatesAction::datesText(attributes->creationDateValue(), attributes->modificationDateValue()))
            << path.toStdString();
    }
}

// A pass faster than the main thread stops handing rows over once maximumRowsOnTheWay wait there, and
// a cancelled pass ends even while the main thread stores none of them.
TEST_F(EngineTest, APassWaitsForTheMainThreadOnceManyRowsAreOnTheWay)
{
    TempDir dir;
    for (int i = 0; i < 3000; ++i) {
        QFile file(dir.filePath(QStringLiteral("f%1.jpg").arg(i)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(listFilesBelow(dir.path()));
    ASSERT_EQ(engine->currentFileCount(), 3000);

    // Only full batches go: the pass's clock stands still.
    PreparePreviewOperation::setClock([] { return PreparePreviewOperation::Clock::time_point(); });
    TestAction::rowsMade = 0;
    engine->launchPreparePreviewOperation(controller->composite);
    // The main thread serves nothing meanwhile: the pass hands over full batches up to the limit, then
    // waits with the next batch made.
    constexpr int rowsMadeWhenWaiting = int(PreparePreviewOperation::maximumRowsOnTheWay + PreparePreviewOperation::rowsPerHandOver);
    ASSERT_TRUE(waitUntil([] { return TestAction::rowsMade.load() >= rowsMadeWhenWaiting; }, 60000));
    engine->operationQueue().cancelAllOperations();
    ASSERT_TRUE(waitUntil([&] { return engine->operationQueue().operationCount() == 0; }, 60000));
    PreparePreviewOperation::setClock(nullptr);
    EXPECT_EQ(TestAction::rowsMade.load(), rowsMadeWhenWaiting);
}
