/*
 * Collapses bursts of parameter changes into single preview passes. Observers of the settings, the
 * composite action and its actions call the controller, which arms the single-shot timer. The
 * timeout goes back through the controller, and the pass starts on the shared processing engine.
 * Run mode and quitting are checked both when arming and when launching, so a direct update is
 * held back too.
 */
#include "app/PreviewScheduler.h"

#include "app/ControllerHost.h"
#include "core/actions/CompositeAction.h"
#include "core/actions/VRNAGlobalPreferencesPseudoAction.h"
#include "core/engine/ProcessingEngine.h"
#include "core/model/FileList.h"
#include "platform/queues/Queues.h"
#include "views/main/GlobalSettingsView.h"
#include "views/preview/PreviewTableViewController.h"

#include <QTimer>

namespace varnelle {

PreviewScheduler::PreviewScheduler(ControllerHost &controller, int delayMs)
    : m_controller(controller), m_timer(std::make_unique<QTimer>())
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(delayMs);
    // The timer is also the context object, so the connection ends with it and the captured `this`
    // cannot outlive the scheduler that owns the timer.
    QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] { m_controller.updatePreview(); });
}

// Defined here because the header only forward-declares QTimer, and unique_ptr needs the full type
// to delete it.
PreviewScheduler::~PreviewScheduler() = default;

void PreviewScheduler::schedule()
{
    // A running delay is not restarted, so steady changes cannot postpone the preview for ever:
    // with a 300 ms delay, changes at 0, 100 and 200 ms give one timeout at about 300 ms.
    if (m_timer->isActive() || !wanted())
        return;
    m_timer->start();
}

bool PreviewScheduler::isPending() const
{
    return m_timer->isActive();
}

bool PreviewScheduler::wanted() const
{
    return m_controller.operationMode() != ControllerHost::dropletRunMode && !m_quitting;
}

void PreviewScheduler::stop()
{
    // Nothing here clears the flag again, so later calls to schedule() and update() do nothing.
    m_quitting = true;
    m_timer->stop();
}

void PreviewScheduler::update()
{
    m_timer->stop();
    if (!wanted())
        return;
    ProcessingEngine::shared().launchPreparePreviewOperation(m_controller.compositeAction()->getCurrentAction());
}

void PreviewScheduler::show()
{
    ProcessingEngine::shared().updatePreviewTable();
}

bool PreviewScheduler::isEmpty()
{
    // Having no file list yet counts as empty.
    const auto list = ProcessingEngine::shared().currentFileList();
    return !list || list->files().empty();
}

// Call it once: a second call would register the same observers again.
void PreviewScheduler::observeSettings()
{
    ControllerHost &controller = m_controller;
    for (auto &o : controller.globalSettings()->registerObserverForAllValues(
             [&controller](KeyValueObservable *, const QString &key) {
                 // The table is the window's: without the window (a droplet run) it is not made for this.
                 if (key == QLatin1String(VRNAGlobalPreferencesPseudoAction::showPathKey) && controller.window())
                     runOnMainThreadAsync([] { PreviewTableViewController::shared().updateColumns(); });
                 controller.initiateDelayedPreviewUpdate();
             }))
        m_ownObservations.push_back(std::move(o));
    for (auto &o : controller.compositeAction()->registerObserverForAllValues(
             [&controller](KeyValueObservable *, const QString &key) {
                 if (key == QLatin1String(CompositeAction::popupIndexKey))
                     controller.switchAction();
                 else
                     controller.initiateDelayedPreviewUpdate();
             }))
        m_ownObservations.push_back(std::move(o));
    if (const ActionPtr current = controller.compositeAction()->getCurrentAction())
        observe(current);
}

void PreviewScheduler::observe(const std::shared_ptr<Action> &action)
{
    if (!action)
        return;
    // Entries hold their action weakly, so watching does not keep it alive; those whose action is
    // gone are dropped here to stop the list growing.
    std::erase_if(m_observedActions, [](const ObservedAction &o) { return o.action.expired(); });
    for (const ObservedAction &o : m_observedActions)
        if (o.action.lock() == action)
            return;
    ControllerHost &controller = m_controller;
    ObservedAction observed{action, action->registerObserverForAllValues([&controller](KeyValueObservable *,
                                                                                      const QString &) {
                                controller.initiateDelayedPreviewUpdate();
                            })};
    m_observedActions.push_back(std::move(observed));
}

} // namespace varnelle
