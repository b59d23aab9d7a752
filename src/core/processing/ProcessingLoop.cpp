#include "core/processing/ProcessingLoop.h"

#include "core/actions/ErrorMessageHelper.h"
#include "core/model/FileList.h"
#include "metadata/attributes/CustomFileManager.h"
#include "core/processing/HandedOverItems.h"
#include "metadata/store/MetadataStorage.h"
#include "metadata/writers/ExifToolManager.h"
#include "platform/process/ScriptServer.h"
#include "platform/AppText.h"
#include "platform/files/ItemPlace.h"
#include "shell/help/HelpActions.h"
#include "shell/text/StringUtilities.h"
#include "shell/time/DateOperations.h"

#include <QCoreApplication>
#include <QUrl>
#include <QWidget>

#include <deque>

namespace varnelle {

namespace {

// "%@" filled once, so that a "%@" inside the path is never taken for a placeholder.
QString withPath(QString format, const QString &path)
{
    const int at = format.indexOf(QLatin1String("%@"));
    if (at >= 0)
        format.replace(at, 2, path);
    return format;
}

struct Question {
    const char *token;
    const char *message;
    const char *informative;
    const char *firstButton;
};

const Question questions[] = {
    {ErrorMessageHelper::ASK_ABOUT_INCONSISTENT_DATE, QT_TRANSLATE_NOOP("App", "A file cannot be modified before it is created."),
     QT_TRANSLATE_NOOP("App", "Your current settings violate this rule for file '%@'. You can resolve this problem by "
                              "setting the creation date to the new modification date."),
     QT_TRANSLATE_NOOP("App", "Change Both Dates")},
    {ErrorMessageHelper::ASK_ABOUT_CR_DATE_IN_THE_FUTURE,
     QT_TRANSLATE_NOOP("App", "You are attempting to set the creation date of the file '%@' to a date in the future."),
     QT_TRANSLATE_NOOP("App", "A file can neither be created in the future, nor can it be modified before it is created. "
                              "macOS enforces both these rules.\n\nYou can resolve this problem by setting both the "
                              "creation and modificaton dates to 'now'."),
     QT_TRANSLATE_NOOP("App", "Change Both Dates to Now")},
    {ErrorMessageHelper::ASK_ABOUT_MOD_DATE_IN_THE_FUTURE,
     QT_TRANSLATE_NOOP("App", "You are attempting to set the modification date of the file '%@' to a date in the future."),
     QT_TRANSLATE_NOOP("App", "A file can neither be created nor modified in the future. macOS enforces these rules for "
                              "consistency.\n\nYou can resolve this problem by setting both the creation and modificaton "
                              "dates to 'now'."),
     QT_TRANSLATE_NOOP("App", "Change Both Dates to Now")},
};

// The question's buttons, in order.
enum QuestionButton { firstButton = 0, skipButton = 1, stopButton = 2 };

// What the user decided for questioned items of this run.
struct RunFlags {
    bool proceedAll = false;
    bool skipAll = false;
    bool stop = false;
};

// Whether a questioned item is executed, asking the user unless an earlier answer covers it.
ProcessingState decideQuestion(const QString &token, const QString &path, RunFlags &flags, QWidget *parent, bool &execute)
{
    execute = false;
    if (flags.proceedAll) {
        execute = true;
        return ProcessingState::initial;
    }
    if (flags.skipAll)
        return ProcessingState::skipped;
    switch (ProcessingLoop::askUserAbout(token, path, parent)) {
    case UserResponseCode::proceedAll:
        flags.proceedAll = true;
        [[fallthrough]];
    case UserResponseCode::proceed:
        execute = true;
        return ProcessingState::initial;
    case UserResponseCode::skipAll:
        flags.skipAll = true;
        [[fallthrough]];
    case UserResponseCode::skip:
        return ProcessingState::skipped;
    case UserResponseCode::stop:
        flags.stop = true;
        return ProcessingState::initial;
    }
    return ProcessingState::initial;
}

void tally(ProcessingState state, ProcessingTotals &totals)
{
    switch (state) {
    case ProcessingState::successfullyTerminated:
        ++totals.succeeded;
        break;
    case ProcessingState::terminatedWithError:
        ++totals.failed;
        break;
    case ProcessingState::skipped:
        ++totals.skipped;
        break;
    case ProcessingState::ignored:
        ++totals.ignored;
        break;
    case ProcessingState::initial:
        break;
    }
}

} // namespace

std::optional<UserResponseCode> userResponseCodeFromRaw(const QString &raw)
{
    for (UserResponseCode code : {UserResponseCode::proceed, UserResponseCode::proceedAll, UserResponseCode::skipAll,
                                  UserResponseCode::stop, UserResponseCode::skip})
        if (rawValue(code) == raw)
            return code;
    return std::nullopt;
}

QString rawValue(UserResponseCode code)
{
    switch (code) {
    case UserResponseCode::proceed:
        return QStringLiteral("proceed");
    case UserResponseCode::proceedAll:
        return QStringLiteral("proceedAll");
    case UserResponseCode::skipAll:
        return QStringLiteral("skipAll");
    case UserResponseCode::stop:
        return QStringLiteral("stop");
    case UserResponseCode::skip:
        return QStringLiteral("skip");
    }
    return {};
}

std::optional<AlertPresenter::Alert> ProcessingLoop::questionAlert(const QString &token, const QString &path)
{
    for (const Question &question : questions) {
        if (token != QLatin1String(question.token))
            continue;
        AlertPresenter::Alert alert;
        alert.style = AlertPresenter::Style::warning;
        alert.title = withVisibleLineBreaks(withPath(tr(question.message), path));
        alert.text = withPath(tr(question.informative), path);
        alert.buttons = {tr(question.firstButton), tr("Skip"), tr("Stop Processing")};
        alert.escapeButton = skipButton;
        alert.suppressionText = tr("Apply this choice to all remaining files");
        alert.helpUrl = QUrl(helpActions::helpAnchorForInconsistentFileDates());
        return alert;
    }
    return std::nullopt;
}

UserResponseCode ProcessingLoop::userResponse(const AlertPresenter::Answer &answer)
{
    switch (answer.button) {
    case firstButton:
        return answer.suppressed ? UserResponseCode::proceedAll : UserResponseCode::proceed;
    case skipButton:
        return answer.suppressed ? UserResponseCode::skipAll : UserResponseCode::skip;
    default:
        // "Stop Processing", or the question closed some other way: nothing is done to the item unasked.
        return UserResponseCode::stop;
    }
}

UserResponseCode ProcessingLoop::askUserAbout(const QString &token, const QString &path, QWidget *parent)
{
    const std::optional<AlertPresenter::Alert> alert = questionAlert(token, path);
    if (!alert)
        return UserResponseCode::stop;
    return userResponse(AlertPresenter::present(*alert, parent));
}

AlertPresenter::Alert ProcessingLoop::errorAlert(const QVariantMap &output, const QString &path)
{
    const QVariant title = output.value(QString::fromLatin1(outputkeys::errorTitle));
    const QVariant message = output.value(QString::fromLatin1(outputkeys::errorMessage));
    const QVariant errorPath = output.value(QString::fromLatin1(outputkeys::errorPath));
    const QString item = errorPath.typeId() == QMetaType::QString ? errorPath.toString() : path;
    AlertPresenter::Alert alert;
    alert.style = AlertPresenter::Style::critical;
    // A failure without its words is still a failure the user must hear of: default texts stand in.
    alert.title = title.typeId() == QMetaType::QString && !title.toString().isEmpty()
                      ? title.toString()
                      : withVisibleLineBreaks(withPath(tr("An error occurred while processing '%@'."), item));
    const QString body = message.typeId() == QMetaType::QString && !message.toString().isEmpty()
                             ? message.toString()
                             : tr("No further information about this error is available.");
    alert.text = body + tr("\n\nPress the Continue button to process the remaining files or the Cancel button to stop "
                           "processing.");
    alert.buttons = {tr("Continue"), tr("Cancel")};
    alert.escapeButton = 1;
    return alert;
}

bool ProcessingLoop::displayErrorMessage(const QVariantMap &output, const QString &path, QWidget *parent)
{
    return AlertPresenter::present(errorAlert(output, path), parent).button == 0;
}

bool ProcessingLoop::internalProcess(const std::shared_ptr<const FileList> &fileList, Action &action,
                                     const ProcessingRunSettings &settings, ProcessingProgress &progress,
                                     ProcessingTotals *totalsOut)
{
    if (!fileList)
        return false;
    ParameterSnapshotScope parameters(settings.parameters);
    // The run's dates are read in the time zone in force when it began.
    FixedTimeZoneScope timeZone;
    QWidget *parent = settings.alertParent.data();
    const QString inputPathKey = QString::fromLatin1(contextkeys::inputPath);
    const QString errorTitleKey = QString::fromLatin1(outputkeys::errorTitle);
    const QString proceedToken = QString::fromLatin1(ErrorMessageHelper::DO_NOT_ASK_AND_PROCEED);
    const QString doesNotApplyToken = QString::fromLatin1(ErrorMessageHelper::DO_NOT_ASK_BECAUSE_IT_DOES_NOT_APPLY);

    // Every item is reached through the folders its scan found, opened from the item the user chose
    // without following links: a folder swapped for a link meanwhile sends no write elsewhere.
    std::vector<QString> droppedItems;
    for (const NodePtr &node : fileList->files())
        droppedItems.push_back(droppedItemOf(node->absolutePathRef(), node->name(), node->relativePath(), node->isRoot()));
    RunPlacesScope places(std::make_shared<const RunPlaces>(std::move(droppedItems)));
    action.batchWillStart();
    ProcessingTotals totals;
    RunFlags flags;
    const ProcessingSession session = std::make_shared<QVariantMap>();
    // Items whose rewrite went to the writers; each is settled (its error shown, counted) in list order,
    // before anything the user sees of the items after it.
    HandedOverItems handedOver(ExifToolManager::writer().writerCount(), settings.parameters);
    // Whether the run ends here: the user stopped it, or the program is quitting, which ends the run as a
    // stop would, without asking about anything on the way.
    const auto runStops = [&] {
        if (settings.quitRequested && settings.quitRequested->load())
            flags.stop = true;
        return flags.stop;
    };
    const auto finishItem = [&](const QString &path, ProcessingState state, QVariantMap &output, bool executed) {
        if (executed && settings.forceFinderUpdate)
            CustomFileManager::instance().forceFinderUpdateFor(path);
        if (output.contains(errorTitleKey)) {
            state = ProcessingState::terminatedWithError;
            if (!runStops()) {
                progress.willAskUser();
                if (!displayErrorMessage(output, path, parent))
                    flags.stop = true;
            }
        } else if (executed) {
            state = ProcessingState::successfullyTerminated;
        }
        tally(state, totals);
        ++totals.handled;
    };
    // Progress names an item once every item before it that is at work has been settled, so that the
    // display goes through the same steps as one item at a time, and stops where that would.
    std::deque<std::pair<QString, qint64>> pendingProgress;
    const auto showProgress = [&] {
        const std::optional<qint64> oldest = handedOver.oldestPosition();
        while (!pendingProgress.empty() && (!oldest || pendingProgress.front().second <= *oldest + 1)) {
            progress.setCurrentlyProcessing(pendingProgress.front().first, pendingProgress.front().second);
            pendingProgress.pop_front();
        }
    };
    const auto settleOldest = [&] {
        HandedOverItems::Outcome outcome = handedOver.takeOldest();
        if (!runStops())
            finishItem(outcome.path, ProcessingState::initial, outcome.output, true);
        // After a stop the items behind it were withdrawn before they could change anything: the run
        // never got to them.
        handedOver.finishSettling(!flags.stop);
        if (flags.stop)
            pendingProgress.clear();
        showProgress();
    };
    const auto settleAll = [&] {
        while (!handedOver.empty())
            settleOldest();
    };

    qint64 position = 0;
    for (const NodePtr &node : fileList->files()) {
        const QString path = node->absolutePath();
        // An item's file is read by prepare: a rewrite of the same file still at work finishes first.
        while (handedOver.holds(path))
            settleOldest();
        if (runStops())
            break;
        ProcessingState state = ProcessingState::initial;
        const QVariantMap input{{inputPathKey, path},
                                {QString::fromLatin1(contextkeys::session), QVariant::fromValue(session)},
                                {QString::fromLatin1(contextkeys::counter), position},
                                {QString::fromLatin1(contextkeys::node), QVariant::fromValue(node)}};
        ++position;
        pendingProgress.emplace_back(path, position);
        showProgress();
        QVariantMap output;

        // An item gone since it was listed fails as such, whatever the action: nothing is asked about
        // it, and no action counts it as done or blames access rights for it. The item is opened once
        // here for its prepare, its write and the read-back after it.
        const HeldItem held(path);
        const ItemPlace &place = held.item().place;
        const bool gone = held.gone();
        const QString token = gone || place.folderReplaced ? QString() : action.prepareWithInputContext(input);
        bool execute = false;
        if (place.folderReplaced) {
            ErrorMessageHelper::shared().addFolderReplacedError(path, output);
        } else if (gone && removedByThisRun(*session, path)) {
            // Moved away by this very run (or inside a folder that was): gone as the run meant.
            state = ProcessingState::ignored;
        } else if (gone) {
            ErrorMessageHelper::shared().addItemNoLongerExistsError(path, output);
        } else if (token == doesNotApplyToken) {
            state = ProcessingState::ignored;
        } else if (token == proceedToken) {
            execute = true;
        } else if (questionAlert(token, path)) {
            // Questions come after every earlier item's outcome, as they would one item at a time.
            if (!flags.proceedAll && !flags.skipAll)
                settleAll();
            if (runStops())
                break;
            if (!flags.proceedAll && !flags.skipAll)
                progress.willAskUser();
            state = decideQuestion(token, path, flags, parent, execute);
        } else {
            // An answer the loop does not know must never be taken for "go ahead".
            ErrorMessageHelper::shared().addUnknownPrepareAnswerError(path, token, output);
        }

        if (execute) {
            if (std::function<void(QVariantMap &)> task = action.detachedExecution(input)) {
                while (handedOver.full())
                    settleOldest();
                if (flags.stop)
                    break;
                handedOver.handOver(position - 1, path, std::move(task));
                // Finished items are settled at once: the ones behind them wait for that to commit.
                while (handedOver.oldestDone() && !flags.stop)
                    settleOldest();
                continue;
            }
            settleAll();
            if (flags.stop)
                break;
            action.executeWithInputContext(input, output);
        } else if (output.contains(errorTitleKey) || flags.stop) {
            settleAll();
            if (flags.stop && !output.contains(errorTitleKey)) {
                // The user stopped the run at this item's question.
                tally(state, totals);
                ++totals.handled;
                break;
            }
        }
        if (flags.stop)
            break;
        finishItem(path, state, output, execute);
        if (flags.stop)
            break;
    }
    settleAll();
    totals.stopped = flags.stop;

    if (totals.stopped)
        progress.setStoppedState();
    else
        progress.setFinishedState();
    progress.processingBatchFinished(totals.succeeded, totals.failed, totals.stopped);
    // A stopped run always says how far it got, even where summaries are switched off; a quitting program
    // shows nothing more.
    const bool quit = settings.quitRequested && settings.quitRequested->load();
    if ((settings.showSummary || totals.stopped) && !quit)
        progress.displaySummary(totals, settings.numberOfItemsToProcess, action.completionSummary());
    MetadataStorage::shared().clear();
    if (totalsOut)
        *totalsOut = totals;
    return true;
}

} // namespace varnelle
