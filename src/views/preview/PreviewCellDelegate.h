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
    // The height of a row: 32 points, 64 for double-height rows (a date and its new value, two lines
    // each), or more where the cells' font needs it to show every line whole.
    static int rowHeight(bool doubleHeight);
    // The image of a Finder label colour by name ("noneLabel", "greyLabel", ..., "orangeLabel").
    static const QImage &labelImage(const QString &name);
    // Where the marks sit in a cell.
    static QRectF notWritableMarkRect(const QRect &cell);
    static QRectF centredMarkRect(const QRect &cell);

    // A line as it is drawn in `width` pixels: whole, or cut at its end with an ellipsis.
    static QString shownLine(const QFontMetrics &metrics, const QString &text, int width);
    // A text wrapped to `width` pixels in as many lines as `height` holds: where it needs more, the last
    // line shown ends with an ellipsis. Line breaks in the text start new lines.
    static QStringList wrappedLines(const QFont &font, const QString &text, int width, int height, bool anywhere);
    // The one-line texts of a single-value or dual-date cell, each as the cell in that rectangle draws it.
    static QStringList drawnLines(const PreviewCellContent &content, const QRect &cell);
    // The same texts whole.
    static QStringList fullLines(const PreviewCellContent &content);
    // The least width of a column whose cells show texts on one line: its designed minimum, or the width
    // of its widest sample text in the cells' font (digits counted as the widest digit), if larger.
    static int minimumColumnWidth(PreviewColumnId id);

private:
    DragAndDropTableView *m_table;
};

} // namespace varnelle
