#pragma once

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

#include <atomic>
#include <functional>
#include <optional>
#include <memory>
#include <thread>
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
class PerformWindow;
class GlobalSettingsView;
class PreviewSplitView;
class InfoPaneToggleAccessory;
class ProcessingEngine;
struct ApplicationNotification;

// The main window's controller: start-up and quit, file intake, action switching and the delayed
// preview after parameter changes, and the side of the processing engine's conversation that shows
// tabs, status texts and the Apply button. It lives in the application layer because it wires the
// views to the core.
class MainController : public QObject,
                       public MainControllerInterface,
                       public PreviewTableHost,
                       public TagTableButtonPressDelegate {
    Q_OBJECT
public:
    // 0 normal use, 1 droplet run, 2 droplet editing (decided once at start-up).
    enum OperationMode { normalMode = 0, dropletRunMode = 1, dropletEditMode = 2 };

    static constexpr const char *locationKey = "location";
    static constexpr const char *windowPositionXKey = "main window position x";
    static constexpr const char *windowPositionYKey = "main window position y";
    static constexpr const char *dropletSettingsKey = "droplet settings";
    // Where this start's droplet hand-over comes from: none (a hand-over found in the settings is still
    // looked at, as one left behind), the settings (a droplet started this program for it), or this
    // process's command line (a running instance started it for a droplet; built from the settings file).
    enum class DropletLaunch { none, handOverInDefaults, direct };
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

    // Builds the main window (hidden) and publishes the controller.
    MainController();
    ~MainController() override;

    QMainWindow *window() const { return m_window; }
    // The update checks, made with the window.
    SoftwareUpdater *softwareUpdater() const { return m_softwareUpdater; }
    int operationMode() const { return m_operationMode; }
    bool isInDropletEditMode() const { return m_operationMode == dropletEditMode; }
    bool hasFinishedInitializing() const { return m_hasFinishedInitializing; }

    // Before start-up: how this start came about, with a hand-over built from the command line (or why
    // none could be built).
    void setDropletLaunch(DropletLaunch launch, std::optional<QVariantMap> handOver = std::nullopt,
                          const QString &handOverError = QString());
    const QString &dropletSettingsPath() const { return m_dropletSettingsPath; }

    // Droplets. createDroplet() asks where (a save panel) and saves the current action and settings as a
    // droplet; true when one was made. saveDropletSettingsToPath() writes the settings file (empty: done,
    // else the reason). migrateDroplet() rebuilds chosen older droplets. runDropletFromRunningInstance()
    // is a droplet's run handed over the socket (through the DropletRunQueue, one at a time): it runs in a
    // new headless process of this program, so that the window, its list and its settings stay as they are.
    bool createDroplet();
    // Asks the user where to save a droplet; empty when cancelled. Tests put their own in place; nullptr
    // puts the save panel back.
    using DropletLocationChooser = std::function<QString(QWidget *parent)>;
    static void setDropletLocationChooser(DropletLocationChooser chooser);
    QVariantMap createDropletPropertyList() const;
    QString saveDropletSettingsToPath(const QString &path) const;
    void migrateDroplet();
    bool migrateDroplets(const QStringList &paths);
    // Its process id; nullopt (after an alert) when it could not be started.
    std::optional<qint64> runDropletFromRunningInstance(const QString &settingsPath, const QStringList &files);
    // The edit-mode information (unless turned off); false when the user chose to quit.
    bool showDropletEditModeInfo();
    // Where the droplet program is: beside this program.
    static QString dropletProgramPath();
    // The program a droplet starts: the one recorded under "location" (this one).
    static QString mainProgramPath();

    // The commands of the main window's menus that belong to no action.
    void showInstallationHelp();
    void showForceUpdateHelp();
    void showPreferencesDialog();
    void collectDebuggingInformation();

    // Start-up (did-finish-launching) and quit.
    void applicationDidFinishLaunching(const ApplicationNotification &notification);
    // Saves the settings (normal use only); always answers true (terminate now).
    bool applicationShouldTerminate();
    void saveWindowPosition();
    void restoreWindowPosition();

    // Apply. ok() is the Apply button: it runs apply() (or, when the settings say so, runs and quits) and
    // clears the list afterwards where asked. applyCurrentSettings() makes the checks, asks about data
    // loss, shows the progress sheet and runs the per-file loop on a worker thread while the sheet is up;
    // it returns when the sheet has closed and the worker has ended, with the loop's answer.
    void ok();
    bool applyCurrentSettings();
    PerformWindow *getPerformWindow() const;
    // The counts of the latest run.
    const ProcessingTotals &lastRunTotals() const { return m_lastRunTotals; }

    // File intake: every way of adding files ends here. Always true.
    bool addFilePaths(const QStringList &paths, bool interactive) override;
    // Files opened by the desktop (command line, a second launch): one batch, one alert per kind.
    bool openFiles(const QStringList &paths);
    void showFileDialog();
    void removeFile();
    void clearList();

    // Action switching and previews.
    void switchAction();
    void activateView();
    void initiateDelayedPreviewUpdate();
    void updatePreview();
    void showPreview();
    void updateAll();
    bool validateActionList();
    bool isPreviewEmpty() const;
    bool isPreviewTimerPending() const;
    // The program is ending: no preview is asked for from now on.
    void stopPreviews();
    void togglePreviewPane();
    // The large preview of the file, anchored to the view that was clicked.
    void showPreviewPopOver(QWidget *callingView, const QString &path);

    // Widgets, for the menus and for tests.
    QComboBox *actionPopUpButton() const { return m_actionPopUp; }
    ParameterArea *parameterView() const { return m_parameterView; }
    // The global settings under the preview.
    GlobalSettingsView *globalSettingsView() const { return m_globalSettingsView; }
    QPushButton *okButton() const { return m_okButton; }
    QPushButton *createDropletButton() const { return m_createDropletButton; }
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
    void showProgressWindow() override;
    bool setPhaseFromDroplet(const QString &text) override;
    bool setProgressMessageFromDroplet(const QString &text, int count) override;
    void apply(QObject *sender) override;
    void setStatusLine(const QString &text) override;
    void setWaitingTabStatusLine(const QString &text) override;
    void setWaitingTabHeader(const QString &text) override;
    void showPreviewNodes(const std::vector<std::shared_ptr<Node>> &nodes) override;
    bool isProcessingRunInProgress() const override { return m_runInProgress.load(); }
    QWidget *mainWindowWidget() const override;
    void observeAllParameters(const std::shared_ptr<Action> &action) override;
    std::shared_ptr<VRNAGlobalPreferencesPseudoAction> globalSettings() override { return m_globalSettings; }
    std::shared_ptr<CompositeAction> compositeAction() override { return m_compositeAction; }

    // PreviewTableHost
    void setRemoveButtonEnabled(bool enabled) override;
    void setClearButtonEnabled(bool enabled) override;
    bool shouldShowPath() const override;

    // TagTableButtonPressDelegate: which info-pane rows are links, and what a link does. A date is
    // handed to the action as a UTC QDateTime through its invokable setCombinedDate(QDateTime), a tag
    // through addTag(QString, QString).
    bool infoPaneCanChangeLabel(const QString &label, const QString &path) override;
    void selectLabel(const QString &label, const QVariant &value) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow();
    void fillActionPopUp();
    // Reads the droplet hand-over, when there is one, and decides the operation mode. False when this
    // start was for a droplet whose hand-over cannot be used: the program then quits (after the alert).
    bool readSettingsFromDroplet();
    // The droplet hand-over waiting in the settings, taken out of them before anything uses it.
    std::optional<QVariant> takeHandOverFromDefaults();
    void presentDropletEditing();
    // The alerts' window: none while the window is hidden for a droplet run.
    QWidget *alertParent() const;
    // Ends a droplet run that cannot process anything: it quits instead of staying invisible.
    void quitDropletRun();
    void parameterChanged(const QString &key);
    bool previewsWanted() const;
    // The worker thread's part of a run: the loop, then the end handed to the main thread.
    void runProcessingInDifferentThread(PerformWindow *window, const ProcessingRunSettings &settings);
    // Queues the step on the main thread when called elsewhere (true); false on the main thread.
    bool deferredToMainThread(void (MainController::*step)());

    QPointer<QMainWindow> m_window;
    SoftwareUpdater *m_softwareUpdater = nullptr;
    qint64 m_numberOfItemsToProcess = 0;
    bool m_processingResult = false;
    QPointer<PerformWindow> m_performWindow;
    std::atomic<bool> m_runInProgress{false};
    bool m_runEnded = false; // main thread: the worker's end step has run
    std::thread m_worker;
    ProcessingTotals m_lastRunTotals; // written by the worker, read after it ended
    std::shared_ptr<CompositeAction> m_compositeAction;
    std::shared_ptr<VRNAGlobalPreferencesPseudoAction> m_globalSettings;
    int m_operationMode = normalMode;
    DropletLaunch m_dropletLaunch = DropletLaunch::none;
    std::optional<QVariantMap> m_directHandOver;
    QString m_directHandOverError;
    QString m_dropletSettingsPath;
    bool m_settingsLoaded = false; // the user's settings were loaded, so quitting may save them
    bool m_runStarted = false;     // the last applyCurrentSettings() started a worker
    bool m_hasFinishedInitializing = false;
    bool m_quitting = false; // main thread
    QTimer *m_previewTimer = nullptr;
    struct ObservedAction {
        std::weak_ptr<Action> action;
        std::vector<KeyValueObservation> observations;
    };
    std::vector<ObservedAction> m_observedActions;
    std::vector<KeyValueObservation> m_ownObservations;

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
