#include "views/preview/DNDArrayController.h"

#include "platform/FilePath.h"
#include "platform/queues/Queues.h"
#include "views/preview/DragAndDropTableView.h"
#include "views/preview/PreviewTableHost.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace varnelle {

void DNDArrayController::awakeFromNib()
{
    if (!m_tableView)
        return;
    m_tableView->setAcceptDrops(true);
    m_tableView->viewport()->setAcceptDrops(true);
    m_tableView->setDragDropMode(QAbstractItemView::DropOnly);
    // Ahead of the table's own handling, which would hand the drop to its model.
    m_tableView->viewport()->installEventFilter(this);
}

Qt::DropAction DNDArrayController::validateDrop(const QDropEvent &drag) const
{
    const QObject *source = drag.source();
    if (source && m_tableView && (source == m_tableView || source == m_tableView->viewport()))
        return Qt::IgnoreAction;
    // The table takes drags of file names only; anything else is not offered to it.
    if (filePathsFromMimeData(drag.mimeData()).isEmpty())
        return Qt::IgnoreAction;
    return Qt::CopyAction;
}

bool DNDArrayController::acceptDrop(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return false;
    const QStringList paths = filePathsFromMimeData(data);
    // The drop returns first; the controller's checks and alerts follow on the main thread.
    QPointer<DNDArrayController> self(this);
    runOnMainThreadAsync([self, paths] {
        if (!self || !self->m_mainController)
            return;
        self->m_mainController->addFilePaths(paths, true);
        self->m_mainController->showPreview();
    });
    return true;
}

QStringList DNDArrayController::filePathsFromMimeData(const QMimeData *data)
{
    QStringList paths;
    if (!data)
        return paths;
    for (const QUrl &url : data->urls()) {
        if (!url.isValid() || !url.isLocalFile() || url.toLocalFile().isEmpty())
            continue;
        // A file manager writes a name's bytes percent-encoded; read as UTF-8, a name that is not UTF-8
        // would lose its bytes and name no file. A file on another host keeps its network form.
        if (url.host().isEmpty())
            paths << pathFromNative(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
        else
            paths << url.toLocalFile();
    }
    return paths;
}

bool DNDArrayController::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_tableView || watched != m_tableView->viewport())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        const Qt::DropAction action = validateDrop(*drag);
        if (action == Qt::IgnoreAction) {
            drag->ignore();
        } else {
            drag->setDropAction(action);
            drag->accept();
        }
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        if (validateDrop(*drop) != Qt::IgnoreAction && acceptDrop(drop->mimeData())) {
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
        } else {
            drop->ignore();
        }
        return true;
    }
    case QEvent::DragLeave:
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace varnelle
