/*
 * Runs the processing loop over real temporary files and compares what changed on disk with what
 * was counted, asked and reported. runLoop puts the loop on a worker thread while the main thread
 * keeps handling events, because the questions are answered there from a ScriptedAlerts.
 * ScriptedAction decides the fate of each item by its file name: first a token from prepare, then
 * success, a failure or a job handed over for later. RecordedProgress writes the loop's reports
 * down as text, so their order and numbers can be compared in one go.
 */
#include "../CoreTestHelpers.h"

#include "core/actions/ErrorMessageHelper.h"
#include "core/model/FileList.h"
#include "core/processing/ProcessingLoop.h"
#include "metadata/writers/ExifToolManager.h"
#include "platform/files/FileAttributes.h"
#include "platform/process/RewriteHandshake.h"
#include "platform/process/ScriptServer.h"

#include "support/ScriptedAlerts.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <map>
#include <thread>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// The first token lets an item run, the second leaves it out without a question, and the other two
// make the loop ask.
const QString proceed = QString::fromLatin1(ErrorMessageHelper::DO_NOT_ASK_AND_PROCEED);
const QString doesNotApply = QString::fromLatin1(ErrorMessageHelper::DO_NOT_ASK_BECAUSE_IT_DOES_NOT_APPLY);
const QString inconsistent = QString::fromLatin1(ErrorMessageHelper::ASK_ABOUT_INCONSISTENT_DATE);
const QString futureCreation = QString::fromLatin1(ErrorMessageHelper::ASK_ABOUT_CR_DATE_IN_THE_FUTURE);

// The date every executed item gets as its modification date, so the test sees on disk what was touched.
constexpr std::int64_t touchedSeconds = 1262304000; // 2010-01-01 00:00:00 UTC

// How an item fails when executed.
enum class Failure { none, generic, noMessage, titleNotText };

// Answers each item's prepare with the token scripted for its name and, when executed, sets its
// modification date or reports the scripted failure. Records what the loop handed it.
class ScriptedAction : public BaseAction {
public:
    QString actionName() const override { return QStringLiteral("scripted"); }
    // A name without a scripted token proceeds. This is called on the worker thread, so the tests
    // read the records after runLoop has joined it.
    QString prepareWithInputContext(const QVariantMap &input) override
    {
        const QString name = nameOf(input);
        counters << input.value(QStringLiteral("counter")).toLongLong();
        // Only the address is kept. A single entry at the end shows that the items of the run
        // shared one dictionary.
        sessions.insert(input.value(QStringLiteral("session")).value<ProcessingSession>().get());
        // Once set the flag stays set, so one item without a node is enough to fail the check.
        if (!input.value(QStringLiteral("node")).value<NodePtr>())
            missingNode = true;
        prepared << name;
        return tokens.value(name, proceed);
    }
    // Used when the action does not hand its work over. Success shows only in the file's date and
    // failure only in the entries of output, since nothing is returned.
    void executeWithInputContext(const QVariantMap &input, QVariantMap &output) override
    {
        const QString name = nameOf(input);
        const QString path = input.value(QStringLiteral("inputPath")).toString();
        executed << name;
        if (failures.value(name, Failure::none) == Failure::none)
            FileAttributes::setDates(path, std::nullopt, FileTime{touchedSeconds, 0});
        else
            fail(failures.value(name), path, output);
    }
    // Static, so that a job handed over can report its failure without touching the action object.
    static void fail(Failure failure, const QString &path, QVariantMap &output)
    {
        switch (failure) {
        case Failure::none:
            return;
        case Failure::generic:
            ErrorMessageHelper::shared().addGenericFileSystemDateError(path, output);
            return;
        case Failure::noMessage:
            output.insert(QStringLiteral("error title"), QStringLiteral("It went wrong"));
            return;
        case Failure::titleNotText:
            // A list and a number stand where texts are expected. The item must still count as
            // failed, and the dialog must find other words.
            output.insert(QStringLiteral("error title"), QVariantList{1, 2});
            output.insert(QStringLiteral("error message"), 42);
            return;
        }
    }
    // Returns the item's work as a function that carries all it needs by value, so it can run
    // after this call and on another thread. An empty function makes the loop call
    // executeWithInputContext instead.
    std::function<void(QVariantMap &)> detachedExecution(const QVariantMap &input) override
    {
        if (!detaches)
            return {};
        // Noted when the work is handed over, not when it runs, so an item listed here may still
        // be withdrawn before it writes.
        executed << nameOf(input);
        // What a writer does: the work, then the file is replaced only once the commit gate lets it.
        return [path = input.value(QStringLiteral("inputPath")).toString(),
                failure = failures.value(nameOf(input), Failure::none)](QVariantMap &output) {
            // A failure is reported without asking the gate, because there is nothing to commit.
            if (failure != Failure::none) {
                fail(failure, path, output);
                return;
            }
            // Without a gate the job writes at once. A gate that answers false withdraws the item,
            // which is how files after a stopping item keep their dates although their work had
            // begun.
            if (const std::function<bool()> *gate = CommitGate::current(); gate && !(*gate)()) {
                output.insert(QStringLiteral("error title"), QStringLiteral("withdrawn"));
                return;
            }
            FileAttributes::setDates(path, std::nullopt, FileTime{touchedSeconds, 0});
        };
    }
    // Counted to show that a run with a list, even an empty one, announces itself once and a run
    // without a list not at all.
    void batchWillStart() override { ++batches; }
    std::optional<QString> completionSummary() override { return summary; }

    // The part after the last slash. Scripts can then be keyed by "b.txt", whatever temporary
    // folder the file is in.
    static QString nameOf(const QVariantMap &input)
    {
        return input.value(QStringLiteral("inputPath")).toString().section(QLatin1Char('/'), -1);
    }

    QMap<QString, QString> tokens;
    QMap<QString, Failure> failures;
    std::optional<QString> summary;
    QStringList prepared, executed;
    QList<qint64> counters;
    // Addresses for comparison only; they are not dereferenced.
    std::set<const QVariantMap *> sessions;
    bool missingNode = false;
    int batches = 0;
    bool detaches = false; // hands each execution over, as the embedded-date actions do
};

// Turns each call into one line of text, so a test compares a whole run with a list of strings.
struct RecordedProgress : ProcessingProgress {
    void setCurrentlyProcessing(const QString &path, qint64 count) override
    {
        events << QStringLiteral("current %1 %2").arg(path.section(QLatin1Char('/'), -1)).arg(count);
    }
    void setFinishedState() override { events << QStringLiteral("finished"); }
    void setStoppedState() override { events << QStringLiteral("stopped"); }
    // "summary 1 0 0 0 of 3 cancelled -" reads: one succeeded, none ignored, skipped or failed,
    // three in total, stopped early, and no text from the action.
    void displaySummary(const ProcessingTotals &t, qint64 total, const std::optional<QString> &summary) override
    {
        events << QStringLiteral("summary %1 %2 %3 %4 of %5 %6 %7")
                      .arg(t.succeeded).arg(t.ignored).arg(t.skipped).arg(t.failed).arg(total)
                      .arg(t.stopped ? QStringLiteral("cancelled") : QStringLiteral("done"), summary.value_or(QStringLiteral("-")));
    }
    void processingBatchFinished(qint64 succeeded, qint64 failed, bool cancelled) override
    {
        // The flag is written as 0 or 1, so "batch 1 0 1" is one success, no failure, cancelled.
        events << QStringLiteral("batch %1 %2 %3").arg(succeeded).arg(failed).arg(cancelled);
    }
    QStringList events;
};

// A list of real files a.txt, b.txt, ... whose modification dates start in 2000.
struct Files {
    // Names are single letters counted up from a, so they stay letters only up to 26 files.
    explicit Files(int count)
    {
        for (int i = 0; i < count; ++i) {
            const QString name = QString(QChar(u'a' + i)) + QStringLiteral(".txt");
            const QString path = dir.filePath(name);
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.close();
            // A known date other than touchedSeconds, so that a file nobody wrote to cannot pass
            // for a touched one.
            FileAttributes::setDates(path, std::nullopt, FileTime{946684800, 0});
            nodes.push_back(std::make_shared<Node>(name, path, name, true));
        }
        list = std::make_shared<FileList>(nodes);
    }
    // Reads the dates back from disk instead of trusting the action's own record, and returns
    // names in list order. Each file must still be readable, as the result of read is dereferenced
    // directly.
    QStringList touched() const
    {
        QStringList names;
        for (const NodePtr &node : nodes)
            if (FileAttributes::read(node->absolutePath())->modificationDate.seconds == touchedSeconds)
                names << node->name();
        return names;
    }
    TempDir dir;
    std::vector<NodePtr> nodes;
    std::shared_ptr<const FileList> list;
};

// answer tells whether the loop accepted the list, not whether it got to the end: a stopped run
// answers true as well.
struct RunResult {
    bool answer = false;
    ProcessingTotals totals;
};

// Runs the loop on a worker thread, as Apply does, while this (the main) thread answers the questions.
RunResult runLoop(const std::shared_ptr<const FileList> &list, Action &action, ProcessingProgress &progress,
                  ProcessingRunSettings settings = {})
{
    // A count of zero is filled in from the list, so callers set only what they test. Without a
    // list it stays zero.
    if (settings.numberOfItemsToProcess == 0 && list)
        settings.numberOfItemsToProcess = qint64(list->files().size());
    RunResult result;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result.answer = ProcessingLoop::internalProcess(list, action, settings, progress, &result.totals);
        // Set last, after the answer and the totals are written, so whoever sees it true finds
        // both complete.
        done = true;
    });
    // Events must be handled here before the join. Joining at once would block the main thread,
    // and the worker would wait for ever at its first question.
    EXPECT_TRUE(varnelle::test::spinUntil([&] { return done.load(); }, 60000));
    worker.join();
    return result;
}

// Puts all totals into one string. " stopped" appears only for a stopped run, so a comparison
// checks that flag too.
QString totalsText(const ProcessingTotals &t)
{
    return QStringLiteral("ok %1 ignored %2 skipped %3 failed %4 handled %5%6")
        .arg(t.succeeded).arg(t.ignored).arg(t.skipped).arg(t.failed).arg(t.handled)
        .arg(t.stopped ? QStringLiteral(" stopped") : QString());
}

} // namespace

// Tokens, answers and failures over five files; what was executed (on disk), counted and asked.
TEST(ProcessingLoop, TokensAnswersAndFailures)
{
    // Button positions in a question. The error dialog has only Continue at 0 and Cancel at 1, so
    // its rows use plain numbers.
    enum Button { first = 0, skip = 1, stop = 2 };
    struct Row {
        const char *name;
        QStringList tokens;                  // per file a..e; "" = proceed
        QMap<QString, Failure> failures;
        // Used up in the order the dialogs appear; each is a button and whether the box was
        // ticked. -1 is a dialog closed without a button.
        std::vector<AlertPresenter::Answer> answers;
        QString touched;                     // files whose date changed
        QString totals;
        int alerts;
    };
    const QString q = inconsistent;
    // In the "proceed all" row one ticked answer also covers c and d, though c asks about another
    // problem, while b is ignored: ok 4, ignored 1, one alert. In "stop counts the stopped item
    // nowhere", a succeeds and b stops the run, so handled is 2 although the other counts add up
    // to 1.
    const std::vector<Row> rows = {
        {"everything proceeds", {"", "", "", "", ""}, {}, {}, "a,b,c,d,e", "ok 5 ignored 0 skipped 0 failed 0 handled 5", 0},
        {"proceed answers the one item", {q, q, "", "", ""}, {}, {{first, false}, {skip, false}}, "a,c,d,e",
         "ok 4 ignored 0 skipped 1 failed 0 handled 5", 2},
        {"proceed all covers later questions, never a does-not-apply item", {q, doesNotApply, futureCreation, q, ""}, {},
         {{first, true}}, "a,c,d,e", "ok 4 ignored 1 skipped 0 failed 0 handled 5", 1},
        {"skip all skips later questions, proceed items still run", {"", q, "", q, q}, {}, {{skip, true}}, "a,c",
         "ok 2 ignored 0 skipped 3 failed 0 handled 5", 1},
        {"stop counts the stopped item nowhere", {"", q, "", "", ""}, {}, {{stop, false}}, "a",
         "ok 1 ignored 0 skipped 0 failed 0 handled 2 stopped", 1},
        {"a question closed without a button stops", {q, "", "", "", ""}, {}, {{-1, false}}, "",
         "ok 0 ignored 0 skipped 0 failed 0 handled 1 stopped", 1},
        {"an unknown token fails the item and never executes it", {"", "procede", "", "", ""}, {}, {{0, false}},
         "a,c,d,e", "ok 4 ignored 0 skipped 0 failed 1 handled 5", 1},
        {"cancel in the error dialog after the third item", {"", "", "", "", ""}, {{"c.txt", Failure::generic}},
         {{1, false}}, "a,b", "ok 2 ignored 0 skipped 0 failed 1 handled 3 stopped", 1},
        {"continue goes on after a failure", {"", "", "", "", ""}, {{"b.txt", Failure::generic}}, {{0, false}},
         "a,c,d,e", "ok 4 ignored 0 skipped 0 failed 1 handled 5", 1},
        {"a failure without its message still asks", {"", "", "", "", ""}, {{"a.txt", Failure::noMessage}}, {{1, false}},
         "", "ok 0 ignored 0 skipped 0 failed 1 handled 1 stopped", 1},
        {"a title that is no text still asks", {"", "", "", "", ""}, {{"a.txt", Failure::titleNotText}}, {{0, false}},
         "b,c,d,e", "ok 4 ignored 0 skipped 0 failed 1 handled 5", 1},
    };
    // Handed over to four writers, every row ends exactly as when each item is executed in turn.
    ExifToolManager::writer().setWriterCount(4);
    // Each row runs in turn first, because the handed-over run is compared with what that one left
    // behind.
    for (const Row &row : rows) for (const bool detached : {false, true}) {
        SCOPED_TRACE(row.name);
        SCOPED_TRACE(detached ? "handed over" : "in turn");
        // New files for each pass, so no date written by the pass before can count as a success.
        Files files(5);
        ScriptedAction action;
        action.detaches = detached;
        // An empty token is not scripted at all; prepare then falls back to proceed.
        for (int i = 0; i < row.tokens.size(); ++i)
            if (!row.tokens[i].isEmpty())
                action.tokens.insert(files.nodes[size_t(i)]->name(), row.tokens[i]);
        action.failures = row.failures;
        ScriptedAlerts alerts;
        for (const AlertPresenter::Answer &answer : row.answers)
            alerts.script.push_back(answer);
        alerts.fallback = {2, false}; // an unexpected question stops the run
        RecordedProgress progress;
        const RunResult result = runLoop(files.list, action, progress);
        EXPECT_TRUE(result.answer);
        EXPECT_EQ(totalsText(result.totals), row.totals);
        EXPECT_EQ(files.touched().join(QLatin1Char(',')).remove(QStringLiteral(".txt")), row.touched);
        EXPECT_EQ(alerts.count(), row.alerts) << alerts.titles().join(QLatin1String(" | ")).toStdString();
        // The same questions and errors in the same order, the same progress and summary.
        static QStringList shownInTurn, progressInTurn;
        // Each pass has its own folder, and titles may name it. With the folder replaced by DIR
        // the two passes can be compared.
        const QStringList shown = alerts.titles().replaceInStrings(files.dir.path(), QStringLiteral("DIR"));
        if (!detached) {
            // Kept in static lists so that the next pass of the loop, which is the same row handed
            // over, can read them.
            shownInTurn = shown;
            progressInTurn = progress.events;
        } else {
            EXPECT_EQ(shown, shownInTurn);
            EXPECT_EQ(progress.events, progressInTurn);
        }
        EXPECT_FALSE(alerts.offMainThread);
        EXPECT_EQ(action.batches, 1);
        // Every item handed to prepare got the count of the items before it, one run dictionary and its node.
        // (Handed over, the items after one that stops the run may have been prepared already.)
        QList<qint64> expectedCounters;
        // If b stops the run, handled is 2. In turn the counters must be exactly 0 and 1; handed
        // over they may run on as far as 4, but still without gaps and never fewer than the two
        // handled.
        for (qint64 i = 0; i < (detached ? std::max<qint64>(action.counters.size(), result.totals.handled)
                                         : result.totals.handled); ++i)
            expectedCounters << i;
        EXPECT_EQ(action.counters, expectedCounters);
        EXPECT_EQ(action.sessions.size(), 1u);
        EXPECT_FALSE(action.missingNode);
    }
    // The writer is shared by the whole process, so later tests would otherwise run with four. The
    // checks above are EXPECTs, which do not leave the test, so a failed one cannot skip this
    // line.
    ExifToolManager::writer().setWriterCount(ExifToolManager::defaultWriterCount());
}

// The dialogs' words: the question for each token, the error dialog with its own and with default texts.
TEST(ProcessingLoop, QuestionAndErrorTexts)
{
    // The percent sign, the @ and the space would show if the path were treated as part of a
    // format.
    const QString path = QStringLiteral("/photos/100%@ day/a.jpg");
    struct Row {
        QString token;
        QString title;
        QString firstButton;
    };
    const std::vector<Row> rows = {
        {inconsistent, QStringLiteral("A file cannot be modified before it is created."), QStringLiteral("Change Both Dates")},
        {futureCreation,
         QStringLiteral("You are attempting to set the creation date of the file '%1' to a date in the future.").arg(path),
         QStringLiteral("Change Both Dates to Now")},
        {QString::fromLatin1(ErrorMessageHelper::ASK_ABOUT_MOD_DATE_IN_THE_FUTURE),
         QStringLiteral("You are attempting to set the modification date of the file '%1' to a date in the future.").arg(path),
         QStringLiteral("Change Both Dates to Now")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.token.toStdString());
        const std::optional<AlertPresenter::Alert> alert = ProcessingLoop::questionAlert(row.token, path);
        // The lines below dereference the alert, so the test ends here when the token gives none.
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title, row.title);
        EXPECT_EQ(alert->buttons, (QStringList{row.firstButton, QStringLiteral("Skip"), QStringLiteral("Stop Processing")}));
        // Escape chooses Skip, which passes over one file, and not Stop Processing.
        EXPECT_EQ(alert->escapeButton, 1);
        EXPECT_EQ(alert->suppressionText, QStringLiteral("Apply this choice to all remaining files"));
        EXPECT_TRUE(alert->helpUrl.isValid());
    }
    // The title of this question does not name the file, so the text has to.
    EXPECT_TRUE(ProcessingLoop::questionAlert(inconsistent, path)->text.contains(QStringLiteral("for file '") + path + "'."));
    // No alert is made for a token that needs no question, nor for a text that is not a token.
    EXPECT_FALSE(ProcessingLoop::questionAlert(proceed, path));
    EXPECT_FALSE(ProcessingLoop::questionAlert(QStringLiteral("stop"), path));

    // The answers: the box turns an answer into its "all" form; Stop ignores it.
    using R = UserResponseCode;
    EXPECT_EQ(ProcessingLoop::userResponse({0, false}), R::proceed);
    EXPECT_EQ(ProcessingLoop::userResponse({0, true}), R::proceedAll);
    EXPECT_EQ(ProcessingLoop::userResponse({1, false}), R::skip);
    EXPECT_EQ(ProcessingLoop::userResponse({1, true}), R::skipAll);
    // There is no "all" form of Stop, so the ticked box changes nothing.
    EXPECT_EQ(ProcessingLoop::userResponse({2, true}), R::stop);
    for (R code : {R::proceed, R::proceedAll, R::skipAll, R::stop, R::skip})
        EXPECT_EQ(userResponseCodeFromRaw(rawValue(code)), code);
    // The raw text has to match exactly; this spelling belongs to no code.
    EXPECT_FALSE(userResponseCodeFromRaw(QStringLiteral("Proceed")));

    const QString continueText =
        QStringLiteral("\n\nPress the Continue button to process the remaining files or the Cancel button to stop processing.");
    QVariantMap output;
    ErrorMessageHelper::shared().addGenericFileSystemDateError(path, output);
    AlertPresenter::Alert error = ProcessingLoop::errorAlert(output, path);
    EXPECT_EQ(error.title, output.value(QStringLiteral("error title")).toString());
    EXPECT_EQ(error.text, output.value(QStringLiteral("error message")).toString() + continueText);
    EXPECT_EQ(error.buttons, (QStringList{QStringLiteral("Continue"), QStringLiteral("Cancel")}));
    EXPECT_EQ(error.style, AlertPresenter::Style::critical);

    // The title is a number and the message is missing, so both fall back to default words. The 7
    // is not turned into text.
    error = ProcessingLoop::errorAlert({{QStringLiteral("error title"), 7}}, path);
    EXPECT_EQ(error.title, QStringLiteral("An error occurred while processing '%1'.").arg(path));
    EXPECT_EQ(error.text, QStringLiteral("No further information about this error is available.") + continueText);

    // Empties the map, so entries of the earlier error cannot satisfy the checks below.
    output.clear();
    // The title splits the path into name and folder, the message quotes the unknown token, and
    // the full path is kept in an entry of its own.
    ErrorMessageHelper::shared().addUnknownPrepareAnswerError(path, QStringLiteral("procede"), output);
    EXPECT_EQ(output.value(QStringLiteral("error title")).toString(), QStringLiteral("Could not process 'a.jpg' at '/photos/100%@ day'."));
    EXPECT_TRUE(output.value(QStringLiteral("error message")).toString().contains(QStringLiteral("\"procede\"")));
    EXPECT_EQ(output.value(QStringLiteral("error path")).toString(), path);
}

// What the sheet is told, in order, for a finished, an empty, a stopped run and a run without a list.
TEST(ProcessingLoop, ProgressAndSummaryCalls)
{
    {
        SCOPED_TRACE("finished, with the action's summary");
        Files files(2);
        ScriptedAction action;
        action.summary = QStringLiteral("2 dates written");
        RecordedProgress progress;
        runLoop(files.list, action, progress);
        // The count shown to the user starts at 1, while the counter handed to prepare starts at
        // 0.
        EXPECT_EQ(progress.events, (QStringList{"current a.txt 1", "current b.txt 2", "finished", "batch 2 0 0",
                                                "summary 2 0 0 0 of 2 done 2 dates written"}));
    }
    {
        SCOPED_TRACE("summaries switched off");
        Files files(1);
        ScriptedAction action;
        RecordedProgress progress;
        ProcessingRunSettings settings;
        // Only the summary is held back; the finished state and the batch report still come.
        settings.showSummary = false;
        runLoop(files.list, action, progress, settings);
        EXPECT_EQ(progress.events, (QStringList{"current a.txt 1", "finished", "batch 1 0 0"}));
    }
    {
        SCOPED_TRACE("stopped with summaries off still says how far it got");
        Files files(3);
        ScriptedAction action;
        action.tokens.insert(QStringLiteral("b.txt"), inconsistent);
        ScriptedAlerts alerts;
        // Button 2 is Stop Processing, so the run ends at b, before c is announced.
        alerts.answer(2);
        RecordedProgress progress;
        ProcessingRunSettings settings;
        settings.showSummary = false;
        runLoop(files.list, action, progress, settings);
        // b was announced but is in none of the counts, which leaves one success out of three.
        EXPECT_EQ(progress.events, (QStringList{"current a.txt 1", "current b.txt 2", "stopped", "batch 1 0 1",
                                                "summary 1 0 0 0 of 3 cancelled -"}));
    }
    {
        SCOPED_TRACE("an empty list");
        ScriptedAction action;
        RecordedProgress progress;
        // An empty list is a normal run of no items: the action is told that it starts, and the
        // progress gets the usual three reports.
        const RunResult result = runLoop(std::make_shared<FileList>(), action, progress);
        EXPECT_TRUE(result.answer);
        EXPECT_EQ(action.batches, 1);
        EXPECT_EQ(progress.events, (QStringList{"finished", "batch 0 0 0", "summary 0 0 0 0 of 0 done -"}));
    }
    {
        SCOPED_TRACE("no list");
        ScriptedAction action;
        RecordedProgress progress;
        // Without a list the loop answers false before it calls the action or the progress, so
        // neither a finished nor a stopped state is reported.
        const RunResult result = runLoop(nullptr, action, progress);
        EXPECT_FALSE(result.answer);
        EXPECT_EQ(action.batches, 0);
        EXPECT_TRUE(progress.events.isEmpty());
    }
}

// The run reads the parameters as they were when it started, whatever the main thread writes meanwhile.
TEST(ProcessingLoop, ReadsTheParametersOfItsStart)
{
    // Changes its own parameter in the middle of the run, as a user could in the window.
    struct ReadingAction : ScriptedAction {
        // The possible values all differ, so a wrong read shows its source: 1 is the default, 4
        // the snapshot, 9 the live value and -1 the fallback for a missing parameter.
        QVariantMap defaultParameters() const override { return {{QStringLiteral("day"), qint64(1)}}; }
        QString prepareWithInputContext(const QVariantMap &input) override
        {
            days << getParamInt(QStringLiteral("day"), -1);
            // The call waits until the main thread has written 9, so the second and third items
            // surely come after the change. It can return because runLoop keeps the main thread
            // handling events.
            if (days.size() == 1)
                runOnMainThreadSync([this] { setParameterValue(qint64(9), QStringLiteral("day")); });
            return ScriptedAction::prepareWithInputContext(input);
        }
        QList<qint64> days;
    };
    Files files(3);
    ReadingAction action;
    action.setParameterValue(qint64(4), QStringLiteral("day"));
    ProcessingRunSettings settings;
    // Taken after the 4 is set and before the run starts; whatever is written later stays out of
    // it.
    settings.parameters = action.takeParameterSnapshot();
    RecordedProgress progress;
    runLoop(files.list, action, progress, settings);
    EXPECT_EQ(action.days, (QList<qint64>{4, 4, 4}));
    // With the run over, the action reads the live value again, so the write was not lost.
    EXPECT_EQ(action.getParamInt(QStringLiteral("day"), -1), 9);
}

// An item deleted or moved after it was listed fails as gone, never as done nor with the action's own
// reasons, and the action is not asked about it; a dangling symbolic link is still there, as itself.
TEST(ProcessingLoop, AnItemGoneSinceItWasListedFailsAsGone)
{
    // a.txt stays as it is, b.txt is deleted, and c.txt becomes a link to a target that is never
    // created.
    Files files(3);
    ASSERT_TRUE(QFile::remove(files.nodes[1]->absolutePath()));
    // Made under a temporary name and then moved to the path that the list already holds. These
    // steps are ASSERTs because the run would test something else if one failed.
    ASSERT_TRUE(QFile::link(files.dir.filePath(QStringLiteral("nowhere")), files.nodes[2]->absolutePath() + QStringLiteral(".tmp")));
    ASSERT_TRUE(QFile::remove(files.nodes[2]->absolutePath()));
    ASSERT_TRUE(QFile::rename(files.nodes[2]->absolutePath() + QStringLiteral(".tmp"), files.nodes[2]->absolutePath()));
    ScriptedAction action;
    action.failures.insert(QStringLiteral("c.txt"), Failure::noMessage); // the link: the action's own failure
    ScriptedAlerts alerts;
    // Continue for both error dialogs, so the run reaches the last item.
    alerts.fallback = {0, false};
    RecordedProgress progress;
    const RunResult result = runLoop(files.list, action, progress);
    EXPECT_EQ(totalsText(result.totals), QStringLiteral("ok 1 ignored 0 skipped 0 failed 2 handled 3"));
    // b.txt never reached prepare, yet it is counted above as failed and handled.
    EXPECT_EQ(action.prepared, (QStringList{QStringLiteral("a.txt"), QStringLiteral("c.txt")}));
    // front and back need an alert to refer to, so a wrong count ends the test here.
    ASSERT_EQ(alerts.count(), 2);
    EXPECT_EQ(alerts.alerts.front().title,
              QStringLiteral("The file 'b.txt' at '%1' no longer exists.").arg(files.dir.path()));
    EXPECT_TRUE(alerts.alerts.front().text.startsWith(QStringLiteral("It was moved, renamed or deleted")));
    // The link got as far as the action and failed with the action's own title. A check that
    // followed the link would have reported it as gone.
    EXPECT_EQ(alerts.alerts.back().title, QStringLiteral("It went wrong"));
}
