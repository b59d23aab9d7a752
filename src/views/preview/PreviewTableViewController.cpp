#include "views/preview/PreviewTableViewController.h"

#include "core/MainControllerInterface.h"
#include "core/actions/CompositeAction.h"
#include "core/model/DataModel.h"
#include "core/preview/PreviewColumnKeys.h"
#include "core/preview/PreviewData.h"
#include "views/infopane/InfoPaneView.h"
#include "views/preview/DNDArrayController.h"
#include "views/preview/DragAndDropTableView.h"
#include "views/preview/OpaqueTableHeaderView.h"
#include "views/preview/PreviewCellDelegate.h"
#include "views/preview/PreviewColumns.h"
#include "views/preview/PreviewTableDataSource.h"
#include "views/preview/PreviewTableHost.h"
#include "views/support/MacOSXVersion.h"

#include <QEvent>
#include <QHeaderView>
#include <algorithm>
#include <QItemSelectionModel>

namespace varnelle {

PreviewTableViewController &PreviewTableViewController::shared()
{
    static PreviewTableViewController *controller =
        NiblessViewController::make<PreviewTableViewController>(DataModel::shared(), PreviewData::shared()).release();
    return *controller;
}

PreviewTableViewController::PreviewTableViewController(DataModel &dataModel, PreviewData &previewData, PreviewTableHost *host)
    : m_dataModel(dataModel), m_previewData(previewData), m_host(host)
{
}

PreviewTableViewController::~PreviewTableViewController()
{
    delete m_tableView.data();
}

void PreviewTableViewController::setHost(PreviewTableHost *host)
{
    m_host = host;
    if (m_arrayController)
        m_arrayController->setMainController(host);
}

void PreviewTableViewController::build()
{
    auto *table = new DragAndDropTableView;
    m_tableView = table;
    // Nothing of the rows shows behind the column titles.
    table->setHorizontalHeader(new OpaqueTableHeaderView(Qt::Horizontal, table));
    table->setAlternatingRowColors(true);
    m_dataSource = new PreviewTableDataSource(m_previewData, this);
    m_dataSource->setSupportedToolTipSource([]() -> std::pair<QString, QString> {
        MainControllerInterface *main = MainControllerInterface::sharedInstance();
        const auto composite = main ? main->compositeAction() : nullptr;
        const ActionPtr current = composite ? composite->getCurrentAction() : nullptr;
        if (!current)
            return {};
        return {current->confirmedCompatibleToolTipText(), current->confirmedIncompatibleToolTipText()};
    });
    table->setModel(m_dataSource);
    m_arrayController = new DNDArrayController(this);
    m_arrayController->setTableView(table);
    m_arrayController->setMainController(m_host);
    m_arrayController->awakeFromNib();
    table->setItemDelegate(new PreviewCellDelegate(table));
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setWordWrap(true);
    table->setSortingEnabled(false);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setSourceEntriesSource([this] { return !m_dataModel.sourceList.value().isEmpty(); });
    table->setRowsShownSource([this] { return m_rowsShownForList; });
    table->setDarkModeSource([] { return MacOSXVersion::isInDarkMode(); });
    table->verticalHeader()->hide();
    // Every row has the same height: the table never measures rows, whatever their number.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView *header = table->horizontalHeader();
    header->setSectionsMovable(false);
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setMinimumSectionSize(20);
    header->setStretchLastSection(false);
    for (const PreviewColumnLayout &columnLayout : previewColumnLayouts()) {
        const int column = int(columnLayout.id);
        const ColumnWidthLimits limits = columnWidthLimits(columnLayout.id);
        header->resizeSection(column, limits.width);
        header->setSectionResizeMode(column, limits.minWidth == limits.maxWidth ? QHeaderView::Fixed : QHeaderView::Interactive);
    }
    // Resizable columns stay within their limits.
    connect(header, &QHeaderView::sectionResized, this, [this, header](int column, int, int size) {
        // Hiding a column reports a size of 0; that is no resize by the user.
        if (column < 0 || column >= int(previewColumnLayouts().size()) || header->isSectionHidden(column) || size == 0)
            return;
        const ColumnWidthLimits limits = columnWidthLimits(previewColumnLayouts()[std::size_t(column)].id);
        const int clamped = std::clamp(size, limits.minWidth, limits.maxWidth);
        if (clamped != size)
            header->resizeSection(column, clamped);
    });
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableViewSelectionDidChange(); });
    // The columns follow the table's width, as they follow the list of shown columns.
    m_viewport = table->viewport();
    m_viewport->installEventFilter(this);

    QPointer<PreviewTableViewController> self(this);
    m_dataModel.doubleHeightPreview.addHotListener([self](const bool &doubleHeight) {
        if (self && self->m_tableView) {
            self->m_tableView->verticalHeader()->setDefaultSectionSize(PreviewCellDelegate::rowHeight(doubleHeight));
            // The rows the table keeps room for are now of the other height.
            self->m_tableView->updateGeometry();
        }
    });
    // A changed list has no rows of its own until its pass delivers them.
    m_dataModel.sourceList.addColdListener([self](const QStringList &) {
        if (self)
            self->m_rowsShownForList = false;
    });
    m_dataModel.columnList.addHotListener([self](const QStringList &) {
        if (self)
            self->updateColumns();
    });
    setView(table);
}

void PreviewTableViewController::setNodes(std::vector<NodePtr> nodes)
{
    m_dataSource->setNodes(std::move(nodes));
    m_rowsShownForList = true;
    updateAll();
}

void PreviewTableViewController::updateAll()
{
    // The model was reset with its rows; the columns follow, then the Clear button.
    updateColumns();
    m_tableView->viewport()->update();
    if (m_host && m_host->infoPaneView())
        m_host->infoPaneView()->showBlank();
    if (m_host)
        m_host->setClearButtonEnabled(m_dataSource->rowCount() > 0);
}

void PreviewTableViewController::updateColumns()
{
    if (m_host)
        m_host->setRemoveButtonEnabled(false);
    QStringList wanted = m_dataModel.columnList.value();
    wanted << rawValue(PreviewColumnId::currentName);
    const QString pathKey = rawValue(PreviewColumnId::path);
    if (!m_host || m_host->shouldShowPath())
        wanted << pathKey;
    else
        wanted.removeAll(pathKey);
    const bool hasRows = m_dataSource->rowCount() > 0;
    for (const PreviewColumnLayout &columnLayout : previewColumnLayouts())
        m_tableView->setColumnHidden(int(columnLayout.id), !hasRows || !wanted.contains(rawValue(columnLayout.id)));
    sizeColumnsToFit();
}

ColumnWidthLimits PreviewTableViewController::columnWidthLimits(PreviewColumnId id) const
{
    const PreviewColumnLayout &columnLayout = previewColumnLayout(id);
    // Pictures keep their designed width; texts are at least as wide as their widest value in the cells'
    // font (the designed widths were made for a smaller font) and may be widened by dragging.
    if (columnLayout.kind == PreviewCellKind::label || columnLayout.kind == PreviewCellKind::supported)
        return {columnLayout.width, columnLayout.minWidth, columnLayout.maxWidth};
    const QString fontKey = PreviewCellDelegate::cellFont().key();
    if (fontKey != m_measuredFontKey) {
        m_measuredFontKey = fontKey;
        m_minimumWidths.clear();
    }
    auto found = m_minimumWidths.find(int(id));
    if (found == m_minimumWidths.end())
        found = m_minimumWidths.insert(int(id), PreviewCellDelegate::minimumColumnWidth(id));
    const int least = *found;
    const int most = std::max({columnLayout.maxWidth, least, maximumTextColumnWidth});
    return {std::max(columnLayout.width, least), least, most};
}

void PreviewTableViewController::sizeColumnsToFit()
{
    if (!m_tableView)
        return;
    QHeaderView *header = m_tableView->horizontalHeader();
    std::vector<int> shown;
    std::vector<ColumnWidthLimits> limits;
    int nameIndex = -1;
    for (const PreviewColumnLayout &columnLayout : previewColumnLayouts()) {
        const int column = int(columnLayout.id);
        if (m_tableView->isColumnHidden(column))
            continue;
        const ColumnWidthLimits columnLimits = columnWidthLimits(columnLayout.id);
        const int current = std::max(header->sectionSize(column), columnLimits.minWidth);
        if (columnLayout.id == PreviewColumnId::currentName)
            nameIndex = int(shown.size());
        shown.push_back(column);
        // Only the name, path and where-from columns grow with the window; a column the user widened keeps
        // its width until the window gets too narrow for it.
        const bool grows = columnLayout.kind == PreviewCellKind::fileName || columnLayout.kind == PreviewCellKind::path
                           || columnLayout.kind == PreviewCellKind::whereFroms;
        limits.push_back({current, columnLimits.minWidth, grows ? columnLimits.maxWidth : std::max(current, columnLimits.minWidth)});
    }
    if (shown.empty())
        return;
    const int available = m_tableView->viewport()->width();
    std::vector<int> widths = fittedColumnWidths(limits, available);
    // The table fills its width: what the limits leave goes to the name.
    long total = 0;
    for (const int width : widths)
        total += width;
    if (total < available && nameIndex >= 0)
        widths[std::size_t(nameIndex)] += int(available - total);
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (header->sectionSize(shown[i]) != widths[i])
            header->resizeSection(shown[i], widths[i]);
}

bool PreviewTableViewController::eventFilter(QObject *watched, QEvent *event)
{
    // The viewport still sends events (hide) while the table is half destroyed; the stored viewport is
    // compared without touching the table, whose dynamic type is already gone by then.
    if (event->type() == QEvent::Resize && watched == m_viewport.data() && m_tableView)
        sizeColumnsToFit();
    return NiblessViewController::eventFilter(watched, event);
}

QStringList PreviewTableViewController::visibleColumnIdentifiers() const
{
    QStringList shown;
    for (const PreviewColumnLayout &columnLayout : previewColumnLayouts())
        if (!m_tableView->isColumnHidden(int(columnLayout.id)))
            shown << rawValue(columnLayout.id);
    return shown;
}

void PreviewTableViewController::tableViewSelectionDidChange()
{
    const QModelIndexList rows = m_tableView->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        if (m_host) {
            m_host->setRemoveButtonEnabled(false);
            m_host->setClearButtonEnabled(false);
            if (InfoPaneView *pane = m_host->infoPaneView())
                pane->showBlank();
        }
        return;
    }
    const NodePtr node = m_dataSource->nodeAt(rows.first().row());
    if (m_host) {
        m_host->setRemoveButtonEnabled(node && node->isRoot());
        if (InfoPaneView *pane = m_host->infoPaneView())
            pane->showInfo(node);
    }
}

void PreviewTableViewController::removeCurrentlySelectedFile()
{
    const QModelIndexList rows = m_tableView->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    // The row the user selected, from the table's own rows: the engine's list may already be newer.
    const NodePtr node = m_dataSource->nodeAt(rows.first().row());
    if (!node || !node->isRoot())
        return;
    m_dataModel.sourceList.deletePath(node->absolutePath());
}

} // namespace varnelle
