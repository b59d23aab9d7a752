#pragma once

#include "core/model/Node.h"
#include "core/preview/PreviewData.h"

#include <QAbstractTableModel>
#include <QHash>

#include <functional>
#include <vector>

namespace varnelle {

// The preview table's model: one row per node, one column per preview column (all 24, in column
// order; the view hides those not wanted). Cells read the preview store when drawn. A row asks the
// store to be told of new data only once it has been drawn, so a list of 100,000 items costs the store
// nothing until the user scrolls to it.
class PreviewTableDataSource : public QAbstractTableModel, public PreviewDataIsReadyObserver {
    Q_OBJECT
public:
    // The role under which a cell gives its PreviewCellContent.
    static constexpr int cellContentRole = Qt::UserRole + 1;

    explicit PreviewTableDataSource(PreviewData &previewData = PreviewData::shared(), QObject *parent = nullptr);
    ~PreviewTableDataSource() override;

    const std::vector<NodePtr> &nodes() const { return m_nodes; }
    void setNodes(std::vector<NodePtr> nodes);
    NodePtr nodeAt(int row) const;

    // Supplies the "yes" and "no" tool tips of the supported column (the current action's).
    void setSupportedToolTipSource(std::function<std::pair<QString, QString>()> source)
    {
        m_supportedToolTips = std::move(source);
    }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // PreviewDataIsReadyObserver: the row of the path is drawn again.
    void update(const QString &path) override;

    // How many rows are registered with the store (rows drawn since the nodes were set).
    int observedRowCount() const { return int(m_observedRows.size()); }

private:
    void observeRow(int row) const;
    void stopObserving();

    PreviewData &m_previewData;
    std::vector<NodePtr> m_nodes;
    mutable QHash<QString, int> m_observedRows;
    std::function<std::pair<QString, QString>()> m_supportedToolTips;
};

} // namespace varnelle
