#pragma once

#include "core/actions/ActionContract.h"
#include "shell/controls/AlertPresenter.h"

#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <optional>

class QWidget;

namespace varnelle {

class FileList;

// The outcome of one item of a run.
enum class ProcessingState { initial, successfullyTerminated, terminatedWithError, skipped, ignored };

// The answers to a per-item question; the raw values are the tokens.
enum class UserResponseCode { proceed, proceedAll, skipAll, stop, skip };
std::optional<UserResponseCode> userResponseCodeFromRaw(const QString &raw);
QString rawValue(UserResponseCode code);

// The counts of one run. `handled` counts every item finished, whatever its outcome (a stopped item too).
struct ProcessingTotals {
    qint64 succeeded = 0;
    qint64 ignored = 0;
    qint64 skipped = 0;
    qint64 failed = 0;
    qint64 handled = 0;
    bool stopped = false;
};

// What a run shows while it goes and when it ends. Called on the worker thread; an implementation moves
// its display to the main thread without waiting for it, in the order of the calls.
class ProcessingProgress {
public:
    virtual ~ProcessingProgress() = default;
    // count: the item's 1-based position.
    virtual void setCurrentlyProcessing(const QString &path, qint64 count) = 0;
    // A question or an error is about to be put to the user about the item named last.
    virtual void willAskUser() {}
    virtual void setFinishedState() = 0;
    virtual void setStoppedState() = 0;
    virtual void displaySummary(const ProcessingTotals &totals, qint64 totalItems,
                                const std::optional<QString> &actionSummary) = 0;
    // The run's totals for the review prompter; before the summary.
    virtual void processingBatchFinished(qint64 succeeded, qint64 failed, bool userCancelled) = 0;
};

// One Apply run's inputs, gathered on the main thread before the worker starts.
struct ProcessingRunSettings {
    qint64 numberOfItemsToProcess = 0;
    bool showSummary = true;
    bool forceFinderUpdate = false;
    // The window the questions and error dialogs belong to.
    QPointer<QWidget> alertParent;
    // The action's parameters as they were when Apply was pressed; the run reads only these.
    ParameterSnapshot parameters;
    // Set (any thread) when the program is quitting: the run ends after the item at work, touches nothing
    // after it and shows nothing more.
    std::shared_ptr<std::atomic<bool>> quitRequested = std::make_shared<std::atomic<bool>>(false);
};

// The per-file loop of Apply. It runs on a worker thread: it asks the action about each item, puts the
// action's questions to the user on the main thread (the worker waits for the answer), executes, shows a
// failed item's error and stops the run when the user says so.
class ProcessingLoop {
public:
    // Runs the action over the list's files. False only when there is no list (nothing is called then).
    static bool internalProcess(const std::shared_ptr<const FileList> &fileList, Action &action,
                                const ProcessingRunSettings &settings, ProcessingProgress &progress,
                                ProcessingTotals *totals = nullptr);

    // The question for a question token; none for any other token.
    static std::optional<AlertPresenter::Alert> questionAlert(const QString &token, const QString &path);
    static UserResponseCode userResponse(const AlertPresenter::Answer &answer);
    // Asks on the main thread and waits.
    static UserResponseCode askUserAbout(const QString &token, const QString &path, QWidget *parent);

    // The error dialog of a failed item: its title and message from the output context, with default
    // texts where they are missing or not texts. `path` names the item when the context does not.
    static AlertPresenter::Alert errorAlert(const QVariantMap &output, const QString &path);
    // Shows it on the main thread and waits; true for Continue.
    static bool displayErrorMessage(const QVariantMap &output, const QString &path, QWidget *parent);
};

} // namespace varnelle
