#pragma once

// Shared by the test programs of the processing core: a main-thread wait, a small action that
// writes known preview values, and a main controller that records what the core asks of it.

#include "core/MainControllerInterface.h"
#include "core/actions/ActionList.h"
#include "core/actions/BaseAction.h"
#include "core/actions/CompositeAction.h"
#include "core/actions/VRNAGlobalPreferencesPseudoAction.h"
#include "core/model/FileList.h"
#include "core/model/Node.h"
#include "core/processing/ProcessingLoop.h"
#include "platform/files/FileAttributes.h"
#include "support/QtTestHelpers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace varnelle::test {

// The model's node for a file or folder on disk, as a user's drop lists it.
inline NodePtr nodeFor(const QString &path)
{
    const QString name = path.section(QLatin1Char('/'), -1);
    if (FileAttributes::isDirectory(path))
        return std::make_shared<FolderNode>(name, path, name, true);
    return std::make_shared<FileNode>(name, path, name, true);
}

// The list of the items at these paths, in this order.
inline std::shared_ptr<const FileList> listOf(const QStringList &paths)
{
    std::vector<NodePtr> nodes;
    for (const QString &path : paths)
        nodes.push_back(nodeFor(path));
    return std::make_shared<FileList>(std::move(nodes));
}

// One Apply run of the action over the list, with its parameters as they are now and no summary, on a
// worker thread as Apply runs it, while this (the main) thread shows its alerts: a test answers them
// with the alert presenter it installed.
inline ProcessingTotals applyThroughLoop(Action &action, const std::shared_ptr<const FileList> &list)
{
    struct QuietProgress : ProcessingProgress {
        void setCurrentlyProcessing(const QString &, qint64) override {}
        void setFinishedState() override {}
        void setStoppedState() override {}
        void displaySummary(const ProcessingTotals &, qint64, const std::optional<QString> &) override {}
        void processingBatchFinished(qint64, qint64, bool) override {}
    } progress;
    ProcessingRunSettings settings;
    settings.numberOfItemsToProcess = qint64(list->files().size());
    settings.showSummary = false;
    settings.parameters = action.takeParameterSnapshot();
    ProcessingTotals totals;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        ProcessingLoop::internalProcess(list, action, settings, progress, &totals);
        done = true;
    });
    EXPECT_TRUE(spinUntil([&] { return done.load(); }, 240000));
    worker.join();
    return totals;
}

// An action that stands for any real one: it answers the name it is given and writes one value of
// each kind into every preview row. While rows are held, a row waits after it is made, keeping its pass
// in flight until the test lets go.
class TestAction : public BaseAction {
public:
    explicit TestAction(QString name = QStringLiteral("file lock")) : m_name(std::move(name)) {}
    QString actionName() const override { return m_name; }
    QVariantMap defaultParameters() const override
    {
        QVariantMap parameters = BaseAction::defaultParameters();
        parameters.insert(QStringLiteral("label"), QStringLiteral("red"));
        parameters.insert(QStringLiteral("count"), qint64(3));
        return parameters;
    }
    void addPreviewDataFor(const QString &path, QVariantMap &row, QVariantMap &context) override
    {
        BaseAction::addPreviewDataFor(path, row);
        row.insert(QStringLiteral("label"), getParamString(QStringLiteral("label")));
        row.insert(QStringLiteral("counter"), context.value(QStringLiteral("counter")));
        row.insert(QStringLiteral("lock"), false);
        row.insert(QStringLiteral("new_creation"), QDateTime::fromSecsSinceEpoch(1600000000, Qt::UTC));
        rowsMade.fetch_add(1);
        holdRows.wait(true);
    }
    static void releaseRows()
    {
        holdRows = false;
        holdRows.notify_all();
    }
    static std::atomic<int> rowsMade;
    static std::atomic<bool> holdRows;

private:
    QString m_name;
};

inline std::atomic<int> TestAction::rowsMade{0};
inline std::atomic<bool> TestAction::holdRows{false};

// Makes the test action available under a name (on top of whatever the registry holds).
inline void registerTestAction(const QString &name)
{
    ActionList::sharedActionList().registerActionFactory(name, [name] { return std::make_shared<TestAction>(name); });
}

// Records the main controller's side of the conversation.
class TestMainController : public MainControllerInterface {
public:
    TestMainController()
        : settings(std::make_shared<VRNAGlobalPreferencesPseudoAction>()),
          composite(std::make_shared<CompositeAction>())
    {
    }
    void disableApplyButton() override { ++disableCount; applyEnabled = false; }
    void enableApplyButton() override { ++enableCount; applyEnabled = true; }
    void switchToWaitingTabItem() override { ++waitingTabCount; }
    void switchToPreviewTabItem() override { ++previewTabCount; }
    void showProgressWindow() override { ++progressWindowCount; }
    bool setPhaseFromDroplet(const QString &text) override { phases << text; return true; }
    bool setProgressMessageFromDroplet(const QString &text, int) override { statusTexts << text; return true; }
    void apply(QObject *) override { ++applyCount; }
    void setStatusLine(const QString &text) override { statusTexts << text; }
    void setWaitingTabStatusLine(const QString &text) override { waitingTexts << text; }
    void setWaitingTabHeader(const QString &text) override { waitingHeaders << text; }
    void showPreviewNodes(const std::vector<std::shared_ptr<Node>> &nodes) override { shownNodes = nodes; }
    bool isProcessingRunInProgress() const override
    {
        if (runInProgress)
            ++runInProgressAnswers;
        return runInProgress;
    }
    void observeAllParameters(const std::shared_ptr<Action> &action) override
    {
        auto handles = action->registerObserverForAllValues(
            [this](KeyValueObservable *, const QString &key) { observedKeys << key; });
        for (auto &handle : handles)
            observations.push_back(std::move(handle));
    }
    std::shared_ptr<VRNAGlobalPreferencesPseudoAction> globalSettings() override { return settings; }
    std::shared_ptr<CompositeAction> compositeAction() override { return composite; }

    std::shared_ptr<VRNAGlobalPreferencesPseudoAction> settings;
    std::shared_ptr<CompositeAction> composite;
    int disableCount = 0;
    int enableCount = 0;
    bool applyEnabled = false;
    int waitingTabCount = 0;
    int previewTabCount = 0;
    int progressWindowCount = 0;
    int applyCount = 0;
    bool runInProgress = false;
    // How many times the core was told that a run is in progress (each such answer makes it wait).
    mutable std::atomic<int> runInProgressAnswers{0};
    QStringList phases, statusTexts, waitingTexts, waitingHeaders, observedKeys;
    std::vector<std::shared_ptr<Node>> shownNodes;
    std::vector<KeyValueObservation> observations;
};

} // namespace varnelle::test
