#pragma once

#include <QString>

#include <atomic>
#include <memory>

namespace varnelle {

template <typename T> class UserDefaultsVariable;

// Keeps, across launches, the number of items runs have processed successfully, and after a clean run
// (at least one success, no failure, not cancelled) schedules one step 0.6 s after the progress sheet
// closed. What that step may one day ask is not decided; it only checks that the prompter still exists.
class ReviewPrompter {
public:
    static constexpr const char *successfullyProcessedFilesKey = "reviewPrompter.successfullyProcessedFiles";
    static constexpr qint64 minSuccessfullyProcessedFiles = 100;
    static constexpr int delayAfterSheetClosedMs = 600;

    static ReviewPrompter &shared();

    // End of every run (main thread).
    void processingBatchFinished(qint64 successfullyProcessedFiles, qint64 filesWithErrors, bool userCancelled);
    // The progress sheet of a run was dismissed (main thread).
    void performSheetDidClose();

    qint64 successfullyProcessedFiles() const;
    bool batchSucceededSinceSheetClosed() const { return m_batchSucceededSinceSheetClosed; }
    bool askedThisSession() const { return m_askedThisSession; }
    // How many delayed steps were scheduled and have run, for tests.
    int scheduledSteps() const { return m_scheduledSteps; }
    int stepsRun() const { return m_stepsRun.load(); }

private:
    ReviewPrompter();
    std::unique_ptr<UserDefaultsVariable<qint64>> m_processedFilesVariable;
    bool m_askedThisSession = false;
    bool m_batchSucceededSinceSheetClosed = false;
    int m_scheduledSteps = 0;
    std::atomic<int> m_stepsRun{0};
};

} // namespace varnelle
