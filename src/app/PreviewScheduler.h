#pragma once

#include "platform/defaults/KeyValueObservable.h"

#include <memory>
#include <vector>

class QTimer;

namespace varnelle {

class Action;
class ControllerHost;

// The main controller's preview pacing: every parameter change (of the global settings, the composite
// action or any action shown) arms one short delay, and a preview pass starts when it runs out, so that
// typing or dragging a control asks for one pass, not one per step. Main thread only: the controller
// hands changes made elsewhere over first. Owned by the controller and reached through its members
// initiateDelayedPreviewUpdate, updatePreview, stopPreviews and observeAllParameters.
class PreviewScheduler {
public:
    PreviewScheduler(ControllerHost &controller, int delayMs);
    ~PreviewScheduler();

    // Arms the delay unless it is pending already (or previews are not wanted).
    void schedule();
    bool isPending() const;
    // A pass with the current action now; the pending delay is dropped.
    void update();
    // The program is ending: no preview is asked for from now on.
    void stop();
    // The preview table as the engine has it now.
    static void show();
    static bool isEmpty();

    // At start-up: the global settings' and the composite action's parameters; a change of "popupIndex"
    // switches the action.
    void observeSettings();
    // Every parameter of the action, once per action.
    void observe(const std::shared_ptr<Action> &action);

private:
    // A droplet run shows no preview (the engine takes it from its scan to Apply), and a pass started
    // while the program ends would only be cancelled.
    bool wanted() const;

    struct ObservedAction {
        std::weak_ptr<Action> action;
        std::vector<KeyValueObservation> observations;
    };

    ControllerHost &m_controller;
    std::unique_ptr<QTimer> m_timer;
    bool m_quitting = false;
    std::vector<ObservedAction> m_observedActions;
    std::vector<KeyValueObservation> m_ownObservations;
};

} // namespace varnelle
