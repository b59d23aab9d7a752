#pragma once

#include "app/ApplyRunner.h"
#include "app/ControllerHost.h"
#include "app/DropletSession.h"
#include "app/FileIntake.h"
#include "app/InfoPaneLinks.h"
#include "app/PreviewScheduler.h"
#include "app/WindowPosition.h"
#include "core/MainControllerInterface.h"
#include "core/processing/ProcessingLoop.h"
#include "platform/defaults/KeyValueObservable.h"
#include "shell/app/SoftwareUpdater.h"
#include "views/infopane/InfoPaneView.h"
#include "views/main/ParameterArea.h"
#include "views/preview/PreviewTableHost.h"

#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <optional>
#include <memory>
#include <vector>

class QAbstractButton;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace varnelle {

class Action;
class DataModel;
class PerformSheet;
class PerformWindow;
class GlobalSettingsView;
class PreviewSplitView;
class InfoPaneToggleAccessory;
class ProcessingEngine;
struct ApplicationNotification;

// The main window's controller: start-up and quit, the window and its wiring, action switching, and the
// side of the processing engine's conversation that shows tabs, status texts and the Apply button. It
// lives in the application layer because it wires the views to the core. Its parts do the rest, each
// reached through the controller's own members (which callers keep using): DropletSession (a droplet's
// start, editing and the droplet commands), FileIntake (adding files, drops included), ApplyRunner
// (Apply and its worker thread), PreviewScheduler (the delayed preview after parameter changes) and
// InfoPaneLinks (the info pane's links). They hold the controller as a ControllerHost.
class MainController : public QObject,
                       public ControllerHost,
                       public MainControllerInterface,
                       public PreviewTableHost,
                       public TagTableButtonPressDelegate {
    Q_OBJECT
public:
    // The operation modes and the keys of the window position and the droplet settings come from
    // ControllerHost.
    static constexpr const char *locationKey = "location";
    using DropletLaunch = DropletSession::Launch;
    // The arguments of the two droplet launches (the first argument, exactly).
    static constexpr const char *dropletHandOverArgument = "--droplet-hand-over";
    static constexpr const char *dropletRunArgument = "--droplet-run";
    // The update checker's defaults key for the automatic check interval, in seconds.
    static constexpr const char *updateCheckIntervalKey = SoftwareUpdater::updateCheckIntervalKey;
    static constexpr int previewDelayMs = 200;
    // The least height of the preview (table or waiting screen), whatever the action's settings take.
    static constexpr int previewMinimumHeight = 130;

    // Registers the value transformers and the defaults, and records where the program lives. Once.
    static void initialize();
    // The controller that was created; null before.
    static MainController *sharedInstance();

    // Publishes the controller and builds the main window (hidden). A droplet's start leaves the window
    // out until its hand-over has been read at start-up: a droplet run never shows it, so it is built
    // then only for a droplet being edited.
    explicit MainController(DropletLaunch launch = DropletLaunch::none);
    ~MainController() override;

    // Null in a droplet run: it never builds the window.
    QMainWindow *window() const override { return m_window; }
    // The update checks, made with the window (none in a droplet run).
    SoftwareUpdater *softwareUpdater() const { return m_softwareUpdater; }
    int operationMode() const override { return m_droplet.operationMode(); }
    bool isInDropletEditMode() const { return operationMode() == dropletEditMode; }
    bool hasFinishedInitializing() const override { return m_hasFinishedInitializing; }

    // Before start-up: how this start came about, with a hand-over built from the command line (or why
    // none could be built).
    void setDropletLaunch(DropletLaunch launch, std::optional<QVariantMap> handOver = std::nullopt,
                          const QString &handOverError = QString())
    {
        m_droplet.setLaunch(launch, std::move(handOver), handOverError);
    }
    const QString &dropletSettingsPath() const { return m_droplet.settingsPath(); }

    // Droplets. createDroplet() asks where (a save panel) and saves the current action and settings as a
    // droplet; true when one was made. saveDropletSettingsToPath() writes the settings file (empty: done,
    // else the reason). migrateDroplet() rebuilds chosen older droplets. runDropletFromRunningInstance()
    // is a droplet's run handed over the socket (through the DropletRunQueue, one at a time): it runs in a
    // new headless process of this program, so that the window, its list and its settings stay as they are.
    bool createDroplet() { return m_droplet.createDroplet(); }
    // Tests choose the droplet's place without the save panel; nullptr puts the panel back.
    static void setDropletLocationChooser(DropletSession::LocationChooser chooser)
    {
        DropletSession::setLocationChooser(std::move(chooser));
    }
    QVariantMap createDropletPropertyList() const { return m_droplet.createPropertyList(); }
    QString saveDropletSettingsToPath(const QString &path) const { return m_droplet.saveSettingsToPath(path); }
    void migrateDroplet() { m_droplet.migrateDroplet(); }
    bool migrateDroplets(const QStringList &paths) { return m_droplet.migrateDroplets(paths); }
    // Its process id; nullopt (after an alert) when it could not be started.
    std::optional<qint64> runDropletFromRunningInstance(const QString &settingsPath, const QStringList &files)
    {
        return m_droplet.runFromRunningInstance(settingsPath, files);
    }
    // The edit-mode information (unless turned off); false when the user chose to quit.
    bool showDropletEditModeInfo() { return m_droplet.showEditModeInfo(); }
    // Where the droplet program is: beside this program.
    static QString dropletProgramPath() { return DropletSession::dropletProgramPath(); }
    // The program a droplet starts: the one recorded under "location" (this one).
    static QString mainProgramPath() { return DropletSession::mainProgramPath(); }

    // The commands of the main window's menus that belong to no action.
    void showInstallationHelp();
    void showForceUpdateHelp();
    void showPreferencesDialog();
    void collectDebuggingInformation();

    // Start-up (did-finish-launching) and quit.
    void applicationDidFinishLaunching(const ApplicationNotification &notification);
    // Saves the settings (normal use only); always answers true (terminate now).
    bool applicationShouldTerminate();
    void saveWindowPosition() { saveMainWindowPosition(m_window); }
    void restoreWindowPosition() { restoreMainWindowPosition(m_window); }

    // Apply. ok() is the Apply button: it runs apply() (or, when the settings say so, runs and quits) and
    // clears the list afterwards where asked. applyCurrentSettings() makes the checks, asks about data
    // loss, shows the progress sheet and runs the per-file loop on a worker thread while the sheet is up;
    // it returns when the sheet has closed and the worker has ended, with the loop's answer.
    void ok() { m_apply.ok(); }
    bool applyCurrentSettings() { return m_apply.applyCurrentSettings(); }
    PerformWindow *getPerformWindow() const { return m_apply.performWindow(); }
    // The counts of the latest run.
    const ProcessingTotals &lastRunTotals() const { return m_apply.lastRunTotals(); }

    // File intake: every way of adding files ends here. Always true.
    bool addFilePaths(const QStringList &paths, bool interactive) override { return m_intake.add(paths, interactive); }
    // Files opened by the desktop (command line, a second launch): one batch, one alert per kind.
    bool openFiles(const QStringList &paths) { return m_intake.open(paths); }
    void openFilesHeldDuringRun() override { m_intake.openHeld(); }
    bool isRunInProgress() const override { return m_apply.isRunInProgress(); }
    void showFileDialog() { m_intake.showFileDialog(); }
    void removeFile() { m_intake.removeSelected(); }
    void clearList() override { m_intake.clear(); }
    // The alerts' window: none while the window is hidden for a droplet run.
    QWidget *alertParent() const override;

    // Action switching and previews.
    void switchAction() override;
    void activateView();
    // From any thread; the delay runs on the main thread.
    void initiateDelayedPreviewUpdate() override;
    void updatePreview() override { m_preview.update(); }
    void showPreview() override { PreviewScheduler::show(); }
    void updateAll() override;
    bool validateActionList() override;
    bool isPreviewEmpty() const { return PreviewScheduler::isEmpty(); }
    bool isPreviewTimerPending() const { return m_preview.isPending(); }
    // The program is ending: no preview is asked for from now on.
    void stopPreviews() { m_preview.stop(); }
    void togglePreviewPane();
    // The large preview of the file, anchored to the view that was clicked.
    void showPreviewPopOver(QWidget *callingView, const QString &path);

    // Widgets, for the menus and for tests.
    QComboBox *actionPopUpButton() const { return m_actionPopUp; }
    ParameterArea *parameterView() const { return m_parameterView; }
    // The global settings under the preview.
    GlobalSettingsView *globalSettingsView() const { return m_globalSettingsView; }
    QPushButton *okButton() const override { return m_okButton; }
    QPushButton *createDropletButton() const override { return m_createDropletButton; }
    QPushButton *addButton() const { return m_addButton; }
    QPushButton *deleteButton() const { return m_deleteButton; }
    QPushButton *clearButton() const { return m_clearButton; }
    QLabel *statusLine() const { return m_statusLine; }
    QStackedWidget *previewAndWaitingTabView() const { return m_tabs; }
    QWidget *previewTabItem() const { return m_previewTab; }
    QWidget *waitingTabItem() const { return m_waitingTab; }
    QLabel *waitingTabHeader() const { return m_waitingHeader; }
    QLabel *waitingTabStatusLine() const { return m_waitingStatusLine; }
    QProgressBar *waitingTabProgressIndicator() const { return m_waitingProgress; }
    PreviewSplitView *previewTableAndPreviewPaneSplitView() const { return m_splitView; }
    InfoPaneView *infoPaneView() const override { return m_infoPane; }
    InfoPaneToggleAccessory *infoPaneToggle() const { return m_infoPaneToggle; }

    // MainControllerInterface
    void disableApplyButton() override;
    void enableApplyButton() override;
    void switchToWaitingTabItem() override;
    void switchToPreviewTabItem() override;
    void showProgressWindow() override { m_apply.showProgressWindow(); }
    bool setPhaseFromDroplet(const QString &text) override { return m_apply.setPhaseFromDroplet(text); }
    bool setProgressMessageFromDroplet(const QString &text, int count) override
    {
        return m_apply.setProgressMessageFromDroplet(text, count);
    }
    void apply(QObject *) override { m_apply.apply(); }
    void setStatusLine(const QString &text) override;
    void setWaitingTabStatusLine(const QString &text) override;
    void setWaitingTabHeader(const QString &text) override;
    void showPreviewNodes(const std::vector<std::shared_ptr<Node>> &nodes) override;
    bool isProcessingRunInProgress() const override { return m_apply.isRunInProgress(); }
    QWidget *mainWindowWidget() const override;
    void observeAllParameters(const std::shared_ptr<Action> &action) override { m_preview.observe(action); }
    std::shared_ptr<VRNAGlobalPreferencesPseudoAction> globalSettings() override { return m_globalSettings; }
    std::shared_ptr<CompositeAction> compositeAction() override { return m_compositeAction; }

    // PreviewTableHost
    void setRemoveButtonEnabled(bool enabled) override;
    void setClearButtonEnabled(bool enabled) override;
    bool shouldShowPath() const override;

    // TagTableButtonPressDelegate: which info-pane rows are links, and what a link does. A date is
    // handed to the action as a UTC QDateTime through its invokable setCombinedDate(QDateTime), a tag
    // through addTag(QString, QString).
    bool infoPaneCanChangeLabel(const QString &label, const QString &path) override
    {
        return m_infoPaneLinks.canChangeLabel(label, path);
    }
    void selectLabel(const QString &label, const QVariant &value) override { m_infoPaneLinks.select(label, value); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow();
    // The start-up steps that need the window: its menus, its action pop-up, the waiting screen, the
    // preview table and the info pane.
    void installWindowParts();
    void fillActionPopUp();
    // Reads the droplet hand-over, when there is one, and decides the operation mode. False when this
    // start was for a droplet whose hand-over cannot be used: the program then quits (after the alert).
    bool readSettingsFromDroplet() { return m_droplet.readHandOver(); }
    // The worker thread's part of a run: the loop, then the end handed to the main thread.
    void runProcessingInDifferentThread(PerformSheet *sheet, const ProcessingRunSettings &settings)
    {
        m_apply.runOnWorker(sheet, settings);
    }
    // Queues the step on the main thread when called elsewhere (true); false on the main thread.
    bool deferredToMainThread(void (MainController::*step)());

    QPointer<QMainWindow> m_window;
    SoftwareUpdater *m_softwareUpdater = nullptr;
    std::shared_ptr<CompositeAction> m_compositeAction;
    std::shared_ptr<VRNAGlobalPreferencesPseudoAction> m_globalSettings;
    DropletSession m_droplet{*this};
    FileIntake m_intake{*this};
    ApplyRunner m_apply{*this, m_droplet};
    PreviewScheduler m_preview{*this, previewDelayMs};
    InfoPaneLinks m_infoPaneLinks{*this};
    bool m_settingsLoaded = false; // the user's settings were loaded, so quitting may save them
    bool m_hasFinishedInitializing = false;

    QComboBox *m_actionPopUp = nullptr;
    ParameterArea *m_parameterView = nullptr;
    GlobalSettingsView *m_globalSettingsView = nullptr;
    QPointer<QWidget> m_installedActionView;
    QWidget *m_retiredActionViews = nullptr;
    QPushButton *m_okButton = nullptr;
    QPushButton *m_createDropletButton = nullptr;
    QPushButton *m_addButton = nullptr;
    QPushButton *m_deleteButton = nullptr;
    QPushButton *m_clearButton = nullptr;
    QLabel *m_statusLine = nullptr;
    QStackedWidget *m_tabs = nullptr;
    QWidget *m_previewTab = nullptr;
    QWidget *m_waitingTab = nullptr;
    QWidget *m_previewTableContainer = nullptr;
    InfoPaneView *m_infoPane = nullptr;
    InfoPaneToggleAccessory *m_infoPaneToggle = nullptr;
    PreviewSplitView *m_splitView = nullptr;
    QLabel *m_waitingHeader = nullptr;
    QLabel *m_waitingStatusLine = nullptr;
    QProgressBar *m_waitingProgress = nullptr;
};

} // namespace varnelle
