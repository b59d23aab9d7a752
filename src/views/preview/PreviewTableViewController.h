#pragma once

#include "views/preview/PreviewColumns.h"
#include "views/preview/DragAndDropTableView.h"

#include "core/model/Node.h"
#include "shell/controls/NiblessViewController.h"

#include <QHash>
#include <QPointer>

#include <vector>

namespace varnelle {

class DataModel;
class DNDArrayController;
class PreviewCellDelegate;
class PreviewData;
class PreviewTableDataSource;
class PreviewTableHost;

// The preview table's controller: builds the table with its 24 columns, shows the columns the current
// action's rows carry, forwards the selection to the Remove button and removes the selected entry on
// request. The engine hands it the rows (showPreviewNodes through the main controller).
class PreviewTableViewController : public NiblessViewController {
    Q_OBJECT
public:
    // The one controller of the application, over the shared data model and preview store.
    static PreviewTableViewController &shared();

    explicit PreviewTableViewController(DataModel &dataModel, PreviewData &previewData, PreviewTableHost *host = nullptr);
    ~PreviewTableViewController() override;

    void setHost(PreviewTableHost *host);

    void build() override;
    DragAndDropTableView *tableView() const { return m_tableView; }
    PreviewTableDataSource *previewTableViewDataSource() const { return m_dataSource; }
    // Takes the files dropped on the table to the host.
    DNDArrayController *arrayController() const { return m_arrayController; }

    // Replaces the rows and refreshes the table (main thread).
    void setNodes(std::vector<NodePtr> nodes);
    // Reloads the table, updates the columns and enables Clear when there are rows.
    void updateAll();
    // Shows the columns of the current column list (plus name, and path when wanted); none without rows.
    void updateColumns();
    // Removes the selected row's item from the source list when the user added it.
    void removeCurrentlySelectedFile();
    // The identifiers of the columns now shown, in order.
    QStringList visibleColumnIdentifiers() const;
    // Resizes the shown columns so that together they fill the table's width, within their limits.
    void sizeColumnsToFit();
    // A column's width, least and greatest width in the cells' font of the moment.
    ColumnWidthLimits columnWidthLimits(PreviewColumnId id) const;
    // How wide a text column may be dragged.
    static constexpr int maximumTextColumnWidth = 1000;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void tableViewSelectionDidChange();

    DataModel &m_dataModel;
    PreviewData &m_previewData;
    PreviewTableHost *m_host = nullptr;
    QPointer<DragAndDropTableView> m_tableView;
    QPointer<QWidget> m_viewport;
    PreviewTableDataSource *m_dataSource = nullptr;
    DNDArrayController *m_arrayController = nullptr;
    // Whether a pass has delivered its rows since the source list last changed.
    bool m_rowsShownForList = false;
    // The measured least widths by column, for the font named by the key.
    mutable QString m_measuredFontKey;
    mutable QHash<int, int> m_minimumWidths;
};

} // namespace varnelle
