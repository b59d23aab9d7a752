#pragma once

#include <QString>

#include <memory>
#include <vector>

class QObject;
class QWidget;

namespace varnelle {

class Action;
class CompositeAction;
class Node;
class VRNAGlobalPreferencesPseudoAction;

// What the processing core asks of the main controller: the Apply button, the two tabs, the
// progress sheet of a droplet run, the status texts, the preview table, and the two settings holders.
// The main controller implements it and publishes itself with setSharedInstance(); until then the
// core does without (nothing is shown, nothing is enabled).
class MainControllerInterface {
public:
    virtual ~MainControllerInterface() = default;

    static MainControllerInterface *sharedInstance();
    static void setSharedInstance(MainControllerInterface *controller);

    // Main thread only.
    virtual void disableApplyButton() = 0;
    virtual void enableApplyButton() = 0;
    virtual void switchToWaitingTabItem() = 0;
    virtual void switchToPreviewTabItem() = 0;
    virtual void showProgressWindow() = 0;
    // The progress sheet of a droplet run; false when there is none.
    virtual bool setPhaseFromDroplet(const QString &text) = 0;
    virtual bool setProgressMessageFromDroplet(const QString &text, int count) = 0;
    virtual void apply(QObject *sender) = 0;
    virtual void setStatusLine(const QString &text) = 0;
    virtual void setWaitingTabStatusLine(const QString &text) = 0;
    virtual void setWaitingTabHeader(const QString &text) = 0;
    // Hands the items to the preview table and refreshes it.
    virtual void showPreviewNodes(const std::vector<std::shared_ptr<Node>> &nodes) = 0;
    // True while Apply's per-file loop runs.
    virtual bool isProcessingRunInProgress() const = 0;
    // Starts observing every parameter of a newly created action.
    virtual void observeAllParameters(const std::shared_ptr<Action> &action) = 0;

    // The main window, parent of the alerts that belong to it; null when there is none. Main thread.
    virtual QWidget *mainWindowWidget() const { return nullptr; }

    // Any thread; both live for the whole run.
    virtual std::shared_ptr<VRNAGlobalPreferencesPseudoAction> globalSettings() = 0;
    virtual std::shared_ptr<CompositeAction> compositeAction() = 0;
};

} // namespace varnelle
