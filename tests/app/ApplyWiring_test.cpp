#include "ApplyTestSupport.h"

#include "app/AppDelegate.h"
#include "core/actions/BaseAction.h"
#include "core/actions/CompositeAction.h"
#include "core/actions/ErrorMessageHelper.h"
#include "core/actions/VRNAGlobalPreferencesPseudoAction.h"
#include "core/model/DataModel.h"
#include "core/processing/DataLossAlert.h"
#include "metadata/store/MetadataStorage.h"
#include "metadata/writers/FileDateWriter.h"
#include "platform/defaults/UserDefaults.h"
#include "views/perform/PerformSheet.h"
#include "views/perform/ReviewPrompter.h"

#include "support/ScriptedAlerts.h"
#include "support/UiTestHelpers.h"

#include <QCoreApplication>
#include <QFile>

using namespace varnelle;
using namespace varnelle::test;

namespace {

constexpr std::int64_t written = 1262304000; // 2010-01-01 00:00:00 UTC

// Sets each item's modification date to 2010; fails the item named "broken.txt". Asks for the data-loss
// warning while `dataLoss` is on.
class StampAction : public BaseAction {
public:
    QString actionName() const override { return QStringLiteral("file lock"); }
    bool shouldShowDataLossWarning() override { return dataLoss; }
    void executeWithInputContext(const QVariantMap &input, QVariantMap &output) override
    {
        const QString path = input.value(QStringLiteral("inputPath")).toString();
        if (path.endsWith(QLatin1String("/broken.txt")))
            ErrorMessageHelper::shared().addGenericFileSystemDateError(path, output);
        else
            FileDateWriter::shared().setDates(path, std::nullopt, Date::fromUnixSeconds(written));
    }
    static inline std::atomic<bool> dataLoss{false};
};

int stamped(const QStringList &paths)
{
    int count = 0;
    for (const QString &path : paths)
        count += readDiskDates(path).modification == written;
    return count;
}

void resetDates(const QStringList &paths)
{
    for (const QString &path : paths)
        FileDateWriter::shared().setDates(path, std::nullopt, Date::fromUnixSeconds(946684800));
}

// The window started on `files` (their dates reset) with the stamping action picked, once all are listed.
std::unique_ptr<RunningApplication> startStamping(const QStringList &files, PreviewEnds &ends)
{
    resetDates(files);
    ActionList::sharedActionList().registerActionFactory(QStringLiteral("file lock"), [] { return std::make_shared<StampAction>(); });
    std::unique_ptr<RunningApplication> app = startApplication(files);
    if (!spinUntil([&] { return app->controller && app->controller->hasFinishedInitializing(); }, 30000)) {
        ADD_FAILURE() << "the window did not start";
        return app;
    }
    const int mark = ends.count;
    selectAction(*app->controller, "file lock");
    EXPECT_TRUE(ends.settleAfter(mark, [&] { return listedItems() == files.size(); }));
    return app;
}

} // namespace

// Apply's checks, the data-loss question, a run without and with a summary, the rescan after each run,
// the review counter and an emptied list: the window as a user drives it.
TEST(ApplyWiring, ChecksSheetSummaryAndRescan)
{
    TempDir home;
    EnvironmentScope homeScope("HOME", QFile::encodeName(home.path()).constData());
    ScriptedAlerts alerts;
    UrlRecorder urls;
    // The sheet comes up only when a run has something to say (a question, its summary), however long the
    // run takes.
    PerformSheet::setShowDelay(-1);
    const QStringList files = makeNamedFiles(home.path(), {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("broken.txt")});
    PreviewEnds ends;
    std::unique_ptr<RunningApplication> app = startStamping(files, ends);
    ASSERT_TRUE(app->controller && listedItems() == 3);
    MainController &controller = *app->controller;
    int mark = ends.count;
    const auto settings = controller.globalSettings();

    // Neither files nor folders: one alert, both switched back on, nothing run, no empty-list alert.
    mark = ends.count;
    settings->setShouldProcessFiles(0);
    settings->setShouldProcessFolders(0);
    ASSERT_TRUE(ends.settleAfter(mark, [] { return listedItems() == 0; }));
    mark = ends.count;
    controller.okButton()->click();
    EXPECT_EQ(alerts.titles(), QStringList{QStringLiteral("Inconsistent Settings.")});
    EXPECT_EQ(settings->shouldProcessFiles(), 1);
    EXPECT_EQ(settings->shouldProcessFolders(), 1);
    EXPECT_FALSE(controller.getPerformWindow());
    ASSERT_TRUE(ends.settleAfter(mark, [] { return listedItems() == 3; }));

    // The data-loss question, declined with Stop (Escape; Return would go on): nothing starts.
    StampAction::dataLoss = true;
    UserDefaults::standard().setValue(QString::fromLatin1(DataLossAlert::showDataLossWarningDialogKey), true);
    alerts.answer(1, true);
    controller.okButton()->click();
    ASSERT_EQ(alerts.count(), 2);
    EXPECT_EQ(alerts.alerts[1].defaultButton, 0);
    EXPECT_EQ(alerts.alerts[1].escapeButton, 1);
    EXPECT_EQ(alerts.parents[1], controller.window());
    EXPECT_FALSE(controller.getPerformWindow());
    EXPECT_EQ(stamped(files), 0);
    StampAction::dataLoss = false;

    // Without a summary the sheet closes by itself; the failed item's dialog comes over the window; the list
    // is rescanned after the run.
    settings->setParameterValue(qint64(0), QStringLiteral("showSummary"));
    const qint64 reviewed = ReviewPrompter::shared().successfullyProcessedFiles();
    alerts.answer(0); // Continue after broken.txt
    // What the run reads is not cleared under it: a value filed before Apply is there while the run asks,
    // and gone once the run has ended.
    const QString marker = QStringLiteral("marker");
    MetadataStorage::shared().store(files[0], MetadataSource::fileSystem, marker, QStringLiteral("kept"));
    std::optional<QString> duringRun;
    bool sheetBehindTheQuestion = false;
    alerts.onAsk = [&](const AlertPresenter::Alert &) {
        duringRun = MetadataStorage::shared().getStringValue(files[0], marker, MetadataSource::fileSystem);
        sheetBehindTheQuestion = controller.getPerformWindow() && controller.getPerformWindow()->isVisible()
                                 && controller.getPerformWindow()->parentWidget() == controller.window();
    };
    mark = ends.count;
    {
        SheetWatcher watcher(controller);
        controller.okButton()->click();
        EXPECT_EQ(watcher.summaries, 0);
    }
    alerts.onAsk = nullptr;
    EXPECT_EQ(duringRun, QStringLiteral("kept"));
    EXPECT_TRUE(sheetBehindTheQuestion) << "the question came before its sheet";
    EXPECT_FALSE(MetadataStorage::shared().getStringValue(files[0], marker, MetadataSource::fileSystem));
    ASSERT_EQ(alerts.count(), 3);
    EXPECT_EQ(alerts.titles().last(), QStringLiteral("Could not change the date of file 'broken.txt' at '%1'.").arg(home.path()));
    EXPECT_EQ(alerts.parents[2], controller.window());
    EXPECT_FALSE(alerts.offMainThread);
    ASSERT_TRUE(controller.getPerformWindow());
    EXPECT_FALSE(controller.getPerformWindow()->isVisible());
    EXPECT_EQ(stamped(files), 2);
    EXPECT_EQ(controller.lastRunTotals().succeeded, 2);
    EXPECT_EQ(controller.lastRunTotals().failed, 1);
    EXPECT_EQ(ReviewPrompter::shared().successfullyProcessedFiles(), reviewed + 2);
    EXPECT_FALSE(controller.isProcessingRunInProgress());
    ASSERT_TRUE(ends.settleAfter(mark, [] { return listedItems() == 3; })) << "no rescan after the run";

    // With the summary: the sheet waits for OK; the header says that an item failed.
    resetDates(files);
    mark = ends.count;
    settings->setParameterValue(qint64(1), QStringLiteral("showSummary"));
    ASSERT_TRUE(ends.settleAfter(mark, [&] { return controller.okButton()->isEnabled(); }));
    alerts.answer(0);
    {
        SheetWatcher watcher(controller);
        watcher.onSummary = [](PerformViewController &sheet) {
            EXPECT_TRUE(sheet.view()->window()->grab().save(screenshotFolder() + QStringLiteral("/perform-summary-errors.png")));
        };
        controller.okButton()->click();
        EXPECT_TRUE(watcher.sawSheet);
        EXPECT_EQ(watcher.summaries, 1);
        EXPECT_EQ(watcher.header, QStringLiteral("Processing finished with errors."));
        EXPECT_EQ(watcher.text, QStringLiteral("2 out of 3 items were successfully processed.\n\n1 item could not be "
                                               "processed because of an error.\n\n"));
    }
    EXPECT_EQ(stamped(files), 2);

    // "Empty the list after processing": the list is gone after the run; Apply then has nothing to do.
    mark = ends.count;
    settings->setParameterValue(qint64(1), QStringLiteral("emptyFileListAfterProcessing"));
    ASSERT_TRUE(ends.settleAfter(mark, [&] { return controller.okButton()->isEnabled(); }));
    alerts.answer(0);
    mark = ends.count;
    {
        SheetWatcher watcher(controller);
        controller.okButton()->click();
    }
    ASSERT_TRUE(ends.settleAfter(mark, [&] { return listedItems() == 0 && controller.okButton()->isEnabled(); }));
    alerts.answer(1); // Help
    controller.okButton()->click();
    EXPECT_EQ(alerts.titles().last(), QStringLiteral("There were no files selected for processing."));
    EXPECT_TRUE(spinUntil([&] { return !urls.opened.isEmpty(); }, 5000));
    PerformSheet::setShowDelay(PerformSheet::showDelayMs);
}

// A run that has nothing to say before its sheet's moment (no question, no error, no summary) ends without a
// sheet ever made; the run is counted, and its end goes to the review prompter as a closed sheet does.
TEST(ApplyWiring, AQuietShortRunMakesNoSheet)
{
    TempDir home;
    ScriptedAlerts alerts;
    const QStringList files = makeNamedFiles(home.path(), {QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    PerformSheet::setShowDelay(-1);
    PreviewEnds ends;
    std::unique_ptr<RunningApplication> app = startStamping(files, ends);
    ASSERT_TRUE(app->controller && listedItems() == 2);
    MainController &controller = *app->controller;
    const int mark = ends.count;
    controller.globalSettings()->setParameterValue(qint64(0), QStringLiteral("showSummary"));
    ASSERT_TRUE(ends.settleAfter(mark, [&] { return controller.okButton()->isEnabled(); }));
    ReviewPrompter::shared().performSheetDidClose();
    const int scheduled = ReviewPrompter::shared().scheduledSteps();

    controller.okButton()->click();
    EXPECT_EQ(stamped(files), 2);
    EXPECT_EQ(controller.lastRunTotals().succeeded, 2);
    EXPECT_FALSE(controller.getPerformWindow());
    EXPECT_EQ(ReviewPrompter::shared().scheduledSteps(), scheduled + 1);
    EXPECT_TRUE(alerts.titles().isEmpty()) << alerts.titles().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(controller.isProcessingRunInProgress());
    PerformSheet::setShowDelay(PerformSheet::showDelayMs);
}

// Files handed over by a later launch while a run asks about an item wait for the run's end: the list is
// not read again under the run, and they are listed once it has ended.
TEST(ApplyWiring, FilesHandedOverDuringARunJoinTheListAfterIt)
{
    TempDir home;
    EnvironmentScope homeScope("HOME", QFile::encodeName(home.path()).constData());
    ScriptedAlerts alerts;
    const QStringList files = makeNamedFiles(home.path(), {QStringLiteral("a.txt"), QStringLiteral("broken.txt")});
    const QString later = makeNamedFiles(home.path(), {QStringLiteral("later.txt")}).first();
    resetDates(files);
    ActionList::sharedActionList().registerActionFactory(QStringLiteral("file lock"), [] { return std::make_shared<StampAction>(); });

    PreviewEnds ends;
    std::unique_ptr<RunningApplication> app = startApplication(files);
    ASSERT_TRUE(spinUntil([&] { return app->controller && app->controller->hasFinishedInitializing(); }, 30000));
    MainController &controller = *app->controller;
    int mark = ends.count;
    selectAction(controller, "file lock");
    ASSERT_TRUE(ends.settleAfter(mark, [] { return listedItems() == 2; }));

    alerts.answer(0); // Continue after broken.txt
    QStringList sourcesDuringRun;
    alerts.onAsk = [&](const AlertPresenter::Alert &) {
        controller.openFiles({later});
        sourcesDuringRun = DataModel::shared().sourceList.value();
    };
    mark = ends.count;
    {
        SheetWatcher watcher(controller);
        controller.okButton()->click();
    }
    alerts.onAsk = nullptr;
    EXPECT_EQ(sourcesDuringRun, files) << "the list changed under the run";
    ASSERT_TRUE(ends.settleAfter(mark, [] { return listedItems() == 3; })) << "the handed-over file was not listed";
    EXPECT_TRUE(DataModel::shared().sourceList.value().contains(later));
}

// "Quit after processing": Apply runs the whole list, and the program quits once the run has ended (every
// item done, the failed one's error answered), never during it; a run that a check stops quits nothing, nor
// does a run with the setting off.
TEST(ApplyWiring, QuitAfterProcessingQuitsOnceTheRunHasEnded)
{
    TempDir home;
    ScriptedAlerts alerts;
    PerformSheet::setShowDelay(-1);
    const QStringList files = makeNamedFiles(home.path(), {QStringLiteral("a.txt"), QStringLiteral("broken.txt")});
    PreviewEnds ends;
    std::unique_ptr<RunningApplication> app = startStamping(files, ends);
    ASSERT_TRUE(app->controller && listedItems() == 2);
    MainController &controller = *app->controller;
    const auto settings = controller.globalSettings();
    int mark = ends.count;
    settings->setParameterValue(qint64(0), QStringLiteral("showSummary"));
    ASSERT_TRUE(ends.settleAfter(mark, [&] { return controller.okButton()->isEnabled(); }));

    // Presses Apply in the program's event loop. 0: the program quit; 1: it still ran once Apply had returned
    // and what Apply had queued by then was served (a quit ends the loop before that second turn of it).
    const auto pressApply = [&] {
        QObject stillRunning;
        QTimer::singleShot(0, &stillRunning, [&] {
            controller.okButton()->click();
            QTimer::singleShot(0, &stillRunning, [&] {
                QTimer::singleShot(0, &stillRunning, [] { QCoreApplication::exit(1); });
            });
        });
        return QCoreApplication::exec();
    };

    struct Phase {
        const char *name;
        bool quitAfterProcessing;
        bool dataLossDeclined;
        int exitCode;
        int stamped;
    };
    const Phase phases[] = {
        {"setting off: the program stays", false, false, 1, 1},
        {"the data-loss question declined: nothing runs, the program stays", true, true, 1, 0},
        {"setting on: the program quits after the run", true, false, 0, 1},
    };
    for (const Phase &phase : phases) {
        SCOPED_TRACE(phase.name);
        resetDates(files);
        alerts.alerts.clear();
        settings->setParameterValue(qint64(phase.quitAfterProcessing ? 1 : 0), QStringLiteral("quitAfterProcessing"));
        ASSERT_TRUE(spinUntil([&] { return PreviewEnds::quiet() && controller.okButton()->isEnabled(); }, 60000));
        StampAction::dataLoss = phase.dataLossDeclined;
        if (phase.dataLossDeclined) {
            UserDefaults::standard().setValue(QString::fromLatin1(DataLossAlert::showDataLossWarningDialogKey), true);
            alerts.answer(1); // Stop
        } else {
            alerts.answer(0); // Continue after broken.txt
        }
        EXPECT_EQ(pressApply(), phase.exitCode);
        StampAction::dataLoss = false;
        EXPECT_EQ(stamped(files), phase.stamped);
        EXPECT_FALSE(controller.isProcessingRunInProgress());
        if (phase.stamped == 0)
            continue;
        EXPECT_EQ(alerts.titles(), QStringList{QStringLiteral("Could not change the date of file 'broken.txt' at '%1'.").arg(home.path())});
        EXPECT_EQ(controller.lastRunTotals().succeeded, 1);
        EXPECT_EQ(controller.lastRunTotals().failed, 1);
    }
    PerformSheet::setShowDelay(PerformSheet::showDelayMs);
}
