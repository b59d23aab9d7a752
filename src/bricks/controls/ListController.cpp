/*
 * Holds the parts of the list control that do not depend on the item type: reading dropped data,
 * reporting misuse, and setting up and framing the table. The templates in the header call these
 * functions, so they stay ordinary compiled code.
 */
#include "bricks/controls/ListController.h"

namespace varnelle {

// URLs win over text: a drop carrying both yields only its URLs. Empty lines are skipped, so
// "a\n\nb" gives two items, and null data gives an empty list.
QVariantList pasteboardItems(const QMimeData *data)
{
    QVariantList items;
    if (!data)
        return items;
    if (data->hasUrls()) {
        for (const QUrl &url : data->urls())
            items.append(url);
        return items;
    }
    if (data->hasText())
        for (const QString &line : data->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            items.append(line);
    return items;
}

void listMisuse(const char *what)
{
    // The message is passed as an argument and not as the format, so a percent sign in it is
    // printed as it stands.
    qFatal("%s", what);
}

TableViewThatCantBecomeKey::TableViewThatCantBecomeKey()
{
    setFocusPolicy(Qt::NoFocus);
}

void configureListTable(QTableView *table, const DataListTableControllerConfiguration &config, bool dragAndDrop)
{
    setTranslatesAutoresizingMaskIntoConstraints(table, false);
    table->setAlternatingRowColors(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // disallowsSelection is tested first and overrides supportsMultipleSelection.
    table->setSelectionMode(config.disallowsSelection ? QAbstractItemView::NoSelection
                            : config.supportsMultipleSelection ? QAbstractItemView::ExtendedSelection
                                                               : QAbstractItemView::SingleSelection);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->setFrameShape(QFrame::NoFrame);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->setShowGrid(false);
    if (dragAndDrop) {
        table->setDragEnabled(true);
        table->setAcceptDrops(true);
        table->setDropIndicatorShown(true);
        table->setDragDropMode(QAbstractItemView::DragDrop);
        // Without overwrite mode, drops are aimed between rows and do not replace the row under
        // the pointer.
        table->setDragDropOverwriteMode(false);
        table->setDefaultDropAction(Qt::MoveAction);
    }
}

Wall *wrapListTable(QTableView *table)
{
    auto *wall = new Wall;
    wall->setDrawLeftBorder(true);
    wall->setDrawRightBorder(true);
    wall->setDrawTopBorder(true);
    wall->setDrawBottomBorder(true);
    wall->setBorderColor(Qt::darkGray);
    // One unit is left free on each side for the wall's border: a wall of 200 by 100 holds a table
    // of 198 by 98.
    add(wall, table, [](LayoutConstraintMaker &maker) {
        maker.container()
            .pin(SmartLayoutDirectionsType::left, 1)
            .pin(SmartLayoutDirectionsType::top, 1)
            .pin(SmartLayoutDirectionsType::right, -1)
            .pin(SmartLayoutDirectionsType::bottom, -1);
    });
    return wall;
}

} // namespace varnelle
