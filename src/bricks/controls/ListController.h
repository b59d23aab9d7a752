/*
 * Keeps a table and an array variable in step, with the variable as the only store of the items.
 * The adapter reads rows straight from the variable and writes edits back to it. Single insertions
 * and deletions are announced to the view row by row with the listener silenced; other writes
 * reach the view as a full reset through that listener. The controller registers itself with the
 * adapter on construction, and build must run before deleteAt, or before add once a controller is
 * attached, because both check for its table.
 */
#pragma once

// A one-column list that shows and edits the array held by a variable: the adapter is the table's model
// (rows, insertion, deletion, reordering by drag and drop, drops from elsewhere through plug-ins); the
// controller builds the table inside a bordered wall and asks the caller for each row's view.

#include "bricks/controls/BrickSupport.h"
#include "bricks/walls/Wall.h"
#include "shell/controls/NiblessViewController.h"

#include <QAbstractListModel>
#include <QHeaderView>
#include <QMimeData>
#include <QTableView>
#include <QUrl>

#include <algorithm>
#include <set>

namespace varnelle {

// The internal type marks drags that start in a list with this configuration. The external types
// are further formats that the model says it accepts.
struct DataListDragAndDropConfig {
    QString internalPasteboardType;
    std::optional<QStringList> externalPasteboardTypes;
};

struct DataListTableControllerConfiguration {
    bool disallowsSelection = true;
    bool allowsEmptySelection = true;
    bool supportsMultipleSelection = true;
    // While this is false, deleteAt refuses to remove the last remaining row.
    bool allowsEmptyList = false;
};

// Turns dropped items into list items. A drop's items are its URLs, or else the lines of its text.
template <typename T> class BaseDataListExternalDragFlavorPlugin {
public:
    virtual ~BaseDataListExternalDragFlavorPlugin() = default;
    // Returning no value means this plug-in cannot use the item, and the next plug-in is tried.
    // The row is the place the item would take if it were inserted.
    virtual std::optional<T> transform(const QVariant &pasteboardItem, int row)
    {
        (void)pasteboardItem;
        (void)row;
        return std::nullopt;
    }
    // Called only after transform has produced an item. Returning false passes the dropped item on
    // to the next plug-in.
    virtual bool accept(const T &proposedNewItem, int row, ReadWriteVariableType<QList<T>> &variable)
    {
        (void)proposedNewItem;
        (void)row;
        (void)variable;
        return true;
    }
};

// The items of a drop from elsewhere, in order.
QVariantList pasteboardItems(const QMimeData *data);
// Marked noreturn so that the templates can call it as a guard and rely on the checked condition
// afterwards.
[[noreturn]] void listMisuse(const char *what);

template <typename T> class GenericDataListTableViewController;

// Qt's meta-object compiler does not support templates, so this class has no Q_OBJECT and declares
// no signals of its own; the controller connects to those of QAbstractItemModel.
template <typename T> class GenericListDataAdapter : public QAbstractListModel {
public:
    using Plugins = std::vector<std::shared_ptr<BaseDataListExternalDragFlavorPlugin<T>>>;

    GenericListDataAdapter(std::shared_ptr<ReadWriteVariableType<QList<T>>> variable,
                           std::optional<DataListDragAndDropConfig> dragAndDropConfig = std::nullopt,
                           std::optional<Plugins> externalDragFlavorPlugins = std::nullopt)
        : m_externalDragFlavorPlugins(std::move(externalDragFlavorPlugins)), m_variable(std::move(variable)),
          m_dragAndDropConfiguration(std::move(dragAndDropConfig))
    {
        // The variable may outlive the adapter. The guarded pointer becomes null when the adapter
        // is destroyed, and the listener then does nothing.
        QPointer<QAbstractListModel> self(this);
        m_variable->addHotListener([self](const QList<T> &) {
            auto *adapter = static_cast<GenericListDataAdapter<T> *>(self.data());
            // Changes are passed over while no controller is attached, and while deleteAt or add
            // is writing, since those two announce their own row.
            if (!adapter || adapter->m_doNotNotifyListeners || !adapter->m_controller)
                return;
            adapter->beginResetModel();
            adapter->endResetModel();
        });
    }

    ReadWriteVariableType<QList<T>> &variable() const { return *m_variable; }
    const std::optional<std::set<int>> &draggedIndices() const { return m_draggedIndices; }
    GenericDataListTableViewController<T> *genericDataListController() const { return m_controller; }
    void setGenericDataListController(GenericDataListTableViewController<T> *controller) { m_controller = controller; }
    bool doNotNotifyListeners() const { return m_doNotNotifyListeners; }

    int numberOfRows() const { return int(m_variable->value().size()); }
    T objectValue(int row) const { return m_variable->value().at(row); }

    // The index must name an existing row. With allowsEmptyList false, a list of two rows can
    // shrink to one, but a call on that last row returns without a change.
    void deleteAt(int index)
    {
        if (!m_controller || !m_controller->tableView())
            listMisuse("delete(at:) needs an adapter shown by a controller with a table");
        if (!m_controller->config().allowsEmptyList && numberOfRows() < 2)
            return;
        beginRemoveRows(QModelIndex(), index, index);
        // The flag keeps the variable's listener from resetting the model between beginRemoveRows
        // and endRemoveRows, where Qt expects just the announced removal.
        m_doNotNotifyListeners = true;
        m_variable->modifyValue([index](QList<T> &items) { items.removeAt(index); });
        m_doNotNotifyListeners = false;
        endRemoveRows();
    }

    // The index runs from 0 to the row count, and the count itself appends. An adapter without a
    // controller may be used; one with a controller needs that controller's table to exist.
    void add(const T &item, int index)
    {
        if (m_controller && !m_controller->tableView())
            listMisuse("add(item:at:) needs a controller with a table");
        beginInsertRows(QModelIndex(), index, index);
        m_doNotNotifyListeners = true;
        m_variable->modifyValue([&](QList<T> &items) { items.insert(index, item); });
        m_doNotNotifyListeners = false;
        endInsertRows();
    }

    // The moved items, in their order, go before what was at `row`; the variable is written once.
    void move(const std::set<int> &indexSet, int row)
    {
        const QList<T> items = m_variable->value();
        QList<T> moved;
        QList<T> kept;
        for (int i = 0; i < items.size(); ++i)
            (indexSet.count(i) ? moved : kept).append(items[i]);
        // Taking out the moved items shifts the target up by the number of them above it. For A B
        // C D with rows 0 and 2 moved to row 3, the kept items are B D, two moved rows lie above,
        // and the insertion starts at 1, giving B A C D.
        const int below = int(std::count_if(indexSet.begin(), indexSet.end(), [row](int i) { return i < row; }));
        const int at = std::clamp(row - below, 0, int(kept.size()));
        for (int i = 0; i < moved.size(); ++i)
            kept.insert(at + i, moved[i]);
        // The silencing flag is not raised here, so the view learns of the new order through the
        // listener's reset.
        m_variable->setValue(kept);
    }

    // QAbstractItemModel
    int rowCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : numberOfRows(); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // The row is compared with the current size because the array can shrink while a view
        // still holds an older index.
        if (!index.isValid() || index.row() >= numberOfRows())
            return QVariant();
        if (role == Qt::UserRole)
            return QVariant::fromValue(objectValue(index.row()));
        if (role == Qt::DisplayRole) {
            const QVariant value = QVariant::fromValue(objectValue(index.row()));
            // Item types that cannot become a string show no text, which leaves the row to its
            // cell widget.
            return value.canConvert<QString>() ? value : QVariant();
        }
        return QVariant();
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags flags = QAbstractListModel::flags(index);
        // The invalid index stands for the space between and below the rows. Making only that
        // space a drop target, and only the rows draggable, steers drops between rows.
        if (m_dragAndDropConfiguration)
            flags |= index.isValid() ? Qt::ItemIsDragEnabled : Qt::ItemIsDropEnabled;
        return flags;
    }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }
    // The model does not override removeRows, and Qt's default refuses the call. The view's own
    // clean-up after a move thus removes nothing, and move does the whole reordering.
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override
    {
        // An empty list of types also tells the controller's build to leave drag and drop off.
        if (!m_dragAndDropConfiguration)
            return {};
        QStringList types{m_dragAndDropConfiguration->internalPasteboardType};
        if (m_dragAndDropConfiguration->externalPasteboardTypes)
            types += *m_dragAndDropConfiguration->externalPasteboardTypes;
        return types;
    }
    QMimeData *mimeData(const QModelIndexList &indexes) const override
    {
        if (!m_dragAndDropConfiguration)
            return nullptr;
        auto *data = new QMimeData;
        // The bytes carry no information; only the presence of the format is tested on a drop. The
        // dragged rows stay in m_draggedIndices, which is mutable because Qt declares this method
        // const.
        data->setData(m_dragAndDropConfiguration->internalPasteboardType, QByteArrayLiteral("dummy"));
        std::set<int> rows;
        for (const QModelIndex &index : indexes)
            rows.insert(index.row());
        m_draggedIndices = rows;
        return data;
    }
    // A drop between rows is a move; a drop onto a row is refused.
    bool canDropMimeData(const QMimeData *, Qt::DropAction, int, int, const QModelIndex &parent) const override
    {
        return m_dragAndDropConfiguration && !parent.isValid();
    }
    bool dropMimeData(const QMimeData *data, Qt::DropAction, int row, int, const QModelIndex &parent) override
    {
        if (!m_dragAndDropConfiguration || parent.isValid())
            return false;
        // Qt passes row -1 for a drop on the empty area, which here means the end of the list.
        if (row < 0)
            row = numberOfRows();
        const bool internal = data->hasFormat(m_dragAndDropConfiguration->internalPasteboardType);
        if (internal && m_draggedIndices) {
            // The set is copied and the field cleared before the move, so the finished drag leaves
            // no rows behind for a later drop.
            const std::set<int> dragged = *m_draggedIndices;
            m_draggedIndices.reset();
            move(dragged, row);
            return true;
        }
        const QVariantList items = pasteboardItems(data);
        if (items.isEmpty() || !m_externalDragFlavorPlugins)
            return false;
        // Dropped items keep their order, starting at the drop row.
        int inserted = 0;
        // The first plug-in that both transforms and accepts an item wins. Refused items leave no
        // gap: for three items dropped at row 2 with the second refused, the first goes to row 2
        // and the third to row 3.
        for (const QVariant &item : items) {
            for (const auto &plugin : *m_externalDragFlavorPlugins) {
                std::optional<T> transformed = plugin->transform(item, row + inserted);
                if (!transformed || !plugin->accept(*transformed, row + inserted, *m_variable))
                    continue;
                // The plug-in receives the variable and may shorten the list, so the position is
                // limited to its present end.
                const int at = std::min(row + inserted, numberOfRows());
                m_variable->modifyValue([&](QList<T> &list) { list.insert(at, *transformed); });
                ++inserted;
                break;
            }
        }
        return inserted > 0;
    }

private:
    std::optional<Plugins> m_externalDragFlavorPlugins;
    std::shared_ptr<ReadWriteVariableType<QList<T>>> m_variable;
    std::optional<DataListDragAndDropConfig> m_dragAndDropConfiguration;
    mutable std::optional<std::set<int>> m_draggedIndices;
    GenericDataListTableViewController<T> *m_controller = nullptr;
    bool m_doNotNotifyListeners = false;
};

// A table that never takes the keyboard focus.
class TableViewThatCantBecomeKey : public QTableView {
    Q_OBJECT
public:
    TableViewThatCantBecomeKey();
};

void configureListTable(QTableView *table, const DataListTableControllerConfiguration &config, bool dragAndDrop);
Wall *wrapListTable(QTableView *table);

template <typename T> class GenericDataListTableViewController : public NiblessViewController {
public:
    using CellCreationFunc = std::function<QWidget *(QTableView *, int column, int row)>;

    GenericDataListTableViewController(GenericListDataAdapter<T> *listData, CellCreationFunc tableCellCreationFunc,
                                       std::optional<DataListTableControllerConfiguration> config = std::nullopt)
        : NiblessViewController(false), m_listData(listData), m_tableCellCreationFunc(std::move(tableCellCreationFunc)),
          m_config(config.value_or(DataListTableControllerConfiguration()))
    {
        m_listData->setGenericDataListController(this);
    }

    QTableView *tableView() const { return m_tableView; }
    const DataListTableControllerConfiguration &config() const { return m_config; }
    GenericListDataAdapter<T> *listData() const { return m_listData; }
    bool shouldSelectRow(int) const { return !m_config.disallowsSelection; }

    void build() override
    {
        m_tableView = m_config.disallowsSelection ? new TableViewThatCantBecomeKey : new QTableView;
        // The model is set before the connections below. Qt runs slots in the order they were
        // connected, so the view handles a reset or insertion first and fillCells then works on
        // its updated rows.
        m_tableView->setModel(m_listData);
        configureListTable(m_tableView, m_config, m_listData->mimeTypes().size() > 0);
        QObject::connect(m_listData, &QAbstractItemModel::modelReset, m_tableView, [this] { fillCells(); });
        QObject::connect(m_listData, &QAbstractItemModel::rowsInserted, m_tableView, [this] { fillCells(); });
        fillCells();
        setView(wrapListTable(m_tableView));
    }

private:
    // A reset drops the view's cell widgets, so all are made again; after an insertion only rows
    // without a widget are filled. The creation function may return null, which leaves the row
    // without one.
    void fillCells()
    {
        if (!m_tableCellCreationFunc)
            return;
        for (int row = 0; row < m_listData->rowCount(); ++row)
            if (!m_tableView->indexWidget(m_listData->index(row)))
                if (QWidget *cell = m_tableCellCreationFunc(m_tableView, 0, row))
                    m_tableView->setIndexWidget(m_listData->index(row), cell);
    }

    // Null until build has run, and again once the table is destroyed; the adapter's guards rely
    // on this.
    QPointer<QTableView> m_tableView;
    GenericListDataAdapter<T> *m_listData;
    CellCreationFunc m_tableCellCreationFunc;
    DataListTableControllerConfiguration m_config;
};

} // namespace varnelle
