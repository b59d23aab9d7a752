/*
 * Takes paths from the desktop, a drag or the Add panel and passes them to the controller, while
 * add() puts paths into the shared source list and reports what was refused. What open() does
 * depends on the controller's state: before initialization has finished it only adds, during a run
 * it stores the paths, and otherwise it adds them and refreshes the preview. Stored paths reach
 * the list only through openHeld(), which sends them back through open().
 */
#include "app/FileIntake.h"

#include "app/AppAlert.h"
#include "app/ControllerHost.h"
#include "core/actions/VRNAGlobalPreferencesPseudoAction.h"
#include "core/model/DataModel.h"
#include "metadata/attributes/CustomFileManager.h"
#include "metadata/volumes/VolumeChecker.h"
#include "platform/AppText.h"
#include "shell/controls/AlertPresenter.h"
#include "views/main/AddPanel.h"
#include "views/preview/DNDArrayController.h"
#include "views/preview/PreviewTableViewController.h"

#include <QDragEnterEvent>
#include <QMainWindow>

namespace varnelle {

bool FileIntake::add(const QStringList &paths, bool interactive)
{
    const SourceListData::Intake intake = DataModel::shared().sourceList.addPaths(paths, VolumeChecker::sharedInstance());
    // The refusals are counted for the whole batch, so an interactive call shows at most two
    // alerts: 3 overlapping paths and 2 on a read-only volume give one of each.
    const bool overlap = interactive && intake.overlapping > 0;
    const bool readOnly = interactive && intake.onReadOnlyVolume > 0;
    // Without interaction each overlapping path gives its own beep, so 3 of them beep three times.
    if (!interactive)
        for (int i = 0; i < intake.overlapping; ++i)
            AlertPresenter::current().beep();
    if (readOnly)
        AlertPresenter::current().show(
            appAlert(tr("Some files could not be added because they are on a read-only volume."),
                     tr("Files on a read-only volume cannot be changed, so you will need to copy them to a read/write "
                        "disk (like your primary hard drive) before you can change them."),
                     {tr("OK")}),
            m_controller.alertParent());
    if (overlap)
        AlertPresenter::current().show(
            appAlert(tr("Some files could not be added."),
                     tr("You cannot add files that are located in folders that are already in the list. This would "
                        "compromise the \"Process Subfolders\" feature."),
                     {tr("OK")}),
            m_controller.alertParent());
    return true;
}

bool FileIntake::open(const QStringList &paths)
{
    if (!m_controller.hasFinishedInitializing()) {
        m_controller.addFilePaths(paths, true);
        return true;
    }
    if (m_controller.isRunInProgress()) {
        m_heldDuringRun += paths;
        return true;
    }
    // Outside normal mode the paths are added without interaction, so overlaps beep and no alert
    // interrupts the droplet's work.
    m_controller.addFilePaths(paths, m_controller.operationMode() == ControllerHost::normalMode);
    m_controller.initiateDelayedPreviewUpdate();
    QMainWindow *window = m_controller.window();
    // A droplet run keeps its window as it is; there may also be no window yet.
    if (window && m_controller.operationMode() != ControllerHost::dropletRunMode) {
        window->show();
        window->raise();
        window->activateWindow();
    }
    return true;
}

void FileIntake::openHeld()
{
    if (m_heldDuringRun.isEmpty())
        return;
    // The member is emptied before open() runs, because open() appends to it again if a run is in
    // progress. The paths are then held once more, not twice.
    QStringList held;
    held.swap(m_heldDuringRun);
    open(held);
}

void FileIntake::showFileDialog()
{
    VRNAGlobalPreferencesPseudoAction &settings = *m_controller.globalSettings();
    AddPanel panel(m_controller.window(), settings.lastHomeDirectory());
    const bool chosen = panel.exec() == QDialog::Accepted;
    const QStringList paths = panel.chosenPaths();
    // The folder is remembered after Cancel too, so the next panel starts where the user last
    // looked.
    settings.setLastHomeDirectory(panel.directory().absolutePath());
    if (chosen)
        m_controller.addFilePaths(paths, true);
}

void FileIntake::removeSelected()
{
    PreviewTableViewController::shared().removeCurrentlySelectedFile();
}

void FileIntake::clear()
{
    CustomFileManager::instance().invalidateCache();
    DataModel::shared().sourceList.clear();
    m_controller.initiateDelayedPreviewUpdate();
}

bool FileIntake::takeDrag(QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so this one cast serves both cases.
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (DNDArrayController::filePathsFromMimeData(drag->mimeData()).isEmpty())
            return false;
        // The action is forced to copy whatever the source proposes, since a source told that its
        // files were moved may delete the originals.
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QStringList paths = DNDArrayController::filePathsFromMimeData(drop->mimeData());
        if (paths.isEmpty())
            return false;
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        m_controller.addFilePaths(paths, true);
        m_controller.showPreview();
        return true;
    }
    default:
        return false;
    }
}

} // namespace varnelle
