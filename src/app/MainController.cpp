#include "app/MainController.h"

#include "app/MainWindow.h"
#include "core/actions/ActionList.h"
#include "core/actions/CompositeAction.h"
#include "core/actions/VRNAGlobalPreferencesPseudoAction.h"
#include "core/engine/ProcessingEngine.h"
#include "core/engine/StatusUpdateManager.h"
#include "core/model/DataModel.h"
#include "core/processing/DataLossAlert.h"
#include "platform/BuildSettings.h"
#include "platform/Log.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/queues/Queues.h"
#include "shell/app/ApplicationNotification.h"
#include "shell/app/MailingListManager.h"
#include "shell/app/ErrorReportManager.h"
#include "shell/app/SandboxHelper.h"
#include "shell/help/HelpActions.h"
#include "views/dialogs/PreferencesController.h"
#include "views/infopane/FilePreview.h"
#include "views/infopane/InfoPaneToggleAccessory.h"
#include "views/infopane/PopOverPreviewViewController.h"
#include "views/custom/PanelViews.h"
#include "views/main/GlobalSettingsView.h"
#include "views/main/MainWindowViews.h"
#include "views/main/ParameterArea.h"
#include "views/preview/DragAndDropTableView.h"
#include "views/preview/PreviewTableViewController.h"
#include "views/support/MacOSXVersion.h"
#include "views/support/ValueTransformers.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>

namespace varnelle {

namespace {
std::atomic<MainController *> g_sharedInstance{nullptr};
} // namespace

void MainController::initialize()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    registerValueTransformers();
    UserDefaults &defaults = UserDefaults::standard();
    defaults.registerDefaults({{QString::fromLatin1(updateCheckIntervalKey), qint64(604800)},
                               {QString::fromLatin1(DataLossAlert::showDataLossWarningDialogKey), true}});
    // The droplet program finds the application here; rewritten at every launch, so a moved copy is found.
    defaults.setValue(QString::fromLatin1(locationKey), QCoreApplication::applicationFilePath());
    defaults.synchronize();
}

MainController *MainController::sharedInstance()
{
    return g_sharedInstance.load();
}

MainController::MainController(DropletLaunch launch)
{
    initialize();
    // The views of actions switched away from wait here, hidden, until they are shown again; they go
    // with the controller (their actions, kept by the registry, hold them only weakly).
    m_retiredActionViews = new QWidget;
    // Published first: actions made from here on are observed by this controller.
    g_sharedInstance.store(this);
    MainControllerInterface::setSharedInstance(this);
    m_globalSettings = std::make_shared<VRNAGlobalPreferencesPseudoAction>();
    m_compositeAction = std::make_shared<CompositeAction>();
    if (launch == DropletLaunch::none)
        buildWindow();
    // Every start has its update checker, a droplet run's too; it reaches the network only when a check
    // is due (the network code is loaded then).
    m_softwareUpdater =
        new SoftwareUpdater(QString::fromUtf8(build::updateFeedUrl), QString::fromUtf8(build::webPageUrl), this);
    m_softwareUpdater->awakeFromNib();
}

MainController::~MainController()
{
    m_apply.joinWorker();
    if (MainControllerInterface::sharedInstance() == this)
        MainControllerInterface::setSharedInstance(nullptr);
    if (g_sharedInstance.load() == this)
        g_sharedInstance.store(nullptr);
    // Without the window the preview table was never made; asking for it here would make it.
    if (m_window) {
        PreviewTableViewController::shared().setHost(nullptr);
        if (DragAndDropTableView *table = PreviewTableViewController::shared().tableView())
            table->setParent(nullptr);
    }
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
    // The preview asks for no height of its own: the settings get theirs first, the preview the rest.
    m_tabs->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    layout->addWidget(m_tabs, 1);
    // The preview's least height is the table's, with the info pane's while it is open.
    keepPreviewLeastHeight(m_tabs, m_splitView, previewMinimumHeight);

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
    m_hasFinishedInitializing = false;
    SandboxHelper::dealWithLaunchFromDiskImage();

    ActionList::sharedActionList().loadActionParametersFromPreferences(*m_globalSettings);
    m_compositeAction->setOwner(this);
    if (!readSettingsFromDroplet()) {
        // A start for a droplet whose settings cannot be used: told, and nothing else happens.
        DropletSession::quitWithoutClosingWindows();
        return;
    }
    const bool dropletRun = operationMode() == dropletRunMode;
    if (!dropletRun && !m_window)
        buildWindow();
    if (m_window)
        for (QAction *item : m_window->menuBar()->actions())
            ApplicationNameSubstitutionManager::sharedInstance().substituteApplicationNameInMenuItem(item);
    if (dropletRun)
        DataModel::shared().setDropletMode();
    if (operationMode() == normalMode) {
        m_compositeAction->loadFromPreferences();
        m_settingsLoaded = true;
    } else {
        m_compositeAction->setSavesParametersOnSwitch(false);
    }
    if (m_window) {
        fillActionPopUp();
        m_globalSettingsView->refresh();
    }

    m_preview.observeSettings();

    if (m_window)
        installWindowParts();
    if (operationMode() == dropletEditMode)
        m_droplet.presentEditing();

    m_hasFinishedInitializing = true;
    updateAll();

    if (dropletRun) {
        // Activated as the window would activate it: what the action's activation changes (folder
        // processing, for one) holds for the run too.
        activateView();
    } else {
        switchAction();
        // Placed before it is shown: the window manager is asked for the frame's corner with the window's
        // first mapping. Moved once it is up, the window itself would be put where its frame was saved,
        // one title bar higher at every launch.
        restoreWindowPosition();
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
        m_globalSettings->setParameterList(m_globalSettings->parameterList());
    }
    MailingListManager::sharedInstance().offerAtLaunch(!dropletRun);
    ProcessingEngine::shared().startListening();
}

void MainController::installWindowParts()
{
    const WaitingViewParts waiting = installWaitingView(m_waitingTab);
    m_waitingHeader = waiting.header;
    m_waitingProgress = waiting.progressIndicator;
    m_waitingStatusLine = waiting.statusLine;
    PreviewTableViewController &table = PreviewTableViewController::shared();
    table.setHost(this);
    installPreviewTable(m_previewTableContainer, table.view());
    m_splitView->setSizes({1, 0}); // the info pane starts collapsed
    m_infoPaneToggle = InfoPaneToggleAccessory::install(m_window, m_splitView, [this] { togglePreviewPane(); });
}

QWidget *MainController::alertParent() const
{
    return operationMode() == dropletRunMode || !m_window || !m_window->isVisible() ? nullptr : m_window.data();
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
    if (operationMode() == normalMode && m_settingsLoaded) {
        ActionList::sharedActionList().saveActionParametersToPreferences(*m_globalSettings);
        m_compositeAction->saveToPreferences();
        saveWindowPosition();
    }
    return true;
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
    if (m_actionPopUp && m_actionPopUp->currentIndex() != m_compositeAction->popupIndex())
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
    // Without the window (a droplet run) the action is activated without its view: nothing shows it,
    // and an action whose activation works on its view makes the view itself.
    if (m_parameterView) {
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
    }
    action->activate(this);
}

void MainController::initiateDelayedPreviewUpdate()
{
    // Parameters may be written on any thread; the timer belongs to the main thread, where it fires.
    if (deferredToMainThread(&MainController::initiateDelayedPreviewUpdate))
        return;
    m_preview.schedule();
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

void MainController::togglePreviewPane()
{
    if (m_splitView)
        m_splitView->togglePane();
}

void MainController::showPreviewPopOver(QWidget *callingView, const QString &path)
{
    PopOverPreviewViewController::showPreviewPopOver(m_window, callingView, path);
}

// The engine reports to the window in every mode; without the window (a droplet run) there is nothing
// to show it on, and nothing of the window is made for it.
void MainController::disableApplyButton()
{
    if (m_okButton)
        m_okButton->setEnabled(false);
}

void MainController::enableApplyButton()
{
    if (m_okButton)
        m_okButton->setEnabled(true);
}

void MainController::switchToWaitingTabItem()
{
    ProcessingEngine::shared().statusUpdateManager().logToWaitingScreen();
    if (m_tabs)
        m_tabs->setCurrentWidget(m_waitingTab);
    if (m_waitingProgress)
        m_waitingProgress->setRange(0, 0);
}

void MainController::switchToPreviewTabItem()
{
    ProcessingEngine::shared().statusUpdateManager().logToStatusLine();
    if (m_tabs)
        m_tabs->setCurrentWidget(m_previewTab);
    // A determinate bar does not animate while the screen is hidden.
    if (m_waitingProgress)
        m_waitingProgress->setRange(0, 1);
}

QWidget *MainController::mainWindowWidget() const
{
    return m_window;
}

void MainController::setStatusLine(const QString &text)
{
    if (m_statusLine)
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
    if (!m_window)
        return;
    PreviewTableViewController::shared().setNodes(nodes);
}

void MainController::setRemoveButtonEnabled(bool enabled)
{
    if (m_deleteButton)
        m_deleteButton->setEnabled(enabled);
}

void MainController::setClearButtonEnabled(bool enabled)
{
    if (m_clearButton)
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
        // Closing the main window ends the application (the settings are saved as the loop ends). Nothing
        // may hold the end back: no window of the program is left to show, and a process without one would
        // go on taking the files of later launches out of sight.
        if (type == QEvent::Close)
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        else if (m_intake.takeDrag(event))
            return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace varnelle
