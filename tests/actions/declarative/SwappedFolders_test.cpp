// Runs reach their items only through the folders their scan found: a subfolder of a dropped folder
// swapped for a symbolic link to another folder, after the scan or while the run goes on, sends no write
// there ("modification date", "EXIF date", "remove invisibles"), and the items behind the swap fail by
// name. Kills in the middle of a run leave no temporary copy beside the photos once the writers start
// again, and no trash record without its item.

#include "DeclarativeTestSupport.h"

#include "actions/classic/ChangeContentDateAction.h"
#include "actions/classic/ChangeCreationDateAction.h"
#include "actions/declarative/RemoveInvisiblesAction.h"
#include "core/model/FileList.h"
#include "core/model/FileScanner.h"
#include "core/processing/ProcessingLoop.h"
#include "metadata/attributes/CustomFileManager.h"
#include "metadata/writers/ExifToolManager.h"
#include "platform/FilePath.h"
#include "platform/process/ScriptServer.h"
#include "support/MediaFixtures.h"
#include "support/QtTestHelpers.h"
#include "support/ScriptedAlerts.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <map>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace varnelle;
using namespace varnelle::test;

// The runs the swap is tried on.
enum class Kind { modificationDate, embeddedDate, invisibles };

class SwappedFolder : public ::testing::TestWithParam<Kind> {};

namespace {

struct SwapProgress : ProcessingProgress {
    void setCurrentlyProcessing(const QString &, qint64) override {}
    void setFinishedState() override {}
    void setStoppedState() override {}
    void displaySummary(const ProcessingTotals &, qint64, const std::optional<QString> &) override {}
    void processingBatchFinished(qint64, qint64, bool) override {}
};

// Everything below `folder` as it stands: each item's inode, status-change and modification times and
// size. Any write (content, date, attribute) or move changes an entry or the set.
std::map<QString, QString> treeState(const QString &folder)
{
    std::map<QString, QString> state;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        if (::lstat(nativePath(path).constData(), &st) != 0)
            continue;
        state[path] = QStringLiteral("%1 %2.%3 %4.%5 %6")
                          .arg(st.st_ino)
                          .arg(st.st_ctim.tv_sec)
                          .arg(st.st_ctim.tv_nsec)
                          .arg(st.st_mtim.tv_sec)
                          .arg(st.st_mtim.tv_nsec)
                          .arg(st.st_size);
    }
    return state;
}

// <base>/dropped/{top, sub/{3 items}, sub/deeper/{1 item}} and <base>/other with the same names; for the
// invisibles, each folder holds dot-files.
struct Trees {
    TempDir base;
    QString dropped = base.filePath(QStringLiteral("dropped"));
    QString sub = dropped + QStringLiteral("/sub");
    QString other = base.filePath(QStringLiteral("other"));
    QString aside = base.filePath(QStringLiteral("aside"));

    explicit Trees(Kind kind)
    {
        for (const QString &name : {QStringLiteral("top-1"), QStringLiteral("sub/a-1"), QStringLiteral("sub/a-2"),
                                    QStringLiteral("sub/a-3"), QStringLiteral("sub/deeper/b-1")}) {
            const QString folder = (dropped + QLatin1Char('/') + name).section(QLatin1Char('/'), 0, -2);
            const QString last = name.section(QLatin1Char('/'), -1);
            QDir().mkpath(folder);
            if (kind == Kind::embeddedDate)
                EXPECT_TRUE(QFile::copy(fixturePath(QStringLiteral("photo.jpg")), folder + QLatin1Char('/') + last + QStringLiteral(".jpg")));
            else if (kind == Kind::invisibles)
                makeFile(folder + QStringLiteral("/.") + last, 4);
            else
                makeFile(folder + QLatin1Char('/') + last + QStringLiteral(".txt"), 4);
        }
        // The other tree mirrors the subfolder: the link that takes its place leads to items of the same names.
        EXPECT_EQ(runProgram(QStringLiteral("cp"), {QStringLiteral("-a"), sub, other}), 0);
    }

    // The subfolder moves aside and a link to the other tree takes its name.
    bool swap() const
    {
        return ::rename(nativePath(sub).constData(), nativePath(aside).constData()) == 0
               && ::symlink(nativePath(other).constData(), nativePath(sub).constData()) == 0;
    }
    bool swapBack() const
    {
        return ::unlink(nativePath(sub).constData()) == 0
               && ::rename(nativePath(aside).constData(), nativePath(sub).constData()) == 0;
    }
};

std::unique_ptr<BaseAction> makeAction(Kind kind)
{
    using A = ChangeCreationDateAction;
    const QVariantMap date{{A::yearKey, qint64(2012)}, {A::monthKey, qint64(3)},  {A::dayKey, qint64(4)},
                           {A::hourKey, qint64(5)},    {A::minuteKey, qint64(6)}, {A::secondKey, qint64(7)},
                           {A::changeDateKey, true},   {A::changeTimeKey, true}};
    switch (kind) {
    case Kind::modificationDate: {
        auto action = std::make_unique<ChangeModificationDateAction>();
        action->setParameterList(date);
        return action;
    }
    case Kind::embeddedDate: {
        auto action = std::make_unique<ChangeContentDateAction>();
        QVariantMap parameters = date;
        parameters.insert(QStringLiteral("whichTimeStamp"), qint64(0));
        parameters.insert(QStringLiteral("whichTimeStampForMovies"), qint64(6));
        action->setParameterList(parameters);
        return action;
    }
    case Kind::invisibles: {
        auto action = std::make_unique<RemoveInvisiblesAction>();
        action->setParameterList({{QString::fromLatin1(RemoveInvisiblesAction::otherUnixKey), true},
                                  {QString::fromLatin1(RemoveInvisiblesAction::keepDevItemsKey), false}});
        return action;
    }
    }
    return nullptr;
}

std::shared_ptr<const FileList> scanned(const QString &dropped, Kind kind)
{
    FileScanner scanner;
    const bool folders = kind == Kind::invisibles;
    scanner.scan(dropped, !folders, folders, true);
    scanner.sortFileList();
    return std::make_shared<FileList>(scanner.fileList.files());
}

// Runs the action over the list on a worker thread, as Apply does; `during` runs beside it until the
// run has ended.
void runList(BaseAction &action, const std::shared_ptr<const FileList> &list,
             const std::function<void(const std::atomic<bool> &done)> &during = {})
{
    ProcessingRunSettings settings;
    settings.numberOfItemsToProcess = qint64(list->files().size());
    settings.showSummary = false;
    settings.parameters = action.takeParameterSnapshot();
    SwapProgress progress;
    std::atomic<bool> done{false};
    std::atomic<bool> besideStarted{!during};
    std::thread beside;
    if (during)
        beside = std::thread([&] {
            besideStarted = true;
            during(done);
        });
    // The run begins once what goes on beside it is under way.
    while (!besideStarted)
        std::this_thread::yield();
    std::thread worker([&] {
        ProcessingLoop::internalProcess(list, action, settings, progress);
        done = true;
    });
    EXPECT_TRUE(spinUntil([&] { return done.load(); }, 120000));
    worker.join();
    if (beside.joinable())
        beside.join();
    CustomFileManager::instance().invalidateCache();
}

// Whether some error alert names the item (its title, or its text in quotes); questions do not count.
bool named(const ScriptedAlerts &alerts, const QString &name)
{
    for (const AlertPresenter::Alert &alert : alerts.alerts)
        if ((alert.style == AlertPresenter::Style::critical && alert.title.contains(name))
            || alert.text.contains(QLatin1Char('"') + name + QLatin1Char('"')))
            return true;
    return false;
}

} // namespace

TEST_P(SwappedFolder, AfterTheScanNothingOutsideChangesAndTheItemsBehindTheSwapFailByName)
{
    const Kind kind = GetParam();
    for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE(trial);
        Trees trees(kind);
        const std::shared_ptr<const FileList> list = scanned(trees.dropped, kind);
        ASSERT_GE(list->files().size(), size_t(2));
        ASSERT_TRUE(trees.swap());
        const std::map<QString, QString> other = treeState(trees.other);
        const std::map<QString, QString> aside = treeState(trees.aside);
        const std::map<QString, QString> dropped = treeState(trees.dropped);
        ScriptedAlerts alerts;
        const std::unique_ptr<BaseAction> action = makeAction(kind);
        runList(*action, list);

        EXPECT_EQ(other, treeState(trees.other));
        // The scan's subfolder was not reached either: no descriptor of it was open when it moved.
        EXPECT_EQ(aside, treeState(trees.aside));
        if (kind != Kind::invisibles) {
            // The item before the swap's place was changed, and every item behind it failed by name.
            EXPECT_NE(dropped, treeState(trees.dropped));
            for (const QString &name : {QStringLiteral("a-1"), QStringLiteral("a-2"), QStringLiteral("a-3"),
                                        QStringLiteral("b-1")})
                EXPECT_TRUE(named(alerts, name)) << name.toStdString() << " " << alerts.titles().join('|').toStdString();
        } else {
            EXPECT_TRUE(named(alerts, QStringLiteral("sub"))) << alerts.titles().join('|').toStdString();
            EXPECT_TRUE(named(alerts, QStringLiteral("deeper"))) << alerts.titles().join('|').toStdString();
            EXPECT_FALSE(QFileInfo::exists(trees.dropped + QStringLiteral("/.top-1")));
        }
    }
}

TEST_P(SwappedFolder, SwappedBackAndForthWhileTheRunGoesOnNothingOutsideChanges)
{
    const Kind kind = GetParam();
    for (int trial = 0; trial < 3; ++trial) {
        SCOPED_TRACE(trial);
        Trees trees(kind);
        const std::shared_ptr<const FileList> list = scanned(trees.dropped, kind);
        const std::map<QString, QString> other = treeState(trees.other);
        ScriptedAlerts alerts;
        const std::unique_ptr<BaseAction> action = makeAction(kind);
        int swaps = 0;
        runList(*action, list, [&](const std::atomic<bool> &done) {
            do {
                if (trees.swap())
                    ++swaps;
                trees.swapBack();
            } while (!done);
        });
        EXPECT_GT(swaps, 0);
        EXPECT_EQ(other, treeState(trees.other));
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, SwappedFolder,
                         ::testing::Values(Kind::modificationDate, Kind::embeddedDate, Kind::invisibles),
                         [](const ::testing::TestParamInfo<Kind> &info) {
                             switch (info.param) {
                             case Kind::modificationDate: return std::string("ModificationDate");
                             case Kind::embeddedDate: return std::string("EmbeddedDate");
                             case Kind::invisibles: return std::string("RemoveInvisibles");
                             }
                             return std::string();
                         });

// ---------------------------------------------------------------------------------------------------------
// Kills

namespace {

// A run of the action over the folder in a child of this program, in a process group of its own (its
// writers with it), killed with SIGKILL once `ready` holds.
void killMidRun(const QString &entry, const QString &folder, const std::function<bool()> &ready)
{
    QProcess child;
    child.setProgram(testProgramPath());
    child.setArguments(childProgramArguments(entry, {folder}));
    child.setChildProcessModifier([] { ::setpgid(0, 0); });
    child.start();
    ASSERT_TRUE(child.waitForStarted());
    const qint64 group = child.processId();
    const bool reached = spinUntil([&] { return ready() || child.state() == QProcess::NotRunning; }, 120000);
    ::kill(pid_t(-group), SIGKILL);
    child.waitForFinished();
    EXPECT_TRUE(reached);
    // Its writers too have ended (a kill is delivered, not waited for) before anything is looked at.
    EXPECT_TRUE(spinUntil([&] { return ::kill(pid_t(-group), 0) != 0; }, 30000));
}

QStringList temporaryCopies(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".varnelle-*.tmp")}, QDir::Files | QDir::Hidden);
}

int changedPhotos(const QString &folder, const std::map<QString, ino_t> &before)
{
    int changed = 0;
    for (const auto &[path, inode] : before) {
        struct stat st {};
        if (::stat(nativePath(path).constData(), &st) == 0 && st.st_ino != inode)
            ++changed;
    }
    Q_UNUSED(folder);
    return changed;
}

} // namespace

VARNELLE_CHILD_ENTRY(embeddedDateRun)
{
    const QString folder = arguments.value(0);
    auto action = makeAction(Kind::embeddedDate);
    ScriptedAlerts alerts;
    runList(*action, scanned(folder, Kind::embeddedDate));
    return 0;
}

VARNELLE_CHILD_ENTRY(startWriters)
{
    return ExifToolManager::writer().start() ? 0 : 1;
}

VARNELLE_CHILD_ENTRY(invisiblesRun)
{
    const QString folder = arguments.value(0);
    auto action = makeAction(Kind::invisibles);
    ScriptedAlerts alerts;
    runList(*action, scanned(folder, Kind::invisibles));
    return 0;
}

TEST(KilledRuns, AKilledEmbeddedDateRunLeavesNoTemporaryCopyOnceTheWritersStartAgain)
{
    for (int trial = 0; trial < 4; ++trial) {
        SCOPED_TRACE(trial);
        TempDir dir;
        std::map<QString, ino_t> photos;
        for (int i = 0; i < 40; ++i) {
            const QString photo = copyFixture(QStringLiteral("photo.jpg"), dir, QStringLiteral("p-%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
            struct stat st {};
            ASSERT_EQ(::stat(nativePath(photo).constData(), &st), 0);
            photos[photo] = st.st_ino;
        }
        // Killed after a few photos more each trial, whatever the writers are doing then.
        killMidRun(QStringLiteral("embeddedDateRun"), dir.path(), [&] { return changedPhotos(dir.path(), photos) > 2 + 5 * trial; });
        QByteArray out;
        ASSERT_EQ(runProgram(testProgramPath(), childProgramArguments(QStringLiteral("startWriters")), &out), 0);
        EXPECT_EQ(QStringList(), temporaryCopies(dir.path()));
        // Every photo is whole, old or new.
        QByteArray read;
        QStringList arguments{QStringLiteral("-q"), QStringLiteral("-q"), QStringLiteral("-FileType")};
        for (const auto &[path, inode] : photos)
            arguments << path;
        EXPECT_EQ(runProgram(QStringLiteral("exiftool"), arguments, &read), 0) << read.toStdString();
    }
}

TEST(KilledRuns, AKilledRemoveInvisiblesRunLeavesNoTrashRecordWithoutItsItem)
{
    const QString trash = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/Trash");
    for (int trial = 0; trial < 4; ++trial) {
        SCOPED_TRACE(trial);
        TempDir dir;
        for (int i = 0; i < 400; ++i)
            makeFile(dir.filePath(QStringLiteral(".dot-%1-%2").arg(trial).arg(i)), 1);
        const auto remaining = [&] {
            return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size();
        };
        killMidRun(QStringLiteral("invisiblesRun"), dir.path(), [&] { return remaining() < 380 - 80 * trial; });
        // The records of this run's items (other tests share the trash).
        for (const QString &record : QDir(trash + QStringLiteral("/info")).entryList({QStringLiteral(".dot-*")}, QDir::Files | QDir::Hidden)) {
            QString item = record;
            item.chop(QStringLiteral(".trashinfo").size());
            struct stat st {};
            EXPECT_EQ(::lstat(nativePath(trash + QStringLiteral("/files/") + item).constData(), &st), 0)
                << record.toStdString();
        }
    }
}

// A "modification date" run over every file of the folder, as a droplet's run goes, for measurements
// (strace -c): nothing is checked.
VARNELLE_CHILD_ENTRY(modificationDateRun)
{
    auto action = makeAction(Kind::modificationDate);
    ScriptedAlerts alerts;
    runList(*action, scanned(arguments.value(0), Kind::modificationDate));
    return 0;
}
