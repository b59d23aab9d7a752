/*
 * Keeps the controller's status texts in step with the engine's operation queue. A change of the
 * operation count starts a timer while there is work, and stops it when the queue is empty. Each
 * update() takes a fresh view model from the engine, turns it into texts and sends them to the
 * droplet progress, the waiting tab or the status line. The engine owns this object, so the plain
 * m_engine pointer stays valid for its lifetime.
 */
#include "core/engine/StatusUpdateManager.h"

#include "core/MainControllerInterface.h"
#include "core/engine/ProcessingEngine.h"
#include "core/model/DataModel.h"
#include "platform/Date.h"
#include "platform/queues/Queues.h"
#include "shell/text/StringUtilities.h"
#include "shell/time/Clock.h"
#include "shell/time/SmartTimerWrapper.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace varnelle {

namespace {

// Fills each "%d" of a translated text, in order, with the next number.
QString withNumbers(const char *text, std::initializer_list<qint64> numbers)
{
    return varnelle::withNumbers(QCoreApplication::translate("App", text), numbers);
}

} // namespace

StatusUpdateManager::StatusUpdateManager(ProcessingEngine *engine) : m_engine(engine) {}

StatusUpdateManager::~StatusUpdateManager()
{
    // The timer's callback holds a plain this, so it must not fire once the object is gone.
    if (m_windowUITimer)
        m_windowUITimer->stop();
}

bool StatusUpdateManager::active() const
{
    return m_windowUITimer && m_windowUITimer->active();
}

void StatusUpdateManager::subscribeToProcessingQueueUpdates()
{
    // A second connection would run queueChanged() twice for each change.
    if (m_subscribed)
        return;
    m_subscribed = true;
    // Queued, so queueChanged() runs from the event loop of the engine's thread and not inside the
    // signal. The count sent along may be out of date by then; it is ignored and the queue is
    // asked again.
    QObject::connect(&m_engine->operationQueue(), &OperationQueue::operationCountChanged, m_engine,
                     [this](int) { queueChanged(); }, Qt::QueuedConnection);
}

void StatusUpdateManager::queueChanged()
{
    if (m_engine->operationQueue().operationCount() != 0) {
        // Every change while busy restarts the timer; there is never more than one.
        if (m_windowUITimer)
            m_windowUITimer->stop();
        m_windowUITimer = Clock::timerWithSystemTimeInterval(0.1, true, [this](QTimer *) { update(); });
    } else {
        deactivate();
    }
}

void StatusUpdateManager::deactivate()
{
    if (m_windowUITimer)
        m_windowUITimer->stop();
    m_windowUITimer.reset();
    QPointer<ProcessingEngine> engine(m_engine);
    // One last update after the timer has ended, or the text of the finished stage would stay on
    // screen. The block reaches this object through the engine, whose QPointer shows whether both
    // still exist.
    runOnMainThreadAsync([engine] {
        if (engine)
            engine->statusUpdateManager().update();
    });
}

StatusUpdateManager::Texts StatusUpdateManager::currentTexts(int frame) const
{
    static const char *const animation[] = {
        QT_TRANSLATE_NOOP("App", "Sorting items."),
        QT_TRANSLATE_NOOP("App", "Sorting items.."),
        QT_TRANSLATE_NOOP("App", "Sorting items..."),
        QT_TRANSLATE_NOOP("App", "Sorting items...."),
    };
    const ProcessingEngineViewModel model = m_engine->createProcessingEngineViewModel();
    // The clamp keeps the index within the four texts for whatever frame a caller passes,
    // including a negative one.
    const QString animationText = QCoreApplication::translate("App", animation[std::clamp(frame, 0, 3)]);
    Texts texts;
    switch (model.activeStage) {
    case ProcessingOperationTypeEnum::scanning:
        texts.header = QCoreApplication::translate("App", "Scanning file system…");
        texts.message = model.indeterminateProgress
                            ? animationText
                            : withNumbers(QT_TRANSLATE_NOOP("App", "%d items scanned..."), {model.currentItemProcessing});
        break;
    case ProcessingOperationTypeEnum::resorting:
        texts.header = QCoreApplication::translate("App", "Sorting…");
        texts.message = animationText;
        break;
    case ProcessingOperationTypeEnum::previewing:
        // The header stays empty in this stage.
        texts.message = withNumbers(QT_TRANSLATE_NOOP("App", "Updating preview for item: %d/%d..."),
                                    {model.currentItemProcessing, model.totalItemProcessing});
        break;
    case ProcessingOperationTypeEnum::ready:
        texts.header = QCoreApplication::translate("App", "Ready.");
        texts.message = QCoreApplication::translate("App", "Ready.");
        break;
    }
    // With 120 published items, a rescan that has reached 50 shows 120, and one that has reached
    // 300 shows 300. When the engine is ready the progress total is 0, so the published count is
    // shown.
    texts.message += withNumbers(QT_TRANSLATE_NOOP("App", " (%d items). "),
                                  {std::max(model.currentNumberOfItems, model.totalItemProcessing)});
    return texts;
}

void StatusUpdateManager::update()
{
    // Whole seconds modulo 4 choose the frame: 9.7 becomes 9, then frame 1, the text with two
    // dots. The dots thus move once a second, however often update() runs.
    const double seconds = std::trunc(Date::now().secondsSinceReferenceDate);
    const int frame = int(std::fmod(seconds, 4.0));
    const Texts texts = currentTexts(frame);
    MainControllerInterface *main = MainControllerInterface::sharedInstance();
    if (!main)
        return;
    if (m_engine->dataModel().dropletMode.value()) {
        // Texts carries no numbers, so the item count comes from a second view model.
        const ProcessingEngineViewModel model = m_engine->createProcessingEngineViewModel();
        main->setProgressMessageFromDroplet(texts.message, int(model.currentItemProcessing));
    } else if (m_updateWaitingScreen) {
        main->setWaitingTabStatusLine(texts.message);
        main->setWaitingTabHeader(texts.header);
    } else {
        main->setStatusLine(texts.message);
    }
}

} // namespace varnelle
