#pragma once

#include <QStringList>

#include <memory>

class QMainWindow;
class QPushButton;
class QWidget;

namespace varnelle {

class CompositeAction;
class VRNAGlobalPreferencesPseudoAction;

// What the main controller's parts (ApplyRunner, DropletSession, FileIntake, InfoPaneLinks,
// PreviewScheduler, WindowPosition) ask of the controller. They hold it through this interface, so that none of them
// includes MainController.h, which includes them.
class ControllerHost {
public:
    // 0 normal use, 1 droplet run, 2 droplet editing (decided once at start-up).
    enum OperationMode { normalMode = 0, dropletRunMode = 1, dropletEditMode = 2 };

    static constexpr const char *windowPositionXKey = "main window position x";
    static constexpr const char *windowPositionYKey = "main window position y";
    static constexpr const char *dropletSettingsKey = "droplet settings";

    // Null in a droplet run: it never builds the window.
    virtual QMainWindow *window() const = 0;
    // The alerts' window: none while the window is hidden for a droplet run.
    virtual QWidget *alertParent() const = 0;
    virtual int operationMode() const = 0;
    virtual bool hasFinishedInitializing() const = 0;
    virtual QPushButton *okButton() const = 0;
    virtual QPushButton *createDropletButton() const = 0;
    virtual std::shared_ptr<CompositeAction> compositeAction() = 0;
    virtual std::shared_ptr<VRNAGlobalPreferencesPseudoAction> globalSettings() = 0;

    virtual bool addFilePaths(const QStringList &paths, bool interactive) = 0;
    virtual void clearList() = 0;
    virtual bool validateActionList() = 0;
    // Files handed over while a run is at work wait for its end.
    virtual bool isRunInProgress() const = 0;
    virtual void openFilesHeldDuringRun() = 0;
    // The action chosen in the pop-up takes the parameter area.
    virtual void switchAction() = 0;
    virtual void updateAll() = 0;
    // From any thread; the delay runs on the main thread.
    virtual void initiateDelayedPreviewUpdate() = 0;
    virtual void updatePreview() = 0;
    virtual void showPreview() = 0;

protected:
    ~ControllerHost() = default;
};

} // namespace varnelle
