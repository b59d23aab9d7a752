#include "ApplyTestSupport.h"

#include "core/actions/BaseAction.h"
#include "core/actions/CompositeAction.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/files/FileAttributes.h"
#include "views/perform/ReviewPrompter.h"

#include "support/ScriptedAlerts.h"

#include <QFile>
#include <QTimeZone>

#include <unistd.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

enum Button { firstButton = 0, skipButton = 1, stopButton = 2 };
enum ErrorButton { continueButton = 0, cancelButton = 1 };

// One run: the action and its parameters, the answers in the order the dialogs come, and what the
// summary must say.
struct ApplyRun {
    const char *action;
    QVariantMap parameters;
    std::vector<AlertPresenter::Answer> answers;
    QStringList dialogs;  // the alerts' titles, first words are enough
    QString header;
    QString summary;
    qint64 succeeded;
};

} // namespace

// The real window on real files: a locked file, a read-only one and one whose folder vanishes during the
// run; five date actions applied in turn with scripted answers to every question and error dialog. The
// dates on disk (statx and the Mac attributes blob, read here), the summaries, the rescan after each run
// and the review counter are checked.
TEST(ApplyEndToEnd, DateActionsOnRealFiles)
{
    TimeZoneScope zone("UTC");
    TempDir home;
    EnvironmentScope homeScope("HOME", QFile::encodeName(home.path()).constData());
    ScriptedAlerts alerts;
    alerts.fallback = {stopButton, false}; // an unexpected question ends the run, and the test sees it

    QStringList paths;
    for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt", "locked.txt", "readonly.txt"}) {
        const QString path = home.filePath(QString::fromLatin1(name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name);
        paths << path;
    }
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("sub"))));
    const QString gone = home.filePath(QStringLiteral("sub/gone.txt"));
    QFile(gone).open(QIODevice::WriteOnly);
    const QString a = paths[0], b = paths[1], c = paths[2], d = paths[3], locked = paths[4], readOnly = paths[5];
    ASSERT_TRUE(FileAttributes::setLocked(locked, true));
    // Read-only for everyone: the kernel's immutable flag where the test may set it (as root), else the mode.
    const bool immutable = setImmutableFlag(readOnly, true);
    if (!immutable) {
        ASSERT_EQ(0, ::chmod(QFile::encodeName(readOnly).constData(), 0444));
    }
    const DiskDates lockedBefore = readDiskDates(locked), readOnlyBefore = readDiskDates(readOnly);

    PreviewEnds ends;
    std::unique_ptr<RunningApplication> app = startApplication(paths + QStringList{gone});
    ASSERT_TRUE(spinUntil([&] { return app->controller && app->controller->hasFinishedInitializing(); }, 30000));
    MainController &controller = *app->controller;
    // The date actions come from their own library; a build without them has nothing to apply here.
    if (!ActionList::sharedActionList().isActionAvailable(QStringLiteral("modification date"))) {
        GTEST_SKIP() << "the date actions are not in this build";
    }
    ASSERT_TRUE(ends.settleAfter(0, [] { return listedItems() == 7; }));
    const qint64 reviewedBefore = ReviewPrompter::shared().successfullyProcessedFiles();
    qint64 reviewed = 0;

    const auto apply = [&](const ApplyRun &run) {
        SCOPED_TRACE(run.action);
        int mark = ends.count;
        const ActionPtr shown = controller.compositeAction()->getCurrentAction();
        const bool unchanged = shown && shown->actionName() == QLatin1String(run.action) && run.parameters.isEmpty();
        selectAction(controller, run.action);
        const ActionPtr action = controller.compositeAction()->getCurrentAction();
        ASSERT_TRUE(action && action->actionName() == QLatin1String(run.action));
        for (auto it = run.parameters.begin(); it != run.parameters.end(); ++it)
            dynamic_cast<BaseAction &>(*action).setParameterValue(it.value(), it.key());
        // Picking the action already shown, with nothing to set, starts no pass: the last one still stands.
        if (unchanged)
            ASSERT_TRUE(spinUntil([&] { return PreviewEnds::quiet() && controller.okButton()->isEnabled(); }, 60000));
        else
            ASSERT_TRUE(ends.settleAfter(mark, [&] { return controller.okButton()->isEnabled(); }));

        const int dialogsBefore = alerts.count();
        for (const AlertPresenter::Answer &answer : run.answers)
            alerts.script.push_back(answer);
        SheetWatcher watcher(controller);
        watcher.onSummary = [&](PerformViewController &sheet) {
            const QString name = QString::fromLatin1(run.action).replace(QLatin1Char(' '), QLatin1Char('-'));
            EXPECT_TRUE(sheet.view()->window()->grab().save(screenshotFolder() + QStringLiteral("/apply-summary-%1.png").arg(name)));
        };
        controller.okButton()->click();
        // The rescan after the run was launched inside click(); its end reaches the event loop only now.
        mark = ends.count;
        EXPECT_TRUE(alerts.script.empty()) << alerts.script.size() << " answers left";
        QStringList titles = alerts.titles().mid(dialogsBefore);
        for (int i = 0; i < titles.size() && i < run.dialogs.size(); ++i)
            EXPECT_TRUE(titles[i].startsWith(run.dialogs[i])) << titles[i].toStdString();
        EXPECT_EQ(titles.size(), run.dialogs.size()) << titles.join(QLatin1String(" | ")).toStdString();
        EXPECT_EQ(watcher.summaries, 1);
        EXPECT_EQ(watcher.header, run.header);
        EXPECT_EQ(watcher.text.remove(QChar(0x200B)), run.summary);
        EXPECT_EQ(controller.lastRunTotals().succeeded, run.succeeded);
        reviewed += run.succeeded;
        EXPECT_EQ(ReviewPrompter::shared().successfullyProcessedFiles(), reviewedBefore + reviewed);
        // The list is scanned again after OK (the vanished item stays listed, as any listed path does).
        EXPECT_TRUE(ends.settleAfter(mark, [&] { return controller.okButton()->isEnabled() && listedItems() == 7; }))
            << listedItems();
    };
    const auto unchanged = [&](const QString &path, const DiskDates &before) {
        const DiskDates now = readDiskDates(path);
        EXPECT_EQ(now.modification, before.modification) << path.toStdString();
        EXPECT_EQ(now.blobCreation, before.blobCreation) << path.toStdString();
    };

    // 1. "modification date" to 2015-06-15 12:00:00, asking: every item was created today, so each new date
    // contradicts its creation date. a: proceed; b: skip, and meanwhile the folder of gone.txt vanishes;
    // c: proceed for all that follow. gone.txt, the locked and the read-only item fail; Continue each time.
    const QString contradicts = QStringLiteral("A file cannot be modified before it is created.");
    const QString couldNot = QStringLiteral("Could not change the date of file '");
    // The vanished item fails as gone, whatever the action, and is never asked about.
    const QString noLonger = QStringLiteral("The file 'gone.txt' at '%1' no longer exists.").arg(home.filePath(QStringLiteral("sub")));
    alerts.onAsk = [&](const AlertPresenter::Alert &alert) {
        if (alert.title == contradicts && alerts.count() == 2) {
            QDir(home.filePath(QStringLiteral("sub"))).removeRecursively();
            // The progress sheet as it stands during a run, behind the question.
            if (PerformWindow *sheet = controller.getPerformWindow()) {
                EXPECT_TRUE(sheet->grab().save(screenshotFolder() + QStringLiteral("/apply-progress.png")));
            }
        }
    };
    apply({"modification date", dateParameters(QDate(2015, 6, 15), QTime(12, 0), true, true, 0),
           {{firstButton, false}, {skipButton, false}, {firstButton, true}, {continueButton}, {continueButton}, {continueButton}},
           {contradicts, contradicts, contradicts, noLonger, couldNot, couldNot},
           QStringLiteral("Processing finished with errors."),
           QStringLiteral("3 out of 7 items were successfully processed.\n\n3 items could not be processed because of "
                          "errors.\n\nYou decided to skip 1 item.\n\n"),
           3});
    alerts.onAsk = nullptr;
    const std::int64_t june2015 = utcSeconds(2015, 6, 15, 12, 0, 0);
    for (const QString &path : {a, c, d}) {
        const DiskDates dates = readDiskDates(path);
        EXPECT_EQ(dates.modification, june2015) << path.toStdString();
        EXPECT_EQ(dates.blobCreation, june2015) << path.toStdString() << ": the creation date moves with it";
    }
    const DiskDates bAfterSkip = readDiskDates(b);
    EXPECT_NE(bAfterSkip.modification, june2015);
    EXPECT_FALSE(bAfterSkip.blobCreation);
    unchanged(locked, lockedBefore);
    unchanged(readOnly, readOnlyBefore);

    // 2. "creation date" to 2012-03-04 05:06:07, resolving automatically: no question. The vanished item
    // fails (Continue), then the locked one; Cancel there ends the run before the read-only item is tried.
    const std::int64_t march2012 = utcSeconds(2012, 3, 4, 5, 6, 7);
    apply({"creation date", dateParameters(QDate(2012, 3, 4), QTime(5, 6, 7), true, true, 1),
           {{continueButton}, {cancelButton}}, {noLonger, couldNot}, QStringLiteral("Processing was cancelled."),
           QStringLiteral("4 out of 7 items were successfully processed.\n\n2 items could not be processed because of "
                          "errors.\n\n"),
           4});
    for (const QString &path : {a, b, c, d})
        EXPECT_EQ(readDiskDates(path).blobCreation, march2012) << path.toStdString();
    EXPECT_EQ(readDiskDates(a).modification, june2015);
    EXPECT_EQ(readDiskDates(b).modification, bAfterSkip.modification);
    unchanged(locked, lockedBefore);
    unchanged(readOnly, readOnlyBefore);

    // 3. "both dates", the time of day only (23:59:59), asking. b, locked and read-only were modified today,
    // so their new modification time lies in the future: b is skipped with the box ticked, and so are the
    // others without a question. The vanished item fails as gone: it is not given a date made of nothing.
    // a, c and d get 23:59:59 on their own days.
    const QString future = QStringLiteral("You are attempting to set the modification date of the file");
    apply({"both dates", dateParameters(QDate(2000, 1, 1), QTime(23, 59, 59), false, true, 0),
           {{skipButton, true}, {continueButton}}, {future, noLonger},
           QStringLiteral("Processing finished with errors."),
           QStringLiteral("3 out of 7 items were successfully processed.\n\n1 item could not be processed because of an "
                          "error.\n\nYou decided to skip 3 items.\n\n"),
           3});
    for (const QString &path : {a, c, d}) {
        EXPECT_EQ(readDiskDates(path).blobCreation, utcSeconds(2012, 3, 4, 23, 59, 59)) << path.toStdString();
        EXPECT_EQ(readDiskDates(path).modification, utcSeconds(2015, 6, 15, 23, 59, 59)) << path.toStdString();
    }
    EXPECT_EQ(readDiskDates(b).modification, bAfterSkip.modification);

    // The same again, stopped at b's question: a was done, nothing after b is touched.
    apply({"both dates", {}, {{stopButton, false}}, {future}, QStringLiteral("Processing was cancelled."),
           QStringLiteral("One of the 7 items was successfully processed.\n\n"), 1});
    EXPECT_EQ(readDiskDates(b).modification, bAfterSkip.modification);

    // 4. "remove creation date": the blob says "not set"; the modification date stays.
    apply({"remove creation date", {}, {{continueButton}, {continueButton}, {continueButton}}, {noLonger, couldNot, couldNot},
           QStringLiteral("Processing finished with errors."),
           QStringLiteral("4 out of 7 items were successfully processed.\n\n3 items could not be processed because of "
                          "errors.\n\n"),
           4});
    for (const QString &path : {a, b, c, d}) {
        EXPECT_TRUE(readDiskDates(path).blobCreationNotSet) << path.toStdString();
        EXPECT_FALSE(readDiskDates(path).blobCreation) << path.toStdString();
    }
    EXPECT_EQ(readDiskDates(a).modification, utcSeconds(2015, 6, 15, 23, 59, 59));

    // 5. "remove creation and modification date": both become 1904-01-01 00:00:00 UTC.
    apply({"remove creation and modification date", {}, {{continueButton}, {continueButton}, {continueButton}},
           {noLonger, couldNot, couldNot}, QStringLiteral("Processing finished with errors."),
           QStringLiteral("4 out of 7 items were successfully processed.\n\n3 items could not be processed because of "
                          "errors.\n\n"),
           4});
    for (const QString &path : {a, b, c, d}) {
        EXPECT_TRUE(readDiskDates(path).blobCreationNotSet) << path.toStdString();
        EXPECT_EQ(readDiskDates(path).modification, utcSeconds(1904, 1, 1, 0, 0, 0)) << path.toStdString();
    }
    unchanged(locked, lockedBefore);
    unchanged(readOnly, readOnlyBefore);
    EXPECT_FALSE(alerts.offMainThread);
    EXPECT_EQ(UserDefaults::standard().integer(QString::fromLatin1(ReviewPrompter::successfullyProcessedFilesKey)),
              reviewedBefore + 19);

    if (immutable)
        setImmutableFlag(readOnly, false);
    FileAttributes::setLocked(locked, false);
}
