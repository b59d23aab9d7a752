#include "app/MainController.h"

#include "app/MainWindow.h"
#include "core/actions/ActionList.h"
#include "core/actions/CompositeAction.h"
#include "core/actions/VRNAGlobalPreferencesPseudoAction.h"
#include "core/engine/ProcessingEngine.h"
#include "core/engine/StatusUpdateManager.h"
#include "core/droplet/DropletHandOver.h"
#include "core/model/DataModel.h"
#include "core/model/FileList.h"
#include "core/processing/DataLossAlert.h"
#include "core/processing/ProcessingLoop.h"
#include "metadata/attributes/CustomFileManager.h"
#include "metadata/volumes/VolumeChecker.h"
#include "droplet/DropletSettings.h"
#include "droplet/MigrationManager.h"
#include "platform/AppText.h"
#include "platform/BuildSettings.h"
#include "platform/Log.h"
#include "platform/defaults/PropertyList.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/queues/Queues.h"
#include "shell/app/ApplicationNotification.h"
#include "shell/app/MailingListManager.h"
#include "shell/app/ErrorReportManager.h"
#include "shell/app/SandboxHelper.h"
#include "shell/help/HelpActions.h"
#include "views/dialogs/GenericDontShowAgainDialogController.h"
#include "views/dialogs/PreferencesController.h"
#include "views/infopane/FilePreview.h"
#include "views/infopane/InfoPaneToggleAccessory.h"
#include "views/infopane/PopOverPreviewViewController.h"
#include "views/custom/PanelViews.h"
#include "views/main/AddPanel.h"
#include "views/main/GlobalSettingsView.h"
#include "views/main/MainWindowViews.h"
#include "views/main/ParameterArea.h"
#include "views/perform/PerformWindow.h"
#include "views/perform/ReviewPrompter.h"
#include "views/preview/DragAndDropTableView.h"
#include "views/preview/PreviewTableDataSource.h"
#include "views/preview/PreviewTableViewController.h"
#include "shell/controls/AlertPresenter.h"
#include "views/support/MacOSXVersion.h"
#include "views/support/ValueTransformers.h"
#include "shell/text/Versions.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QListView>
#include <QProcess>
#include <QTreeView>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <limits>

namespace varnelle {

namespace {
std::atomic<MainController *> g_sharedInstance{nullptr};

// Ends the event loop once the current event is handled. A droplet session ends this way: a plain quit
// first asks every window to close, and the progress sheet, which refuses to close while it is up,
// would cancel it and leave an invisible program behind.
void quitWithoutClosingWindows()
{
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

UserDefaults &defaults()
{
    return UserDefaults::standard();
}

// The top-left corner moved, where needed, so that the window's title bar lies on a screen the user can
// see: a position saved on a screen that is gone no longer puts the window out of reach.
QPoint clampedToVisibleScreens(QPoint topLeft, QSize size)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return topLeft;
    const QRect titleBar(topLeft, QSize(std::max(size.width(), 1), 30));
    for (QScreen *screen : screens)
        if (screen->availableGeometry().intersects(titleBar) && screen->availableGeometry().contains(topLeft))
            return topLeft;
    // The nearest screen takes the window, kept inside its available area.
    QScreen *nearest = screens.first();
    qint64 best = std::numeric_limits<qint64>::max();
    for (QScreen *screen : screens) {
        const QPoint centre = screen->availableGeometry().center();
        const qint64 dx = centre.x() - topLeft.x(), dy = centre.y() - topLeft.y();
        if (dx * dx + dy * dy < best) {
            best = dx * dx + dy * dy;
            nearest = screen;
        }
    }
    const QRect area = nearest->availableGeometry();
    const int x = std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() - std::min(size.width(), area.width()) + 1));
    const int y = std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() - 30));
    return QPoint(x, y);
}
} // namespace

void MainController::initialize()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    registerValueTransformers();
    defaults().registerDefaults({{QString::fromLatin1(updateCheckIntervalKey), qint64(604800)},
                                 {QString::fromLatin1(DataLossAlert::showDataLossWarningDialogKey), true}});
    // The droplet program finds the application here; rewritten at every launch, so a moved copy is found.
    defaults().setValue(QString::fromLatin1(locationKey), QCoreApplication::applicationFilePath());
    defaults().synchronize();
}

MainController *MainController::sharedInstance()
{
    return g_sharedInstance.load();
}

MainController::MainController()
{
    initialize();
    // The views of actions switched away from wait here, hidden, until they are shown again; they go
    // with the controller (their actions, kept by the registry, hold them only weakly).
    m_retiredActionViews = new QWidget;
    m_previewTimer = new QTimer(this);
    m_previewTimer->setSingleShot(true);
    m_previewTimer->setInterval(previewDelayMs);
    connect(m_previewTimer, &QTimer::timeout, this, [this] { updatePreview(); });

    // Published first: actions made from here on are observed by this controller.
    g_sharedInstance.store(this);
    MainControllerInterface::setSharedInstance(this);
    m_globalSettings = std::make_shared<VRNAGlobalPreferencesPseudoAction>();
    m_compositeAction = std::make_shared<CompositeAction>();
    buildWindow();
    m_softwareUpdater =
        new SoftwareUpdater(QString::fromUtf8(build::updateFeedUrl), QString::fromUtf8(build::webPageUrl), this);
    m_softwareUpdater->awakeFromNib();
}

MainController::~MainController()
{
    if (m_worker.joinable())
        m_worker.join();
    if (MainControllerInterface::sharedInstance() == this)
        MainControllerInterface::setSharedInstance(nullptr);
    if (g_sharedInstance.load() == this)
        g_sharedInstance.store(nullptr);
    PreviewTableViewController::shared().setHost(nullptr);
    if (DragAndDropTableView *table = PreviewTableViewController::shared().tableView())
        table->setParent(nullptr);
    delete m_window.data();
    delete m_retiredActionViews;
}

void MainController::buildWindow()
{
    m_window = createMainWindow().release();
    m_window->setAcceptDrops(true);
    m_window->installEventFilter(this);
    if (QMenu *file = m_window->menuBar()->findChild<QMenu *>(QStringLiteral("FileMenu"))) {
        QAction *add = new QAction(tr("Add…"), file);
        add->setShortcut(QKeySequence::Open);
        connect(add, &QAction::triggered, this, [this] { showFileDialog(); });
        file->insertAction(file->actions().value(0), add);
    }

    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(12, 10, 12, 10);

    auto *actionBox = new CategoryActionBoxView;
    auto *actionRow = new QHBoxLayout(actionBox);
    actionRow->setContentsMargins(8, 6, 8, 6);
    actionRow->addWidget(new QLabel(tr("Action:")));
    m_actionPopUp = new QComboBox;
    m_actionPopUp->setObjectName(QStringLiteral("actionPopUpButton"));
    m_actionPopUp->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    actionRow->addWidget(m_actionPopUp);
    actionRow->addStretch(1);
    layout->addWidget(actionBox);

    // The action's settings take the height they ask for; the preview takes the rest.
    m_parameterView = new ParameterArea;
    layout->addWidget(m_parameterView);

    m_tabs = new QStackedWidget;
    m_previewTab = new QWidget;
    m_waitingTab = new QWidget;
    m_previewTableContainer = new QWidget;
    m_infoPane = new InfoPaneView;
    m_infoPane->setButtonPressDelegate(this);
    connect(m_infoPane->imagePreview(), &FilePreviewView::previewClicked, this,
            [this](QWidget *view, const QString &path) { showPreviewPopOver(view, path); });
    m_splitView = new PreviewSplitView(m_previewTableContainer, m_infoPane);
    auto *previewLayout = new QVBoxLayout(m_previewTab);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->addWidget(m_splitView);
    m_tabs->addWidget(m_previewTab);
    m_tabs->addWidget(m_waitingTab);
    m_tabs->setMinimumHeight(previewMinimumHeight);
    // The preview asks for no height of its own: the settings get theirs first, the preview the rest.
    m_tabs->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    layout->addWidget(m_tabs, 1);

    m_globalSettingsView = new GlobalSettingsView(m_globalSettings, DataModel::shared().ninteenSeventyTwoMode());
    layout->addWidget(m_globalSettingsView);

    auto *bottomBox = new BottomBoxView;
    auto *bottom = new QHBoxLayout(bottomBox);
    bottom->setContentsMargins(8, 6, 8, 6);
    m_addButton = new QPushButton(tr("Add…"));
    m_deleteButton = new QPushButton(tr("Remove"));
    m_clearButton = new QPushButton(tr("Clear"));
    m_deleteButton->setEnabled(false);
    m_clearButton->setEnabled(false);
    m_statusLine = new QLabel;
    m_statusLine->setObjectName(QStringLiteral("statusLine"));
    m_statusLine->setTextInteractionFlags(Qt::NoTextInteraction);
    m_createDropletButton = new QPushButton(tr("Create Droplet…"));
    m_createDropletButton->setObjectName(QStringLiteral("createDropletButton"));
    m_okButton = new QPushButton(tr("Apply"));
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setEnabled(false);
    m_okButton->setDefault(true);
    bottom->addWidget(m_addButton);
    bottom->addWidget(m_deleteButton);
    bottom->addWidget(m_clearButton);
    bottom->addSpacing(12);
    bottom->addWidget(m_statusLine, 1);
    bottom->addWidget(m_createDropletButton);
    bottom->addWidget(m_okButton);
    layout->addWidget(bottomBox);
    m_window->setCentralWidget(central);

    connect(m_addButton, &QPushButton::clicked, this, [this] { showFileDialog(); });
    connect(m_deleteButton, &QPushButton::clicked, this, [this] { removeFile(); });
    connect(m_clearButton, &QPushButton::clicked, this, [this] { clearList(); });
    connect(m_okButton, &QPushButton::clicked, this, [this] { ok(); });
    connect(m_createDropletButton, &QPushButton::clicked, this, [this] { createDroplet(); });
    connect(m_actionPopUp, &QComboBox::activated, this, [this](int index) {
        if (index != m_compositeAction->popupIndex())
            m_compositeAction->setPopupIndex(index);
    });
}

void MainController::applicationDidFinishLaunching(const ApplicationNotification &)
{
    ov_log("MainController: start-up");
    for (QAction *item : m_window->menuBar()->actions())
        ApplicationNameSubstitutionManager::sharedInstance().substituteApplicationNameInMenuItem(item);
    m_hasFinishedInitializing = false;
    SandboxHelper::dealWithLaunchFromDiskImage();

    ActionList::sharedActionList().loadActionParametersFromPreferences(*m_globalSettings);
    m_compositeAction->setOwner(this);
    if (!readSettingsFromDroplet()) {
        // A start for a droplet whose settings cannot be used: told, and nothing else happens.
        quitWithoutClosingWindows();
        return;
    }
    if (m_operationMode == dropletRunMode)
        DataModel::shared().setDropletMode();
    if (m_operationMode == normalMode) {
        m_compositeAction->loadFromPreferences();
        m_settingsLoaded = true;
    } else {
        m_compositeAction->setSavesParametersOnSwitch(false);
    }
    fillActionPopUp();
    m_globalSettingsView->refresh();

    // Every parameter of the settings and of the composite action; "popupIndex" switches the action.
    for (auto &o : m_globalSettings->registerObserverForAllValues([this](KeyValueObservable *, const QString &key) {
             if (key == QLatin1String(GlobalSettingsView::showPathKey))
                 runOnMainThreadAsync([] { PreviewTableViewController::shared().updateColumns(); });
             parameterChanged(key);
         }))
        m_ownObservations.push_back(std::move(o));
    for (auto &o : m_compositeAction->registerObserverForAllValues([this](KeyValueObservable *, const QString &key) {
             if (key == QLatin1String(CompositeAction::popupIndexKey))
                 switchAction();
             else
                 parameterChanged(key);
         }))
        m_ownObservations.push_back(std::move(o));
    if (const ActionPtr current = m_compositeAction->getCurrentAction())
        observeAllParameters(current);

    const WaitingViewParts waiting = installWaitingView(m_waitingTab);
    m_waitingHeader = waiting.header;
    m_waitingProgress = waiting.progressIndicator;
    m_waitingStatusLine = waiting.statusLine;
    PreviewTableViewController &table = PreviewTableViewController::shared();
    table.setHost(this);
    installPreviewTable(m_previewTableContainer, table.view());
    m_splitView->setSizes({1, 0}); // the info pane starts collapsed
    m_infoPaneToggle = InfoPaneToggleAccessory::install(m_window, m_splitView, [this] { togglePreviewPane(); });
    if (m_operationMode == dropletEditMode)
        presentDropletEditing();

    m_hasFinishedInitializing = true;
    updateAll();

    if (m_operationMode == dropletRunMode) {
        // Installed as the window would install it: what the action's activation changes (folder
        // processing, for one) holds for the run too.
        activateView();
        m_window->hide();
    } else {
        switchAction();
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
        restoreWindowPosition();
        m_globalSettings->setParameterList(m_globalSettings->parameterList());
    }
    MailingListManager::sharedInstance().offerAtLaunch(m_operationMode != dropletRunMode);
    ProcessingEngine::shared().startListening();
}

void MainController::setDropletLaunch(DropletLaunch launch, std::optional<QVariantMap> handOver,
                                      const QString &handOverError)
{
    m_dropletLaunch = launch;
    m_directHandOver = std::move(handOver);
    m_directHandOverError = handOverError;
}

std::optional<QVariant> MainController::takeHandOverFromDefaults()
{
    // The droplet program wrote it from another process.
    defaults().synchronize();
    const QString key = QString::fromLatin1(dropletSettingsKey);
    const QVariant value = defaults().storedObject(key);
    if (!value.isValid())
        return std::nullopt;
    // Taken out before anything uses it: whatever happens next, it is never run twice.
    if (!defaults().removeObject(key))
        systemLog(QStringLiteral("The droplet hand-over could not be removed from \"%1\".").arg(defaults().filePath()));
    if (value.typeId() == QMetaType::QVariantMap && value.toMap().isEmpty())
        return std::nullopt;
    return value;
}

bool MainController::readSettingsFromDroplet()
{
    m_operationMode = normalMode;
    const bool forDroplet = m_dropletLaunch != DropletLaunch::none;
    std::optional<QVariant> raw;
    if (m_dropletLaunch == DropletLaunch::direct) {
        if (m_directHandOver)
            raw = QVariant(*m_directHandOver);
    } else {
        raw = takeHandOverFromDefaults();
    }
    if (!raw) {
        if (!forDroplet)
            return true;
        const QString reason = m_directHandOverError.isEmpty()
                                   ? tr("The droplet's settings did not reach the application.")
                                   : m_directHandOverError;
        AlertPresenter::Alert alert{tr("The droplet cannot be used."), reason, {tr("OK")}};
        alert.style = AlertPresenter::Style::critical;
        AlertPresenter::present(alert, nullptr);
        return false;
    }
    // The hand-over names the user's files: only the switchable log sees it.
    ov_log("MainController: droplet hand-over: %s",
           qUtf8Printable(QString::fromUtf8(xmlPropertyListData(*raw)).simplified()));
    const DropletHandOverCheck check =
        DropletHandOverReader::check(*raw, m_dropletLaunch != DropletLaunch::direct);
    if (!check.handOver) {
        AlertPresenter::Alert alert{check.stale ? tr("The files of an earlier droplet run were not processed.")
                                                : tr("The droplet cannot be used."),
                                    check.stale ? check.problem
                                                : check.problem + QStringLiteral("\n\n")
                                                      + tr("Save the droplet again from %1 to mend it.")
                                                            .arg(applicationProductName()),
                                    {tr("OK")}};
        alert.style = check.stale ? AlertPresenter::Style::informational : AlertPresenter::Style::critical;
        AlertPresenter::present(alert, nullptr);
        // A normal start goes on with the user's own settings; a start for the droplet ends here.
        return !forDroplet;
    }
    const DropletHandOver &handOver = *check.handOver;
    m_compositeAction->setSavesParametersOnSwitch(false);
    m_compositeAction->setFlatParameterList(handOver.compositeAction);
    if (handOver.globalSettings)
        m_globalSettings->setParameterList(*handOver.globalSettings);
    m_dropletSettingsPath = handOver.settingsPlistPath;
    if (!handOver.files.isEmpty()) {
        m_operationMode = dropletRunMode;
        addFilePaths(handOver.files, true);
    } else {
        m_operationMode = dropletEditMode;
    }
    return true;
}

void MainController::presentDropletEditing()
{
    if (!showDropletEditModeInfo())
        return;
    m_window->setWindowTitle(tr("Editing %@ Droplet").replace(QLatin1String("%@"), applicationProductName()));
    m_createDropletButton->hide();
    m_okButton->setText(tr("Save"));
}

bool MainController::showDropletEditModeInfo()
{
    const std::optional<int> choice = GenericDontShowAgainDialogController::runUnlessSuppressed(
        QString::fromLatin1(GenericDontShowAgainDialogController::dropletEditModeInformation),
        QString::fromLatin1(GenericDontShowAgainDialogController::dontShowDropletEditInformationAgainKey));
    if (choice == GenericDontShowAgainDialogController::cancel) {
        quitWithoutClosingWindows();
        return false;
    }
    if (choice == GenericDontShowAgainDialogController::help)
        helpActions::showDropletEditModeInfoURL();
    return true;
}

QWidget *MainController::alertParent() const
{
    return m_operationMode == dropletRunMode || !m_window || !m_window->isVisible() ? nullptr : m_window.data();
}

void MainController::quitDropletRun()
{
    ov_log("MainController: the droplet run processes nothing; quitting");
    // The check that stopped the run queued its alert: the user who dropped the files sees why, and the
    // program goes once it has been answered.
    AlertPresenter::afterQueuedAlerts(quitWithoutClosingWindows);
}

QString MainController::dropletProgramPath()
{
    // Uninstalled runs from elsewhere (tests) name it; otherwise it lives beside this program.
    const QString named = qEnvironmentVariable("VARNELLE_DROPLET_PROGRAM");
    if (!named.isEmpty())
        return named;
    return QFileInfo(QCoreApplication::applicationFilePath()).absolutePath() + QLatin1Char('/')
           + QString::fromLatin1(droplet::dropletProgramName);
}

QString MainController::mainProgramPath()
{
    return QCoreApplication::applicationFilePath();
}

QVariantMap MainController::createDropletPropertyList() const
{
    return droplet::makeDropletSettings(m_compositeAction->getFlatParameterList(), m_globalSettings->parameterList(),
                                        mainProgramPath(), QString::fromUtf8(build::appId));
}

QString MainController::saveDropletSettingsToPath(const QString &path) const
{
    return droplet::writeDropletSettings(createDropletPropertyList(), path);
}

namespace {
void showCannotCreateDroplet(const QString &reason, QWidget *parent)
{
    AlertPresenter::Alert alert{
        tr("Cannot create droplet."),
        tr("An error occurred while attempting to create the droplet. You may not have sufficient access privileges for "
           "the containing folder.") + QStringLiteral("\n\n") + reason,
        {tr("OK")}};
    alert.style = AlertPresenter::Style::critical;
    AlertPresenter::present(alert, parent);
}

MainController::DropletLocationChooser &dropletLocationChooser()
{
    static MainController::DropletLocationChooser chooser;
    return chooser;
}

QString runSaveDropletPanel(QWidget *parent)
{
    if (dropletLocationChooser())
        return dropletLocationChooser()(parent);
    QFileDialog panel(parent, tr("Save Droplet"), QDir::homePath());
    panel.setObjectName(QStringLiteral("saveDropletPanel"));
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setFileMode(QFileDialog::AnyFile);
    // Our own question replaces an existing droplet; anything else there is refused.
    panel.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return QString();
    return panel.selectedFiles().first();
}

QStringList runLocateDropletsPanel(QWidget *parent)
{
    QFileDialog panel(parent, tr("Locate Droplets"), QDir::homePath());
    panel.setObjectName(QStringLiteral("locateDropletsPanel"));
    panel.setFileMode(QFileDialog::Directory);
    panel.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly);
    panel.setLabelText(QFileDialog::Accept, tr("Migrate"));
    panel.setToolTip(tr("Please locate one or more droplets you want to migrate to version 7."));
    // Several droplets at once: the folder views of the panel take a multiple selection.
    for (QAbstractItemView *view : panel.findChildren<QAbstractItemView *>())
        if (qobject_cast<QListView *>(view) || qobject_cast<QTreeView *>(view))
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    panel.exec();
    // The answer is not examined: after Cancel nothing is chosen.
    return panel.result() == QDialog::Accepted ? panel.selectedFiles() : QStringList();
}
} // namespace

void MainController::setDropletLocationChooser(DropletLocationChooser chooser)
{
    dropletLocationChooser() = std::move(chooser);
}

bool MainController::createDroplet()
{
    validateActionList();
    const std::optional<int> choice = GenericDontShowAgainDialogController::runUnlessSuppressed(
        QString::fromLatin1(GenericDontShowAgainDialogController::dropletInformation),
        QString::fromLatin1(GenericDontShowAgainDialogController::dontShowDropletInformationAgainKey), m_window);
    if (choice == GenericDontShowAgainDialogController::cancel)
        return false;
    if (choice == GenericDontShowAgainDialogController::help) {
        helpActions::showHelpForDropletCreationURL();
        return false;
    }
    // A droplet run never asks about data loss, so it is asked here, once, for the droplet.
    const ActionPtr action = m_compositeAction->getCurrentAction();
    if (action && action->shouldShowDataLossWarning() && !DataLossAlert::shared().show())
        return false;
    const QString program = dropletProgramPath();
    if (!QFileInfo(program).isExecutable()) {
        showCannotCreateDroplet(tr("The droplet program \"%1\" is missing.").arg(program), m_window);
        return false;
    }
    const QString chosen = runSaveDropletPanel(m_window);
    if (chosen.isEmpty())
        return false;
    const QString path = droplet::dropletPathForChosenName(chosen);
    const QFileInfo target(path);
    bool replace = false;
    if (target.exists() || target.isSymLink()) {
        if (!droplet::isDropletFolder(path)) {
            AlertPresenter::Alert alert{tr("Cannot create droplet."),
                                        tr("\"%1\" already exists and is not a droplet, so it is left as it is. Choose "
                                           "another name.")
                                            .arg(path),
                                        {tr("OK")}};
            alert.style = AlertPresenter::Style::critical;
            AlertPresenter::present(alert, m_window);
            return false;
        }
        AlertPresenter::Alert question{tr("A droplet named \"%1\" already exists.").arg(target.fileName()),
                                       tr("Do you want to replace it? The existing droplet is moved to the trash."),
                                       {tr("Replace"), tr("Cancel")}};
        question.escapeButton = 1;
        if (AlertPresenter::present(question, m_window).button != 0)
            return false;
        replace = true;
    }
    const QString error = droplet::buildDroplet(path, createDropletPropertyList(), program, replace);
    if (!error.isEmpty()) {
        showCannotCreateDroplet(error, m_window);
        return false;
    }
    ov_log("MainController: droplet saved at %s", qUtf8Printable(path));
    return true;
}

void MainController::migrateDroplet()
{
    const QStringList chosen = runLocateDropletsPanel(m_window);
    if (chosen.isEmpty())
        return;
    migrateDroplets(chosen);
}

bool MainController::migrateDroplets(const QStringList &paths)
{
    const droplet::MigrationManager::Target target{mainProgramPath(), QString::fromUtf8(build::appId),
                                                   dropletProgramPath()};
    bool allSucceeded = true;
    for (const QString &path : paths) {
        QString error;
        if (!droplet::MigrationManager::migrateDroplet(path, target, &error)) {
            allSucceeded = false;
            systemLog(QStringLiteral("A droplet was not migrated: %1").arg(error));
        }
    }
    AlertPresenter::Alert alert = allSucceeded
                                      ? AlertPresenter::Alert{tr("Success"), tr("All droplets were successfully converted."), {tr("OK")}}
                                      : AlertPresenter::Alert{tr("An error occurred"),
                                                              tr("At least one droplet could not be converted correctly."),
                                                              {tr("OK")}};
    alert.style = allSucceeded ? AlertPresenter::Style::informational : AlertPresenter::Style::critical;
    AlertPresenter::present(alert, m_window);
    return allSucceeded;
}

std::optional<qint64> MainController::runDropletFromRunningInstance(const QString &settingsPath, const QStringList &files)
{
    ov_log("MainController: a droplet hands over %lld item(s)", static_cast<long long>(files.size()));
    const QStringList arguments = QStringList{QString::fromLatin1(dropletRunArgument), settingsPath, QStringLiteral("--")} + files;
    qint64 pid = 0;
    if (QProcess::startDetached(mainProgramPath(), arguments, QString(), &pid))
        return pid;
    AlertPresenter::Alert alert{tr("The droplet cannot be used."),
                                tr("The droplet's files could not be processed: %1 could not be started.")
                                    .arg(applicationProductName()),
                                {tr("OK")}};
    alert.style = AlertPresenter::Style::critical;
    AlertPresenter::present(alert, alertParent());
    return std::nullopt;
}

void MainController::showInstallationHelp()
{
    helpActions::showHelpForInstallationURL();
}

void MainController::showForceUpdateHelp()
{
    helpActions::showHelpForForceUpdateSettingURL();
}

void MainController::showPreferencesDialog()
{
    PreferencesController::showPreferencesDialog(m_softwareUpdater, {}, m_window);
}

void MainController::collectDebuggingInformation()
{
    ErrorReportManager::writeErrorReport();
}

void MainController::fillActionPopUp()
{
    m_actionPopUp->clear();
    ActionList &registry = ActionList::sharedActionList();
    const QStringList titles = registry.popUpMenuItems();
    auto *model = qobject_cast<QStandardItemModel *>(m_actionPopUp->model());
    for (int i = 0; i < titles.size(); ++i) {
        if (titles[i].isEmpty()) {
            m_actionPopUp->insertSeparator(m_actionPopUp->count());
            continue;
        }
        m_actionPopUp->addItem(titles[i]);
        // An action that this build does not have is listed but cannot be picked.
        if (model && !registry.isActionAvailable(registry.nameForPopUpIndex(i)))
            model->item(i)->setEnabled(false);
    }
    m_actionPopUp->setCurrentIndex(m_compositeAction->popupIndex());
}

bool MainController::applicationShouldTerminate()
{
    updateAll();
    // Only what was loaded is saved: a start that ended early (a droplet that could not be used) leaves
    // the stored settings as they are.
    if (m_operationMode == normalMode && m_settingsLoaded) {
        ActionList::sharedActionList().saveActionParametersToPreferences(*m_globalSettings);
        m_compositeAction->saveToPreferences();
        saveWindowPosition();
    }
    return true;
}

void MainController::saveWindowPosition()
{
    const QPoint topLeft = m_window ? m_window->frameGeometry().topLeft() : QPoint();
    defaults().setValues({{QString::fromLatin1(windowPositionXKey), double(float(topLeft.x()))},
                          {QString::fromLatin1(windowPositionYKey), double(float(topLeft.y()))}});
    defaults().synchronize();
}

void MainController::restoreWindowPosition()
{
    if (!m_window || !defaults().contains(QString::fromLatin1(windowPositionXKey)))
        return;
    const double x = defaults().doubleValue(QString::fromLatin1(windowPositionXKey)).value_or(0);
    const double y = defaults().doubleValue(QString::fromLatin1(windowPositionYKey)).value_or(0);
    m_window->move(clampedToVisibleScreens(QPoint(int(float(x)), int(float(y))), m_window->frameGeometry().size()));
}

bool MainController::addFilePaths(const QStringList &paths, bool interactive)
{
    const SourceListData::Intake intake = DataModel::shared().sourceList.addPaths(paths, VolumeChecker::sharedInstance());
    const bool overlap = interactive && intake.overlapping > 0;
    const bool readOnly = interactive && intake.onReadOnlyVolume > 0;
    if (!interactive)
        for (int i = 0; i < intake.overlapping; ++i)
            AlertPresenter::current().beep();
    if (readOnly)
        AlertPresenter::current().show(
            {tr("Some files could not be added because they are on a read-only volume."),
             tr("Files on a read-only volume cannot be changed, so you will need to copy them to a read/write disk (like "
                "your primary hard drive) before you can change them."),
             {tr("OK")}},
            alertParent());
    if (overlap)
        AlertPresenter::current().show({tr("Some files could not be added."),
                                        tr("You cannot add files that are located in folders that are already in the list. "
                                           "This would compromise the \"Process Subfolders\" feature."),
                                        {tr("OK")}},
                                       alertParent());
    return true;
}

bool MainController::openFiles(const QStringList &paths)
{
    if (!m_hasFinishedInitializing) {
        addFilePaths(paths, true);
        return true;
    }
    addFilePaths(paths, m_operationMode == normalMode);
    initiateDelayedPreviewUpdate();
    if (m_window && m_operationMode != dropletRunMode) {
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
    }
    return true;
}

void MainController::showFileDialog()
{
    AddPanel panel(m_window, m_globalSettings->lastHomeDirectory());
    const bool chosen = panel.exec() == QDialog::Accepted;
    const QStringList paths = panel.chosenPaths();
    m_globalSettings->setLastHomeDirectory(panel.directory().absolutePath());
    if (chosen)
        addFilePaths(paths, true);
}

void MainController::removeFile()
{
    PreviewTableViewController::shared().removeCurrentlySelectedFile();
}

void MainController::clearList()
{
    CustomFileManager::instance().invalidateCache();
    DataModel::shared().sourceList.clear();
    initiateDelayedPreviewUpdate();
}

void MainController::parameterChanged(const QString &)
{
    initiateDelayedPreviewUpdate();
}

bool MainController::deferredToMainThread(void (MainController::*step)())
{
    if (isMainThread())
        return false;
    QPointer<MainController> self(this);
    runOnMainThreadAsync([self, step] {
        if (self)
            (self->*step)();
    });
    return true;
}

void MainController::switchAction()
{
    if (deferredToMainThread(&MainController::switchAction))
        return;
    if (m_actionPopUp->currentIndex() != m_compositeAction->popupIndex())
        m_actionPopUp->setCurrentIndex(m_compositeAction->popupIndex());
    activateView();
    updatePreview();
}

void MainController::activateView()
{
    const ActionPtr action = m_compositeAction->getCurrentAction();
    if (!action)
        return;
    observeAllParameters(action);
    // The previous action keeps its view; it is only taken out of the window.
    QWidget *previous = m_installedActionView;
    QWidget *view = action->parameterView();
    m_installedActionView = view;
    m_parameterView->setActionView(view);
    // Views of actions switched away from stay alive for a switch back; the controller owns them so
    // that they end with it.
    if (previous && previous != view) {
        previous->hide();
        previous->setParent(m_retiredActionViews);
    }
    action->activate(this);
}

void MainController::initiateDelayedPreviewUpdate()
{
    // Parameters may be written on any thread; the timer belongs to the main thread, where it fires.
    if (deferredToMainThread(&MainController::initiateDelayedPreviewUpdate))
        return;
    if (m_previewTimer->isActive() || !previewsWanted())
        return;
    m_previewTimer->start();
}

bool MainController::isPreviewTimerPending() const
{
    return m_previewTimer->isActive();
}

bool MainController::previewsWanted() const
{
    // A droplet run shows no preview (the engine takes it from its scan to Apply), and a pass started
    // while the program ends would only be cancelled.
    return m_operationMode != dropletRunMode && !m_quitting;
}

void MainController::stopPreviews()
{
    m_quitting = true;
    m_previewTimer->stop();
}

void MainController::updatePreview()
{
    m_previewTimer->stop();
    if (!previewsWanted())
        return;
    ProcessingEngine::shared().launchPreparePreviewOperation(m_compositeAction->getCurrentAction());
}

void MainController::showPreview()
{
    ProcessingEngine::shared().updatePreviewTable();
}

void MainController::updateAll()
{
    if (const ActionPtr current = m_compositeAction->getCurrentAction())
        current->validateNow();
}

bool MainController::validateActionList()
{
    updateAll();
    return true;
}

bool MainController::isPreviewEmpty() const
{
    const auto list = ProcessingEngine::shared().currentFileList();
    return !list || list->files().empty();
}

void MainController::togglePreviewPane()
{
    m_splitView->togglePane();
}

void MainController::showPreviewPopOver(QWidget *callingView, const QString &path)
{
    PopOverPreviewViewController::showPreviewPopOver(m_window, callingView, path);
}

void MainController::observeAllParameters(const std::shared_ptr<Action> &action)
{
    if (!action)
        return;
    std::erase_if(m_observedActions, [](const ObservedAction &o) { return o.action.expired(); });
    for (const ObservedAction &o : m_observedActions)
        if (o.action.lock() == action)
            return;
    ObservedAction observed{action, action->registerObserverForAllValues(
                                        [this](KeyValueObservable *, const QString &key) { parameterChanged(key); })};
    m_observedActions.push_back(std::move(observed));
}

void MainController::disableApplyButton()
{
    m_okButton->setEnabled(false);
}

void MainController::enableApplyButton()
{
    m_okButton->setEnabled(true);
}

void MainController::switchToWaitingTabItem()
{
    ProcessingEngine::shared().statusUpdateManager().logToWaitingScreen();
    m_tabs->setCurrentWidget(m_waitingTab);
    if (m_waitingProgress)
        m_waitingProgress->setRange(0, 0);
}

void MainController::switchToPreviewTabItem()
{
    ProcessingEngine::shared().statusUpdateManager().logToStatusLine();
    m_tabs->setCurrentWidget(m_previewTab);
    // A determinate bar does not animate while the screen is hidden.
    if (m_waitingProgress)
        m_waitingProgress->setRange(0, 1);
}

void MainController::showProgressWindow()
{
    // A new sheet for every run; the previous one goes once this run's has taken its place.
    if (m_performWindow)
        m_performWindow->deleteLater();
    m_performWindow = PerformWindow::makeWindow(m_operationMode == dropletRunMode ? nullptr : m_window.data());
}

PerformWindow *MainController::getPerformWindow() const
{
    return m_performWindow;
}

QWidget *MainController::mainWindowWidget() const
{
    return m_window;
}

bool MainController::setPhaseFromDroplet(const QString &text)
{
    if (!m_performWindow)
        return false;
    m_performWindow->performViewController()->setPhaseFromDroplet(text);
    return true;
}

bool MainController::setProgressMessageFromDroplet(const QString &text, int count)
{
    if (!m_performWindow)
        return false;
    m_performWindow->performViewController()->setProgressMessageFromDroplet(text, count);
    return true;
}

void MainController::ok()
{
    // A field being edited hands its value over first.
    if (m_window)
        m_window->setFocus();
    if (m_operationMode == dropletEditMode) {
        updateAll();
        const QString error = saveDropletSettingsToPath(m_dropletSettingsPath);
        if (!error.isEmpty()) {
            // The droplet keeps its old settings; the window stays so that nothing of the edit is lost.
            AlertPresenter::Alert alert{tr("The droplet could not be saved."), error, {tr("OK")}};
            alert.style = AlertPresenter::Style::critical;
            AlertPresenter::present(alert, m_window);
            return;
        }
        quitWithoutClosingWindows();
        return;
    }
    if (m_globalSettings->shouldQuitAfterProcessing() != 0) {
        updateAll();
        if (applyCurrentSettings())
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return;
    }
    apply(this);
    if (m_globalSettings->shouldClearListAfterProcessing())
        clearList();
}

void MainController::apply(QObject *)
{
    ov_log("MainController: Apply on thread %p", static_cast<void *>(QThread::currentThread()));
    if (m_operationMode != dropletRunMode)
        updateAll();
    applyCurrentSettings();
    if (m_operationMode == dropletRunMode && !m_runStarted) {
        // A check stopped the run (its alert has been shown): nothing is left running out of sight.
        quitDropletRun();
        return;
    }
    // The run has ended (its worker is joined): what it changed is read afresh from here on.
    CustomFileManager::instance().invalidateCache();
    if (m_operationMode != dropletRunMode) {
        ProcessingEngine::shared().launchScanOperation();
        showPreview();
    }
}

bool MainController::applyCurrentSettings()
{
    m_runStarted = false;
    if (m_runInProgress.load())
        return false;
    validateActionList();
    if (m_window)
        m_window->setFocus();
    const ActionPtr action = m_compositeAction->getCurrentAction();
    if (!action || !action->shouldApplyCurrentSettingsProceedGivenInputControls())
        return false;
    const std::shared_ptr<const FileList> list = ProcessingEngine::shared().currentFileList();
    m_numberOfItemsToProcess = list ? qint64(list->files().size()) : 0;

    if (m_globalSettings->shouldProcessFiles() == 0 && m_globalSettings->shouldProcessFolders() == 0) {
        AlertPresenter::Alert alert{
            tr("Inconsistent Settings."),
            tr("Your current settings indicate that you have chosen to process neither files nor folders, resulting in "
               "no files being selected.\n\nYou can decide to rename only files, only folders or rename both by using "
               "the checkboxes below the preview.\n\nPressing the OK button will select both checkboxes."),
            {tr("OK")}};
        alert.style = AlertPresenter::Style::informational;
        AlertPresenter::present(alert, alertParent());
        m_globalSettings->setShouldProcessFiles(1);
        m_globalSettings->setShouldProcessFolders(1);
        return false;
    }
    if (m_numberOfItemsToProcess == 0) {
        AlertPresenter::Alert alert{
            tr("There were no files selected for processing."),
            tr("There are several ways in which you can select the files that you wish to process.\n\nIf you are unsure "
               "on how to select files for processing, you can use the Help button below to learn about the different "
               "ways this can be achieved."),
            {tr("OK"), tr("Help")}};
        alert.style = AlertPresenter::Style::informational;
        if (AlertPresenter::present(alert, alertParent()).button == 1)
            helpActions::showHelpForFileSelectionURL();
        return false;
    }
    if (action->shouldShowDataLossWarning() && m_operationMode != dropletRunMode && !DataLossAlert::shared().show())
        return false;

    // Everything the worker reads is gathered here, on the main thread, before it starts.
    ProcessingRunSettings settings;
    settings.numberOfItemsToProcess = m_numberOfItemsToProcess;
    settings.showSummary = m_globalSettings->getShowSummary() != 0;
    settings.forceFinderUpdate = m_globalSettings->shouldForceFinderUpdate() != 0;
    settings.alertParent = alertParent();
    settings.parameters = m_compositeAction->takeParameterSnapshot();

    ov_log("MainController: processing %lld items", static_cast<long long>(m_numberOfItemsToProcess));
    // A droplet run's sheet has been up since its scan began.
    if (m_operationMode != dropletRunMode || !m_performWindow)
        showProgressWindow();
    PerformWindow *sheet = m_performWindow;
    sheet->performViewController()->configure(m_numberOfItemsToProcess);
    m_processingResult = false;
    m_runEnded = false;
    m_runInProgress = true;
    m_runStarted = true;
    if (m_worker.joinable())
        m_worker.join();
    m_worker = std::thread([this, sheet, settings] { runProcessingInDifferentThread(sheet, settings); });
    sheet->exec();
    // The sheet may close (its OK button) a moment before the worker's end step has run; the worker is
    // waiting for the main thread then, so events are served until it has.
    while (!m_runEnded)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    m_worker.join();
    m_runInProgress = false;
    return m_processingResult;
}

void MainController::runProcessingInDifferentThread(PerformWindow *window, const ProcessingRunSettings &settings)
{
    PerformProgress progress(window->performViewController());
    ProcessingTotals totals;
    const bool result = ProcessingLoop::internalProcess(ProcessingEngine::shared().currentFileList(), *m_compositeAction,
                                                        settings, progress, &totals);
    // The summary's display was queued before this step, so a summary is on screen when it runs.
    runOnMainThreadSync([this, window, result, totals] {
        m_processingResult = result;
        m_lastRunTotals = totals;
        m_runEnded = true;
        if (m_operationMode == dropletRunMode) {
            quitWithoutClosingWindows();
            return;
        }
        if (window->performViewController()->autoDismissWhenFinished()) {
            window->done(QDialog::Accepted);
            ReviewPrompter::shared().performSheetDidClose();
        }
    });
}

void MainController::setStatusLine(const QString &text)
{
    m_statusLine->setText(text);
}

void MainController::setWaitingTabStatusLine(const QString &text)
{
    if (m_waitingStatusLine)
        m_waitingStatusLine->setText(text);
}

void MainController::setWaitingTabHeader(const QString &text)
{
    if (m_waitingHeader)
        m_waitingHeader->setText(text);
}

void MainController::showPreviewNodes(const std::vector<std::shared_ptr<Node>> &nodes)
{
    PreviewTableViewController::shared().setNodes(nodes);
}

void MainController::setRemoveButtonEnabled(bool enabled)
{
    m_deleteButton->setEnabled(enabled);
}

void MainController::setClearButtonEnabled(bool enabled)
{
    m_clearButton->setEnabled(enabled);
}

bool MainController::shouldShowPath() const
{
    return m_globalSettings->shouldShowPath() != 0;
}

bool MainController::eventFilter(QObject *watched, QEvent *event)
{
    // The window is looked at only for the events handled here: while it is being destroyed, its
    // children's removal still passes through this filter, and the window is no QMainWindow any more.
    const QEvent::Type type = event->type();
    const bool handled = type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop
                         || type == QEvent::Close;
    if (handled && watched == m_window) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (!PreviewTableDataSource::filePathsFromMimeData(drag->mimeData()).isEmpty()) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
                return true;
            }
            break;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            const QStringList paths = PreviewTableDataSource::filePathsFromMimeData(drop->mimeData());
            if (paths.isEmpty())
                break;
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            addFilePaths(paths, true);
            showPreview();
            return true;
        }
        case QEvent::Close:
            // Closing the main window ends the application (after the settings are saved).
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace varnelle
