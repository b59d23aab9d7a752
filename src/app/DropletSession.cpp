// The droplet side of the main controller: a droplet's start (its hand-over read once, the operation mode
// decided from it), its editing, and the droplet commands of the window.
#include "app/DropletSession.h"

#include "app/AppAlert.h"
#include "app/ControllerHost.h"
#include "core/actions/CompositeAction.h"
#include "core/actions/VRNAGlobalPreferencesPseudoAction.h"
#include "core/droplet/DropletHandOver.h"
#include "core/processing/DataLossAlert.h"
#include "droplet/DropletSettings.h"
#include "droplet/HandOverMessage.h"
#include "droplet/MigrationManager.h"
#include "platform/AppText.h"
#include "platform/BuildSettings.h"
#include "platform/FilePath.h"
#include "platform/Log.h"
#include "platform/defaults/PropertyList.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/plain/LocalSocket.h"
#include "shell/controls/AlertPresenter.h"
#include "shell/help/HelpActions.h"
#include "shell/text/Versions.h"
#include "views/dialogs/GenericDontShowAgainDialogController.h"
#include "views/support/FilePanelFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

namespace varnelle {

void DropletSession::quitWithoutClosingWindows()
{
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

void DropletSession::setLaunch(Launch launch, std::optional<QVariantMap> handOver, const QString &handOverError)
{
    m_launch = launch;
    m_directHandOver = std::move(handOver);
    m_directHandOverError = handOverError;
}

std::optional<QVariant> DropletSession::takeHandOverFromDefaults()
{
    // The droplet program wrote it from another process.
    UserDefaults &stored = UserDefaults::standard();
    stored.synchronize();
    const QString key = QString::fromLatin1(ControllerHost::dropletSettingsKey);
    const QVariant value = stored.storedObject(key);
    if (!value.isValid())
        return std::nullopt;
    // Taken out before anything uses it: whatever happens next, it is never run twice.
    if (!stored.removeObject(key))
        systemLog(QStringLiteral("The droplet hand-over could not be removed from \"%1\".").arg(stored.filePath()));
    if (value.typeId() == QMetaType::QVariantMap && value.toMap().isEmpty())
        return std::nullopt;
    return value;
}

bool DropletSession::readHandOver()
{
    m_operationMode = ControllerHost::normalMode;
    const bool forDroplet = m_launch != Launch::none;
    std::optional<QVariant> raw;
    if (m_launch == Launch::direct) {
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
        AlertPresenter::present(appAlert(tr("The droplet cannot be used."), reason, {tr("OK")},
                                         AlertPresenter::Style::critical),
                                nullptr);
        return false;
    }
    // The hand-over names the user's files: only the switchable log sees it.
    if (loggerIsOn()) {
        // Thousands of paths make a long line: it is made in one piece, the heading in front of the text's
        // bytes (spaces in the heading stay single, and the text begins with its declaration).
        const QByteArray xml = xmlPropertyListData(*raw);
        const QByteArray heading = "MainController: droplet hand-over: ";
        ov_log_text(xml.isEmpty() ? QString::fromLatin1(heading) : QString::fromUtf8(heading + xml).simplified());
    }
    const DropletHandOverCheck check =
        DropletHandOverReader::check(*raw, m_launch != Launch::direct);
    if (!check.handOver) {
        // The user may have several droplets: the one refused is named by its folder when the hand-over
        // says where its settings file is.
        QString which;
        if (raw->typeId() == QMetaType::QVariantMap) {
            const std::optional<QString> settingsFile = droplet::pathFromHandOverValue(
                raw->toMap().value(QString::fromLatin1(droplet::settingsPlistPathKey)));
            if (settingsFile && settingsFile->startsWith(QLatin1Char('/')))
                which = tr("The droplet: \"%1\"").arg(QFileInfo(*settingsFile).path()) + QStringLiteral("\n\n");
        }
        const AlertPresenter::Alert alert =
            appAlert(check.stale ? tr("The files of an earlier droplet run were not processed.")
                                 : tr("The droplet cannot be used."),
                     check.stale ? check.problem
                                 : which + check.problem + QStringLiteral("\n\n")
                                       + tr("Save the droplet again from %1 to mend it.").arg(applicationProductName()),
                     {tr("OK")}, check.stale ? AlertPresenter::Style::informational : AlertPresenter::Style::critical);
        AlertPresenter::present(alert, nullptr);
        // A normal start goes on with the user's own settings; a start for the droplet ends here.
        return !forDroplet;
    }
    const DropletHandOver &handOver = *check.handOver;
    m_controller.compositeAction()->setSavesParametersOnSwitch(false);
    m_controller.compositeAction()->setFlatParameterList(handOver.compositeAction);
    if (handOver.globalSettings)
        m_controller.globalSettings()->setParameterList(*handOver.globalSettings);
    m_settingsPath = handOver.settingsPlistPath;
    if (!handOver.files.isEmpty()) {
        m_operationMode = ControllerHost::dropletRunMode;
        m_controller.addFilePaths(handOver.files, true);
    } else {
        m_operationMode = ControllerHost::dropletEditMode;
    }
    return true;
}

void DropletSession::presentEditing()
{
    if (!showEditModeInfo())
        return;
    m_controller.window()->setWindowTitle(
        tr("Editing %@ Droplet").replace(QLatin1String("%@"), applicationProductName()));
    m_controller.createDropletButton()->hide();
    m_controller.okButton()->setText(tr("Save"));
}

bool DropletSession::showEditModeInfo()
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

void DropletSession::saveEditedSettings()
{
    m_controller.updateAll();
    const QString error = saveSettingsToPath(m_settingsPath);
    if (!error.isEmpty()) {
        // The droplet keeps its old settings; the window stays so that nothing of the edit is lost.
        AlertPresenter::present(appAlert(tr("The droplet could not be saved."), error, {tr("OK")},
                                         AlertPresenter::Style::critical),
                                m_controller.window());
        return;
    }
    quitWithoutClosingWindows();
}

void DropletSession::quitRun()
{
    ov_log("MainController: the droplet run processes nothing; quitting");
    // The check that stopped the run queued its alert: the user who dropped the files sees why, and the
    // program goes once it has been answered.
    AlertPresenter::afterQueuedAlerts(quitWithoutClosingWindows);
}

QString DropletSession::dropletProgramPath()
{
    // Uninstalled runs from elsewhere (tests) name it; otherwise it lives beside this program.
    const QString named = qEnvironmentVariable("VARNELLE_DROPLET_PROGRAM");
    if (!named.isEmpty())
        return named;
    return QFileInfo(QCoreApplication::applicationFilePath()).absolutePath() + QLatin1Char('/')
           + QString::fromLatin1(droplet::dropletProgramName);
}

QString DropletSession::mainProgramPath()
{
    return QCoreApplication::applicationFilePath();
}

QVariantMap DropletSession::createPropertyList() const
{
    return droplet::makeDropletSettings(m_controller.compositeAction()->getFlatParameterList(),
                                        m_controller.globalSettings()->parameterList(), mainProgramPath(),
                                        QString::fromUtf8(build::appId));
}

QString DropletSession::saveSettingsToPath(const QString &path) const
{
    return droplet::writeDropletSettings(createPropertyList(), path);
}

namespace {
void showCannotCreateDroplet(const QString &reason, QWidget *parent)
{
    AlertPresenter::present(
        appAlert(tr("Cannot create droplet."),
                 tr("An error occurred while attempting to create the droplet. You may not have sufficient access "
                    "privileges for the containing folder.") + QStringLiteral("\n\n") + reason,
                 {tr("OK")}, AlertPresenter::Style::critical),
        parent);
}

DropletSession::LocationChooser &dropletLocationChooser()
{
    static DropletSession::LocationChooser chooser;
    return chooser;
}

// Qt's panel reads a name in double quotes as one of several names ('My "Odd" droplet' becomes "Odd"): a
// name holding a quote is taken whole, in the folder the panel shows. A folder's path or name typed goes
// into that folder with the name field emptied: Qt's panel would keep the path there, and the name typed
// next would be glued to it, a droplet beside the folder instead of in it. An existing droplet is a folder
// too, and is the one chosen, to be replaced. Other names go Qt's own way.
class SaveDropletPanel : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    QString chosenPath() const
    {
        if (!m_typedWhole.isEmpty())
            return m_typedWhole;
        return selectedFiles().value(0);
    }
    void accept() override
    {
        const auto *field = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        const QString typed = field ? field->text() : QString();
        m_typedWhole.clear();
        if (const QString folder = folderTypedInPanel(typed, directory().absolutePath()); !folder.isEmpty()) {
            if (!droplet::isDropletFolder(folder)) {
                enterFolderInPanel(*this, folder);
                return;
            }
            m_typedWhole = folder;
            QDialog::accept();
            return;
        }
        if (!typed.contains(QLatin1Char('"'))) {
            QFileDialog::accept();
            return;
        }
        m_typedWhole = QDir(directory()).absoluteFilePath(typed);
        QDialog::accept();
    }

private:
    QString m_typedWhole;
};

QString runSaveDropletPanel(QWidget *parent)
{
    if (dropletLocationChooser())
        return dropletLocationChooser()(parent);
    SaveDropletPanel panel(parent, tr("Save Droplet"), QDir::homePath());
    panel.setObjectName(QStringLiteral("saveDropletPanel"));
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setFileMode(QFileDialog::AnyFile);
    // Our own question replaces an existing droplet; anything else there is refused.
    panel.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    if (panel.exec() != QDialog::Accepted)
        return QString();
    return panel.chosenPath();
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

void DropletSession::setLocationChooser(LocationChooser chooser)
{
    dropletLocationChooser() = std::move(chooser);
}

bool DropletSession::createDroplet()
{
    m_controller.validateActionList();
    const std::optional<int> choice = GenericDontShowAgainDialogController::runUnlessSuppressed(
        QString::fromLatin1(GenericDontShowAgainDialogController::dropletInformation),
        QString::fromLatin1(GenericDontShowAgainDialogController::dontShowDropletInformationAgainKey),
        m_controller.window());
    if (choice == GenericDontShowAgainDialogController::cancel)
        return false;
    if (choice == GenericDontShowAgainDialogController::help) {
        helpActions::showHelpForDropletCreationURL();
        return false;
    }
    // A droplet run never asks about data loss, so it is asked here, once, for the droplet.
    const ActionPtr action = m_controller.compositeAction()->getCurrentAction();
    if (action && action->shouldShowDataLossWarning() && !DataLossAlert::shared().show())
        return false;
    const QString program = dropletProgramPath();
    if (!QFileInfo(program).isExecutable()) {
        showCannotCreateDroplet(tr("The droplet program \"%1\" is missing.").arg(program), m_controller.window());
        return false;
    }
    const QString chosen = runSaveDropletPanel(m_controller.window());
    if (chosen.isEmpty())
        return false;
    const QString path = droplet::dropletPathForChosenName(chosen);
    const QFileInfo target(path);
    bool replace = false;
    if (target.exists() || target.isSymLink()) {
        if (!droplet::isDropletFolder(path)) {
            AlertPresenter::present(appAlert(tr("Cannot create droplet."),
                                             tr("\"%1\" already exists and is not a droplet, so it is left as it is. "
                                                "Choose another name.")
                                                 .arg(path),
                                             {tr("OK")}, AlertPresenter::Style::critical),
                                    m_controller.window());
            return false;
        }
        AlertPresenter::Alert question =
            appAlert(tr("A droplet named \"%1\" already exists.").arg(target.fileName()),
                     tr("Do you want to replace it? The existing droplet is moved to the trash."),
                     {tr("Replace"), tr("Cancel")});
        question.escapeButton = 1;
        if (AlertPresenter::present(question, m_controller.window()).button != 0)
            return false;
        replace = true;
    }
    const QString error = droplet::buildDroplet(path, createPropertyList(), program, replace);
    if (!error.isEmpty()) {
        showCannotCreateDroplet(error, m_controller.window());
        return false;
    }
    ov_log("MainController: droplet saved at %s", qUtf8Printable(path));
    return true;
}

void DropletSession::migrateDroplet()
{
    const QStringList chosen = runLocateDropletsPanel(m_controller.window());
    if (chosen.isEmpty())
        return;
    migrateDroplets(chosen);
}

bool DropletSession::migrateDroplets(const QStringList &paths)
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
    const AlertPresenter::Alert alert =
        allSucceeded ? appAlert(tr("Success"), tr("All droplets were successfully converted."), {tr("OK")},
                                AlertPresenter::Style::informational)
                     : appAlert(tr("An error occurred"), tr("At least one droplet could not be converted correctly."),
                                {tr("OK")}, AlertPresenter::Style::critical);
    AlertPresenter::present(alert, m_controller.window());
    return allSucceeded;
}

std::optional<qint64> DropletSession::runFromRunningInstance(const QString &settingsPath, const QStringList &files)
{
    ov_log("MainController: a droplet hands over %lld item(s)", static_cast<long long>(files.size()));
    // The run gets its files as the droplet program hands them to a program it starts: a private file on
    // its standard input. Arguments would be re-encoded as text (a name that is not UTF-8 would name
    // another file) and are limited in size (a drop of many thousands of files would not start at all).
    QString problem;
    const QString handOverFile = handover::writeHandOverFile(handover::encodeDropletRun(settingsPath, files), &problem);
    if (!handOverFile.isEmpty()) {
        QProcess run;
        run.setProgram(mainProgramPath());
        run.setArguments({QString::fromLatin1(handover::standardInputArgument)});
        run.setStandardInputFile(handOverFile);
        qint64 pid = 0;
        const bool started = run.startDetached(&pid);
        // The program started holds the file open as its standard input; its name is no longer needed.
        plain::removePrivateFile(nativePath(handOverFile).toStdString());
        if (started)
            return pid;
    } else {
        systemLog(QStringLiteral("The droplet's files could not be written down for its run: %1").arg(problem));
    }
    AlertPresenter::present(appAlert(tr("The droplet cannot be used."),
                                     tr("The droplet's files could not be processed: %1 could not be started.")
                                         .arg(applicationProductName()),
                                     {tr("OK")}, AlertPresenter::Style::critical),
                            m_controller.alertParent());
    return std::nullopt;
}

} // namespace varnelle
