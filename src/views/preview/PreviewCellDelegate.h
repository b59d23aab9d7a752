#pragma once

#include "views/preview/PreviewCellContent.h"

#include <QStyledItemDelegate>

namespace varnelle {

class DragAndDropTableView;

// Paints every cell of the preview table from its PreviewCellContent: the five value states, the
// dual-date cell, names with their icons, label colours and the supported marks; and answers clicks on
// the not-writable and supported marks with their help pages.
class PreviewCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit PreviewCellDelegate(DragAndDropTableView *table);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // The colour of a tone in the palette.
    static QColor colourFor(TextTone tone, const QPalette &palette);
    // The small font of the cells.
    static QFont cellFont(bool bold = false);
    // The image of a Finder label colour by name ("noneLabel", "greyLabel", ..., "orangeLabel").
    static const QImage &labelImage(const QString &name);
    // Where the marks sit in a cell.
    static QRectF notWritableMarkRect(const QRect &cell);
    static QRectF centredMarkRect(const QRect &cell);

private:
    DragAndDropTableView *m_table;
};

} // namespace varnelle
