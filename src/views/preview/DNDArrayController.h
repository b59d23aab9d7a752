#pragma once

#include "views/preview/DragAndDropTableView.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

class QDropEvent;
class QMimeData;

namespace varnelle {

class PreviewTableHost;

// Takes the file names dropped on the preview table and hands them to the main controller: the one
// home of drops on the table (table -> array controller -> controller). Drags that carry files are
// offered a copy, except a drag that started in the table itself; a drop adds its files, interactively,
// then shows the preview.
class DNDArrayController : public QObject {
    Q_OBJECT
public:
    explicit DNDArrayController(QObject *parent = nullptr) : QObject(parent) {}

    DragAndDropTableView *tableView() const { return m_tableView; }
    void setTableView(DragAndDropTableView *tableView) { m_tableView = tableView; }
    PreviewTableHost *mainController() const { return m_mainController; }
    void setMainController(PreviewTableHost *controller) { m_mainController = controller; }

    // Once both are set: the table takes drags of file names from now on, and they come here.
    void awakeFromNib();
    // The operation offered to a drag over the table: a copy, or none for a drag from the table itself
    // or one that carries no file.
    Qt::DropAction validateDrop(const QDropEvent &drag) const;
    // Takes a drop: false when the data holds no URL list; otherwise the file paths (possibly none) go to
    // the main controller on the main thread after the drop has returned, and the preview is shown.
    bool acceptDrop(const QMimeData *data);

    // The paths of the local files among the URLs, with the bytes of their names; empty when there are none.
    static QStringList filePathsFromMimeData(const QMimeData *data);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<DragAndDropTableView> m_tableView;
    PreviewTableHost *m_mainController = nullptr;
};

} // namespace varnelle
