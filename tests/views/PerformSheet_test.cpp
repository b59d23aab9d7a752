/*
 * Drives the progress sheet of a run from creation to its closing summary and checks what its
 * labels, bar, button and window show at each stage; two more tests check the counter that
 * schedules a step after a clean run. Calls that come from a worker change the widgets only when
 * the main thread gets to them, so the tests join the worker, drain the main queue or spin, and
 * look afterwards. The prompter, the settings, the data model and the sheet's show delay are
 * shared by the whole process: tests compare with values read beforehand or reset what they
 * changed.
 */
#include "platform/defaults/UserDefaults.h"
#include "platform/queues/Queues.h"
#include "core/model/DataModel.h"
#include "views/perform/PerformSheet.h"
#include "views/perform/PerformWindow.h"
#include "views/perform/ReviewPrompter.h"
#include "views/perform/SpinningWheel.h"

#include "support/QtTestHelpers.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QStyle>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// The label's text without zero-width spaces, so that a comparison sees only the visible
// characters. text() returns a copy, and the label keeps its own.
QString shown(const QLabel *label)
{
    return label->text().remove(QChar(0x200B));
}

// Looks for a library from a folder named "imageformats", where Qt keeps those plugins, among the
// files mapped into this process. False also comes back when the map cannot be read, so false
// alone does not prove that none is loaded.
bool imageFormatPluginMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

// QImage's comparison takes the pixel format into account, so both pictures are brought to one
// format first; a difference that remains is then one of size or pixels.
QImage comparable(const QPixmap &pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

// Both functions are called without a sheet, on counts alone. In the header errors win over
// skipped items: 2 failed and 3 skipped give "finished with errors".
TEST(PerformSheet, SummaryTextsAndHeaders)
{
    // No action summary at all; the row with an empty one shows that it adds no paragraph either.
    const std::optional<QString> none;
    // Filled by position, so the order of the fields matters. The four counts add up to the total
    // except in the cancelled row, where 3 of 10 items were reached.
    struct Row {
        const char *name;
        qint64 succeeded, ignored, skipped, failed, total;
        bool cancelled;
        std::optional<QString> actionSummary;
        QString text;
        QString header;
    };
    // The paragraphs keep a fixed order: the result, the action summary, ignored, failed, skipped.
    // A count of 0 leaves its paragraph out, each paragraph ends with an empty line, and 1 takes
    // the singular wording. A total of 1 has its own sentence, while 1 of 4 reads "One of the 4
    // items was".
    const std::vector<Row> rows = {
        {"one failed item", 0, 0, 0, 1, 1, false, none,
         "The single item could not be processed successfully.\n\n1 item could not be processed because of an error.\n\n",
         "Processing finished with errors."},
        {"one item", 1, 0, 0, 0, 1, false, none, "The single item was successfully processed.\n\n", "Successfully processed."},
        {"a total of 0", 0, 0, 0, 0, 0, false, none, "None of the 0 items were successfully processed.\n\n",
         "Successfully processed."},
        {"four of four, an empty action summary", 4, 0, 0, 0, 4, false, QString(),
         "4 out of 4 items were successfully processed.\n\n", "Successfully processed."},
        {"one of many, the action summary second", 1, 2, 1, 0, 4, false, QStringLiteral("Dates were set."),
         "One of the 4 items was successfully processed.\n\nDates were set.\n\n2 items were ignored because the current "
         "action does not apply to them.\n\nYou decided to skip 1 item.\n\n",
         "Processing finished; some items were skipped."},
        {"everything counted", 2, 1, 3, 2, 8, false, none,
         "2 out of 8 items were successfully processed.\n\n1 item was ignored because the current action does not apply "
         "to it.\n\n2 items could not be processed because of errors.\n\nYou decided to skip 3 items.\n\n",
         "Processing finished with errors."},
        {"cancelled after three of ten", 3, 0, 0, 0, 10, true, none, "3 out of 10 items were successfully processed.\n\n",
         "Processing was cancelled."},
        {"only ignored items is still a success", 0, 2, 0, 0, 2, false, none,
         "None of the 2 items were successfully processed.\n\n2 items were ignored because the current action does not "
         "apply to them.\n\n",
         "Successfully processed."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PerformViewController::summaryText(row.succeeded, row.ignored, row.skipped, row.failed, row.total,
                                                     row.actionSummary),
                  row.text);
        // The header gets neither the succeeded nor the ignored count, which is why a run of
        // ignored items alone still reads as a success.
        EXPECT_EQ(PerformViewController::summaryHeader(row.skipped, row.failed, row.cancelled), row.header);
    }
}

// The sheet from creation to its summary, driven as a run drives it: item updates and the summary from a
// worker thread, the OK button by the user.
// A path that looks like markup ("<i>", "&lt;") is shown as written, in the status text and in a header
// that a droplet's phase text fills.
TEST(PerformSheet, PathsAreShownAsWritten)
{
    std::unique_ptr<PerformWindow> window(PerformWindow::makeWindow(nullptr));
    PerformViewController *sheet = window->performViewController();
    sheet->configure(2);
    // Holds both a tag and an entity: a label that guessed at rich text could swallow "<i>" and
    // turn "&lt;" into "<".
    const QString path = QStringLiteral("/photos/<i>draft&lt;2>.jpg");
    sheet->setCurrentlyProcessing(path, 1);
    EXPECT_EQ(shown(sheet->label()), QStringLiteral("Processing %1.").arg(path));
    EXPECT_EQ(sheet->label()->textFormat(), Qt::PlainText);
    // The droplet's calls set the same two labels by another way, so the text format is checked
    // again after them.
    sheet->setProgressMessageFromDroplet(path, 2);
    sheet->setPhaseFromDroplet(path);
    EXPECT_EQ(sheet->label()->textFormat(), Qt::PlainText);
    EXPECT_EQ(sheet->header()->textFormat(), Qt::PlainText);
}

TEST(PerformSheet, StatesFromCreationToOk)
{
    // Declared before the dialog so that it is destroyed after it: a parent widget deletes its
    // children, and the unique_ptr would then delete the dialog a second time.
    QWidget mainWindow;
    mainWindow.resize(800, 600);
    mainWindow.show();
    std::unique_ptr<PerformWindow> window(PerformWindow::makeWindow(&mainWindow));
    PerformViewController *sheet = window->performViewController();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Perform Changes"));
    // No close button, and reject() below has no effect during the run: the sheet stays until the
    // run or its OK button ends it.
    EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(shown(sheet->header()), QStringLiteral("Processing\u2026"));
    EXPECT_TRUE(sheet->okButton()->isHidden());
    EXPECT_TRUE(sheet->autoDismissWhenFinished());
    EXPECT_EQ(sheet->linearProgressIndicator()->maximum(), 0); // indeterminate

    // The number of items becomes the bar's maximum; before this call it is 0, which QProgressBar
    // shows as a busy indicator.
    sheet->configure(5);
    window->show();
    EXPECT_TRUE(sheet->spinningWheel()->isAnimating());
    EXPECT_EQ(sheet->linearProgressIndicator()->maximum(), 5);
    window->reject(); // Escape
    EXPECT_TRUE(window->isVisible());

    sheet->setCurrentlyProcessing(QStringLiteral("/photos/b.jpg"), 2);
    EXPECT_EQ(shown(sheet->label()), QStringLiteral("Processing /photos/b.jpg."));
    EXPECT_EQ(shown(sheet->header()), QStringLiteral("Processing item 2 out of 5."));
    EXPECT_EQ(sheet->linearProgressIndicator()->value(), 2);

    // In droplet mode the phase text owns the header: item 3 changes the status line but not
    // "Scanning", whereas item 2 above wrote its number there. The flag belongs to the whole
    // process and is turned off again as soon as the calls are made.
    DataModel::shared().dropletMode.setValue(true);
    sheet->setPhaseFromDroplet(QStringLiteral("Scanning"));
    sheet->setCurrentlyProcessing(QStringLiteral("/photos/c.jpg"), 3);
    DataModel::shared().dropletMode.setValue(false);
    EXPECT_EQ(shown(sheet->header()), QStringLiteral("Scanning"));
    EXPECT_EQ(shown(sheet->label()), QStringLiteral("Processing /photos/c.jpg."));

    // Stopping leaves the bar at the last item, 3 of 5; finishing fills it to 5 and empties the
    // status line.
    sheet->setStoppedState();
    EXPECT_EQ(shown(sheet->header()), QStringLiteral("Cancelled."));
    EXPECT_EQ(sheet->linearProgressIndicator()->value(), 3);
    sheet->setFinishedState();
    EXPECT_EQ(shown(sheet->header()), QStringLiteral("Finished."));
    EXPECT_EQ(sheet->linearProgressIndicator()->value(), 5);
    EXPECT_TRUE(shown(sheet->label()).isEmpty());

    // The main thread is blocked in join() while the worker calls, so displaySummary() must hand
    // its work over and return: waiting for the main thread here would hang both.
    std::thread summary([&] { sheet->displaySummary(5, 0, 0, 0, 5, false, std::nullopt); });
    summary.join();
    EXPECT_TRUE(sheet->autoDismissWhenFinished()); // the display waits for the main thread
    drainMainQueue();
    EXPECT_FALSE(sheet->autoDismissWhenFinished());
    EXPECT_FALSE(sheet->okButton()->isHidden());
    EXPECT_TRUE(sheet->spinningWheel()->isHidden());
    EXPECT_EQ(shown(sheet->header()), QStringLiteral("Successfully processed."));
    EXPECT_EQ(shown(sheet->label()), QStringLiteral("5 out of 5 items were successfully processed.\n\n"));

    // The counter is shared with other tests, so its rise is checked, not its value. The batch is
    // reported before the click because closing the sheet is what turns a clean batch into one
    // scheduled step.
    const int scheduled = ReviewPrompter::shared().scheduledSteps();
    ReviewPrompter::shared().processingBatchFinished(5, 0, false);
    sheet->okButton()->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_EQ(ReviewPrompter::shared().scheduledSteps(), scheduled + 1);
}

// The layout requests a widget receives.
struct LayoutRequests : QObject {
    explicit LayoutRequests(QWidget *widget) { widget->installEventFilter(this); }
    // Counts and passes on: returning false lets the widget handle the event, so the layout
    // behaves as it would without the filter.
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == QEvent::LayoutRequest;
        return false;
    }
    int count = 0;
};

// While a run goes, the status text is one line of a fixed size: a long path is cut in its middle, and new
// texts in it or in the header never lay the sheet out again. The summary then wraps over several lines.
TEST(PerformSheet, StatusTextIsOneLineCutInItsMiddle)
{
    std::unique_ptr<PerformWindow> window(PerformWindow::makeWindow(nullptr));
    PerformViewController &sheet = *window->performViewController();
    sheet.configure(3);
    window->show();
    // Lets the layout that follows show() settle; otherwise the label's place would be read too
    // early and those first requests would be counted below.
    drainMainQueue();
    QLabel *label = sheet.label();
    const QRect place = label->geometry();
    // 7 characters and 12 times 26 make 319, far more than the one line of the label can hold.
    const QString folder = QStringLiteral("/photos") + QStringLiteral("/a-rather-long-folder-name").repeated(12);
    // Watches the window and the sheet's inner wall, as a request may reach either; both counts
    // must stay at 0.
    LayoutRequests requests(window.get());
    LayoutRequests wallRequests(sheet.mainWall());
    // A short path between two long ones makes the text shrink and grow again, the changes that
    // would move a label sized by its text.
    const std::vector<std::pair<QString, qint64>> items = {
        {folder + QStringLiteral("/IMG_0001.jpg"), 1}, {QStringLiteral("/p/short.jpg"), 2}, {folder + QStringLiteral("/IMG_0003.jpg"), 3}};
    for (const auto &[path, count] : items) {
        sheet.setCurrentlyProcessing(path, count);
        drainMainQueue();
        const QString text = label->text();
        EXPECT_TRUE(text.startsWith(QStringLiteral("Processing /"))) << text.toStdString();
        // The end that must survive the cut is the last slash, the file name and the full stop:
        // "/IMG_0001.jpg." for the first item.
        EXPECT_TRUE(text.endsWith(path.mid(path.lastIndexOf(QLatin1Char('/'))) + QLatin1Char('.'))) << text.toStdString();
        // The ellipsis appears just where something was cut: in the two long paths, not in
        // "/p/short.jpg".
        EXPECT_EQ(text.contains(QChar(0x2026)), path.startsWith(folder)) << text.toStdString();
        EXPECT_LE(label->fontMetrics().horizontalAdvance(text), label->width());
        EXPECT_FALSE(label->wordWrap());
        EXPECT_EQ(label->geometry(), place);
    }
    EXPECT_EQ(requests.count + wallRequests.count, 0);
    // The queue was drained after each item, so none was passed over: three items, three changes.
    EXPECT_EQ(sheet.statusTextChanges(), 3);

    // These counts give three paragraphs (result, action summary, one ignored item) with empty
    // lines between them, at least five lines, hence the height of more than three below.
    sheet.displaySummary(QStringLiteral("Successfully processed."),
                         PerformViewController::summaryText(2, 1, 0, 0, 3, QStringLiteral("Dates were set.")));
    drainMainQueue();
    EXPECT_TRUE(label->wordWrap());
    EXPECT_GT(label->height(), 3 * label->fontMetrics().height());
    EXPECT_TRUE(shown(label).startsWith(QStringLiteral("2 out of 3 items were successfully processed.")));
}

// A run's sheet: no window until the run has lasted its moment or has something to say (a question, its
// summary); until then what it would show is kept. The worker's items are sampled: the window shows the
// newest, not every one, and where a run stops the bar shows the last item reached.
TEST(PerformSheet, WindowComesWhenNeededWithTheNewestItem)
{
    QWidget mainWindow;
    mainWindow.resize(800, 600);
    mainWindow.show();
    // With -1 no window comes up by itself here, however slow the machine is. The sheet keeps the
    // delay it was made with, so the usual one is put back right away and a failed assertion
    // cannot leave -1 to a later test.
    PerformSheet::setShowDelay(-1);
    PerformSheet sheet(&mainWindow);
    PerformSheet::setShowDelay(PerformSheet::showDelayMs);
    sheet.configure(3000);
    PerformProgress progress(&sheet);
    std::thread worker([&] {
        for (int i = 1; i <= 2000; ++i)
            progress.setCurrentlyProcessing(QStringLiteral("/photos/IMG_%1.jpg").arg(i), i);
    });
    // All 2000 items are reported before the main thread handles one, the extreme case for the
    // sampling.
    worker.join();
    drainMainQueue();
    EXPECT_FALSE(sheet.window());

    // A question brings the window up first, naming the item it is about.
    progress.willAskUser();
    drainMainQueue();
    ASSERT_TRUE(sheet.window());
    EXPECT_TRUE(sheet.isOpen());
    EXPECT_TRUE(sheet.window()->isVisible());
    EXPECT_EQ(sheet.window()->parentWidget(), &mainWindow);
    PerformViewController &view = *sheet.window()->performViewController();
    EXPECT_EQ(shown(view.label()), QStringLiteral("Processing /photos/IMG_2000.jpg."));
    EXPECT_EQ(view.linearProgressIndicator()->maximum(), 3000);
    EXPECT_EQ(view.linearProgressIndicator()->value(), 2000);
    // 2000 reported items led to one change of the text: the window started with the newest and
    // never saw the others.
    EXPECT_EQ(view.statusTextChanges(), 1);

    // Later items reach the window by themselves.
    std::thread more([&] {
        for (int i = 2001; i <= 2500; ++i)
            progress.setCurrentlyProcessing(QStringLiteral("/photos/IMG_%1.jpg").arg(i), i);
    });
    more.join();
    // No explicit drain: the event loop alone must bring item 2500 to the bar, within ten seconds.
    EXPECT_TRUE(spinUntil([&] { return view.linearProgressIndicator()->value() == 2500; }, 10000));

    // The stop follows the item at once, so the item may still be waiting to be sampled; stopping
    // has to show it first, or the bar would stay at 2500.
    progress.setCurrentlyProcessing(QStringLiteral("/photos/IMG_2501.jpg"), 2501);
    progress.setStoppedState();
    drainMainQueue();
    EXPECT_EQ(view.linearProgressIndicator()->value(), 2501);
    EXPECT_EQ(shown(view.header()), QStringLiteral("Cancelled."));

    // 2501 items were handled and 2500 succeeded; the total of 3000 is passed separately. The text
    // counts successes against that total, and the stopped flag chooses the header.
    ProcessingTotals totals;
    totals.succeeded = 2500;
    totals.handled = 2501;
    totals.stopped = true;
    progress.displaySummary(totals, 3000, std::nullopt);
    drainMainQueue();
    EXPECT_FALSE(sheet.autoDismissWhenFinished());
    EXPECT_EQ(shown(view.header()), QStringLiteral("Processing was cancelled."));
    EXPECT_EQ(shown(view.label()), QStringLiteral("2500 out of 3000 items were successfully processed.\n\n"));
    int closed = 0;
    QObject::connect(&sheet, &PerformSheet::closed, [&] { ++closed; });
    view.okButton()->click();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(sheet.isOpen());
}

// A run that ends without a summary before its moment is over never makes a window; a run's summary
// always shows one; a run that lasts its moment shows the window by itself.
TEST(PerformSheet, ShortRunsMakeNoWindow)
{
    PerformSheet::setShowDelay(-1);
    {
        PerformSheet sheet(nullptr);
        PerformProgress progress(&sheet);
        // An item and the end of the run are not enough for a window; only the summary, added in
        // the next block, brings one.
        progress.setCurrentlyProcessing(QStringLiteral("/photos/a.jpg"), 1);
        progress.setFinishedState();
        drainMainQueue();
        EXPECT_TRUE(sheet.autoDismissWhenFinished());
        sheet.dismiss();
        EXPECT_FALSE(sheet.window());
    }
    {
        PerformSheet sheet(nullptr);
        PerformProgress progress(&sheet);
        progress.setCurrentlyProcessing(QStringLiteral("/photos/a.jpg"), 1);
        progress.setFinishedState();
        ProcessingTotals totals;
        totals.succeeded = totals.handled = 1;
        progress.displaySummary(totals, 1, std::nullopt);
        drainMainQueue();
        ASSERT_TRUE(sheet.window());
        EXPECT_TRUE(sheet.window()->isVisible());
        // Without a main window to belong to, the sheet blocks every window of the program.
        EXPECT_EQ(sheet.window()->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(shown(sheet.window()->performViewController()->header()), QStringLiteral("Successfully processed."));
    }
    // A delay of 0 still needs the event loop: there is no window right after the call below, and
    // the phase text set meanwhile is there when it comes.
    PerformSheet::setShowDelay(0);
    PerformSheet sheet(nullptr);
    PerformSheet::setShowDelay(PerformSheet::showDelayMs);
    sheet.setPhaseFromDroplet(QStringLiteral("Step 1 out of 3. Scanning\u2026"));
    EXPECT_FALSE(sheet.window());
    EXPECT_TRUE(spinUntil([&] { return sheet.isOpen(); }, 10000));
    EXPECT_EQ(shown(sheet.window()->performViewController()->header()), QStringLiteral("Step 1 out of 3. Scanning\u2026"));
}

// A sheet that comes up on its own never covers an alert the user is answering (the droplet's intake or "no
// files" alert): it waits until the alert has gone.
TEST(PerformSheet, TheDelayedWindowWaitsForAnOpenAlert)
{
    QMessageBox alert(QMessageBox::Information, QStringLiteral("Some files could not be added."), QString(),
                      QMessageBox::Ok);
    // Set before show(), since a change of modality has no effect on a visible window. show()
    // instead of exec() lets the test go on while the alert is open.
    alert.setWindowModality(Qt::ApplicationModal);
    alert.show();
    // The sheet is made only once the alert counts as the active modal widget; earlier, it could
    // come up with no alert in its way.
    ASSERT_TRUE(spinUntil([&] { return QApplication::activeModalWidget() == &alert; }, 10000));
    PerformSheet::setShowDelay(0);
    PerformSheet sheet(nullptr);
    PerformSheet::setShowDelay(PerformSheet::showDelayMs);
    // Well past the moment it was due, and past a few of its retries.
    spinUntil([] { return false; }, 3 * PerformSheet::showRetryMs);
    EXPECT_FALSE(sheet.window()) << "the sheet came up over the alert";
    alert.done(QMessageBox::Ok);
    EXPECT_TRUE(spinUntil([&] { return sheet.isOpen(); }, 10000));
}

// The count of files and the mark for a clean batch are separate: the count takes 5, 0, 2 and 3,
// together 10, while only the last batch leaves the mark that closing turns into a step.
TEST(ReviewPrompter, CountsAndSchedulesAfterACleanRun)
{
    ReviewPrompter &prompter = ReviewPrompter::shared();
    prompter.performSheetDidClose(); // whatever an earlier test left
    const qint64 before = prompter.successfullyProcessedFiles();
    const int scheduled = prompter.scheduledSteps();

    // The 1 in the second place spoils the batch: its 5 files are counted, but closing the sheet
    // schedules nothing.
    prompter.processingBatchFinished(5, 1, false);
    EXPECT_EQ(prompter.successfullyProcessedFiles(), before + 5);
    EXPECT_FALSE(prompter.batchSucceededSinceSheetClosed());
    prompter.performSheetDidClose();
    EXPECT_EQ(prompter.scheduledSteps(), scheduled);

    prompter.processingBatchFinished(0, 0, false);
    EXPECT_EQ(prompter.successfullyProcessedFiles(), before + 5);
    // A batch with the last flag set adds its 2 files but leaves no mark.
    prompter.processingBatchFinished(2, 0, true);
    EXPECT_FALSE(prompter.batchSucceededSinceSheetClosed());

    const int run = prompter.stepsRun();
    prompter.processingBatchFinished(3, 0, false);
    EXPECT_TRUE(prompter.batchSucceededSinceSheetClosed());
    prompter.performSheetDidClose();
    // The second close finds the mark already cleared, so one batch schedules one step, not two.
    prompter.performSheetDidClose();
    EXPECT_EQ(prompter.scheduledSteps(), scheduled + 1);
    EXPECT_FALSE(prompter.batchSucceededSinceSheetClosed());
    // A step runs later, from the event loop. Waiting for both conditions makes sure that none is
    // pending and that at least one ran since the count was read.
    EXPECT_TRUE(spinUntil([&] { return prompter.stepsRun() == prompter.scheduledSteps() && prompter.stepsRun() > run; }, 5000));
    EXPECT_EQ(prompter.successfullyProcessedFiles(), before + 10);
    EXPECT_EQ(UserDefaults::standard().integer(QString::fromLatin1(ReviewPrompter::successfullyProcessedFilesKey)),
              before + 10);
}

// A count at its limit does not change: the settings are left alone, not even opened to be merged and
// compared (the file keeps its inode and time, and nothing in its folder is touched).
TEST(ReviewPrompter, ACountThatDoesNotChangeIsNotWritten)
{
    UserDefaults &defaults = UserDefaults::standard();
    const QString key = QString::fromLatin1(ReviewPrompter::successfullyProcessedFilesKey);
    // At the largest value the 5 files reported below cannot be added without overflow, so the
    // count has to stay as it is.
    ASSERT_TRUE(defaults.setValue(key, std::numeric_limits<qint64>::max()));
    const QByteArray file = QFile::encodeName(defaults.filePath());
    struct stat before {};
    ASSERT_EQ(::stat(file.constData(), &before), 0);
    // Non-blocking, because the outcome hoped for is no event at all, and a blocking read would
    // then wait for ever.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The folder is watched, not the file, so that a new file moved into place is noticed too. The
    // watch starts after the test's own write, which would otherwise be reported.
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(QFileInfo(defaults.filePath()).path()).constData(),
                                  IN_OPEN | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_MOVED_TO | IN_DELETE),
              0);
    ReviewPrompter::shared().processingBatchFinished(5, 0, false);
    char events[4096];
    // With nothing to report read() returns -1; a positive result is the size of the events.
    EXPECT_LE(::read(watch, events, sizeof events), 0) << "the settings folder was used";
    ::close(watch);
    struct stat after {};
    ASSERT_EQ(::stat(file.constData(), &after), 0);
    // A file replaced by another gets a new inode, one written in place a new time; both are
    // compared, down to the nanosecond.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(ReviewPrompter::shared().successfullyProcessedFiles(), std::numeric_limits<qint64>::max());
    // Clears what the batch may have left, then removes the key, so that later tests do not start
    // from a count at its limit.
    ReviewPrompter::shared().performSheetDidClose();
    defaults.removeObject(key);
}

// The sheet's picture is the style's file-contents icon, pixel for pixel; where the style's own file gives
// it, no image-format plugin is loaded for it. (Each test runs in its own process under ctest.)
TEST(PerformSheet, PictureIsTheStylesIconWithoutTheImagePlugins)
{
    ASSERT_TRUE(QApplication::windowIcon().isNull());
    // Read before the picture is made: a plugin that is already mapped says nothing about who
    // loaded it.
    const bool pluginsBefore = imageFormatPluginMapped();
    const QImage picture = comparable(PerformViewController::picture());
    // The promise about plugins holds only under these conditions: no icon theme, a pixel ratio of
    // 1 and the Fusion style. Elsewhere just the pixels are compared.
    const bool ownFile = QIcon::themeName().isEmpty() && qApp->devicePixelRatio() == 1.0
                         && QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0;
    // Must come before the expected picture is made, as the style's own icon code may load a
    // plugin.
    if (ownFile && !pluginsBefore) {
        EXPECT_FALSE(imageFormatPluginMapped());
    }
    const QImage expected =
        comparable(QApplication::style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(128, 128));
    ASSERT_EQ(picture.size(), QSize(128, 128));
    EXPECT_TRUE(picture == expected);
}
