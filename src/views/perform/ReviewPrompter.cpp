#include "views/perform/ReviewPrompter.h"

#include "bricks/variables/UserDefaultsVariable.h"
#include "platform/queues/Queues.h"

#include <algorithm>
#include <limits>

namespace varnelle {

ReviewPrompter &ReviewPrompter::shared()
{
    static ReviewPrompter *const prompter = new ReviewPrompter;
    return *prompter;
}

ReviewPrompter::ReviewPrompter()
    : m_processedFilesVariable(
          std::make_unique<UserDefaultsVariable<qint64>>(QString::fromLatin1(successfullyProcessedFilesKey), qint64(0)))
{
}

qint64 ReviewPrompter::successfullyProcessedFiles() const
{
    return m_processedFilesVariable->value();
}

void ReviewPrompter::processingBatchFinished(qint64 successfullyProcessedFiles, qint64 filesWithErrors, bool userCancelled)
{
    if (successfullyProcessedFiles < 1)
        return;
    // The count comes from the settings file, which may have been edited or damaged: it stops at its
    // limit, and a negative one counts from nothing.
    const qint64 stored = m_processedFilesVariable->value();
    const qint64 total = std::max<qint64>(stored, 0);
    const qint64 room = std::numeric_limits<qint64>::max() - total;
    const qint64 counted = successfullyProcessedFiles > room ? std::numeric_limits<qint64>::max()
                                                             : total + successfullyProcessedFiles;
    // Every write rewrites the whole settings file: a count at its limit is left alone.
    if (counted != stored)
        m_processedFilesVariable->setValue(counted);
    if (filesWithErrors == 0 && !userCancelled)
        m_batchSucceededSinceSheetClosed = true;
}

void ReviewPrompter::performSheetDidClose()
{
    if (!m_batchSucceededSinceSheetClosed)
        return;
    m_batchSucceededSinceSheetClosed = false;
    ++m_scheduledSteps;
    // The prompter lives for the whole process, so the step always finds it.
    runOnMainThreadAfter(delayAfterSheetClosedMs, [this] { m_stepsRun.fetch_add(1); });
}

} // namespace varnelle
