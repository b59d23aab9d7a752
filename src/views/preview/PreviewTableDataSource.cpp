/*
 * Serves the table's cells from the node list and the preview store. A request for a cell first
 * registers the row's path with the store and then builds the content; when the store calls
 * update() with that path, dataChanged tells the views to ask again. m_observedRows ties the
 * registered paths to their rows, so it has to be emptied, and the store told, before the nodes
 * change or the model goes away.
 */
#include "views/preview/PreviewTableDataSource.h"

#include "core/preview/PreviewColumnKeys.h"
#include "views/preview/PreviewCellContent.h"
#include "views/preview/PreviewColumns.h"
#include "views/support/PlainToolTip.h"


namespace varnelle {

PreviewTableDataSource::PreviewTableDataSource(PreviewData &previewData, QObject *parent)
    : QAbstractTableModel(parent), m_previewData(previewData)
{
}

PreviewTableDataSource::~PreviewTableDataSource()
{
    stopObserving();
}

void PreviewTableDataSource::setNodes(std::vector<NodePtr> nodes)
{
    // Rows go and come as rows: a model reset would also reset the columns' widths and visibility.
    stopObserving();
    // Qt expects a last row no smaller than the first, so an empty list must skip the calls; three
    // nodes give the range 0 to 2.
    if (!m_nodes.empty()) {
        beginRemoveRows({}, 0, int(m_nodes.size()) - 1);
        m_nodes.clear();
        endRemoveRows();
    }
    if (!nodes.empty()) {
        beginInsertRows({}, 0, int(nodes.size()) - 1);
        m_nodes = std::move(nodes);
        endInsertRows();
    }
}

NodePtr PreviewTableDataSource::nodeAt(int row) const
{
    return row >= 0 && std::size_t(row) < m_nodes.size() ? m_nodes[std::size_t(row)] : NodePtr();
}

void PreviewTableDataSource::stopObserving()
{
    for (auto it = m_observedRows.cbegin(); it != m_observedRows.cend(); ++it)
        m_previewData.remove(const_cast<PreviewTableDataSource *>(this), it.key());
    m_observedRows.clear();
}

void PreviewTableDataSource::observeRow(int row) const
{
    const QString &path = m_nodes[std::size_t(row)]->absolutePathRef();
    if (m_observedRows.contains(path))
        return;
    // Noted before the store is called, so that an update() arriving during the registration would
    // already find its row. Views reach this through the const data(), hence the mutable map and
    // the cast.
    m_observedRows.insert(path, row);
    m_previewData.addPreviewDataObserver(const_cast<PreviewTableDataSource *>(this), path);
}

void PreviewTableDataSource::update(const QString &path)
{
    // A path that is not registered, such as one from an earlier node list, is ignored.
    const auto row = m_observedRows.constFind(path);
    if (row == m_observedRows.constEnd())
        return;
    emit dataChanged(index(*row, 0), index(*row, columnCount() - 1));
}

int PreviewTableDataSource::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_nodes.size());
}

int PreviewTableDataSource::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(previewColumnLayouts().size());
}

QVariant PreviewTableDataSource::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    // Requests for other roles, such as fonts or alignment, leave before the row is registered.
    if (role != cellContentRole && role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    observeRow(index.row());
    const Node &node = *m_nodes[std::size_t(index.row())];
    const QString identifier = rawValue(previewColumnLayouts()[std::size_t(index.column())].id);
    std::pair<QString, QString> toolTips;
    if (m_supportedToolTips && previewColumnLayouts()[std::size_t(index.column())].kind == PreviewCellKind::supported)
        toolTips = m_supportedToolTips();
    const PreviewCellContent content = describeCell(identifier, node, m_previewData, toolTips);
    switch (role) {
    case cellContentRole:
        return QVariant::fromValue(content);
    case Qt::ToolTipRole:
    {
        const QString tip = cellToolTip(content);
        return tip.isEmpty() ? QVariant() : QVariant(plainToolTip(tip));
    }
    default:
        // The display text of a dual-date cell always has four lines; an empty part stays as a
        // blank line.
        if (content.kind == PreviewCellKind::dualDate)
            return QStringList{content.dual.oldLine1, content.dual.oldLine2, content.dual.newLine1, content.dual.newLine2}
                .join(QLatin1Char('\n'));
        if (content.kind == PreviewCellKind::label)
            return content.labelImageName;
        return content.text;
    }
}

QVariant PreviewTableDataSource::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers go to Qt's default, which numbers them from 1.
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    const QString key = rawValue(previewColumnLayouts()[std::size_t(section)].id);
    if (role == Qt::DisplayRole)
        return translateColumnName(key);
    if (role == Qt::ToolTipRole)
        return translateColumnTooltip(key);
    return {};
}

Qt::ItemFlags PreviewTableDataSource::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace varnelle
