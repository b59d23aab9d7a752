/*
 * Paints preview cells directly from the PreviewCellContent that the model returns under
 * cellContentRole, and answers clicks on the marks inside them. paint() lets the style draw the
 * background, branches on the content's kind and ends with the grid lines in the table's
 * gridColor(). Margins, mark rectangles and the cutting of text live in shared helpers, because
 * other methods must agree with what is painted: editorEvent() tests clicks against the same
 * rectangles, drawnLines() repeats the cutting, and minimumColumnWidth() adds the same margins. A
 * change to the geometry in paint() has to be made in these as well.
 */
#include "views/preview/PreviewCellDelegate.h"

#include "core/preview/PreviewData.h"
#include "shell/help/HelpManager.h"
#include "views/preview/DragAndDropTableView.h"
#include "views/preview/PreviewTableDataSource.h"
#include "views/style/VRNAVersion6StyleKit.h"

#include <QApplication>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTextOption>

namespace varnelle {

namespace {
// The inset of the text from the cell's left and top edges in one-line and wrapped cells; names
// and dual dates use their own numbers.
constexpr double leading = 2;
constexpr double top = 4;

// Room on each side of a one-line text: the cell's margins and its grid line.
constexpr int singleValueMargins = int(leading) + 2;
// Two units on each side of a dual-date line: paint() starts at left + 2 and takes the cell's
// width less 4.
constexpr int dualDateMargins = 4;

// The text is measured with the painter's current font, so the caller has to set the font first.
void drawLine(QPainter &p, const QRectF &rect, const QString &text, Qt::Alignment alignment)
{
    // Cut at the end, whatever the alignment: a date cut at its start reads as another date.
    const QString shown = PreviewCellDelegate::shownLine(p.fontMetrics(), text, int(rect.width()));
    p.drawText(rect, int(alignment | Qt::AlignTop) | Qt::TextSingleLine, shown);
}

// The text's width with every digit as wide as the font's widest, so that a sample stands for any value.
int widthForAnyDigits(const QFontMetrics &metrics, const QString &text)
{
    int widest = 0;
    QChar widestDigit = QLatin1Char('0');
    for (char digit = '0'; digit <= '9'; ++digit) {
        const int advance = metrics.horizontalAdvance(QLatin1Char(digit));
        if (advance > widest) {
            widest = advance;
            widestDigit = QLatin1Char(digit);
        }
    }
    // If 8 is the widest digit, "10:21" is measured as "88:88".
    QString sample = text;
    for (QChar &c : sample)
        if (c.isDigit())
            c = widestDigit;
    // The original is measured too: isDigit() also accepts digits of other scripts, and these may
    // be wider than the Latin digit put in their place.
    return std::max(metrics.horizontalAdvance(sample), metrics.horizontalAdvance(text));
}

void drawWrapped(QPainter &p, const QRectF &rect, const QString &text, QTextOption::WrapMode wrap)
{
    const QFontMetrics metrics = p.fontMetrics();
    // Any mode other than WrapAnywhere asks for breaks at word boundaries first, and
    // wrappedLines() still breaks inside a word that is too long for the line.
    const QStringList lines = PreviewCellDelegate::wrappedLines(p.font(), text, int(rect.width()), int(rect.height()),
                                                                wrap == QTextOption::WrapAnywhere);
    double y = rect.top();
    for (const QString &line : lines) {
        p.drawText(QRectF(rect.left(), y, rect.width(), metrics.height()), int(Qt::AlignLeft | Qt::AlignTop) | Qt::TextSingleLine, line);
        y += metrics.lineSpacing();
    }
}
} // namespace

// The table is the delegate's parent, and so deletes it, as well as the source of the grid colour.
PreviewCellDelegate::PreviewCellDelegate(DragAndDropTableView *table) : QStyledItemDelegate(table), m_table(table) {}

QColor PreviewCellDelegate::colourFor(TextTone tone, const QPalette &palette)
{
    // Standard and secondary text follow the palette. The greys and white are fixed, and blue has
    // two variants chosen by the lightness of the base colour.
    switch (tone) {
    case TextTone::standard:
        return palette.color(QPalette::Text);
    case TextTone::secondary:
        return palette.color(QPalette::PlaceholderText);
    case TextTone::lightGrey:
        return QColor(Qt::lightGray);
    case TextTone::grey:
        return QColor(Qt::gray);
    case TextTone::blue:
        // The system blue, and its variant for a dark appearance on a dark base, where the light one reads poorly.
        return palette.color(QPalette::Base).lightness() < 128 ? QColor(10, 132, 255) : QColor::fromRgbF(0, 0.467f, 1.0f);
    case TextTone::white:
        return QColor(Qt::white);
    }
    return palette.color(QPalette::Text);
}

QFont PreviewCellDelegate::cellFont(bool bold)
{
    QFont font = QApplication::font();
    // An application font of 13 points gives 11.5, and one of 9 points gives 8 instead of 7.5. A
    // font sized in pixels reports -1 and ends at 8 too.
    font.setPointSizeF(std::max(8.0, font.pointSizeF() - 1.5));
    font.setBold(bold);
    return font;
}

int PreviewCellDelegate::rowHeight(bool doubleHeight)
{
    const int line = QFontMetrics(cellFont()).height();
    // A dual-date cell: its top margin, the lines, the gap before the new value, and the grid line.
    const int needed = doubleHeight ? 2 + 4 * line + 2 + 1 : 2 + 2 * line + 1;
    return std::max(doubleHeight ? 64 : 32, needed);
}

// Each name is drawn once and then served from the cache. The reference points into that hash, and
// a later call that inserts another image may move its entries, so use it at once and do not keep
// it.
const QImage &PreviewCellDelegate::labelImage(const QString &name)
{
    static QHash<QString, QImage> images;
    const auto found = images.constFind(name);
    if (found != images.constEnd())
        return *found;
    static const QHash<QString, QColor> colours{
        {QStringLiteral("greyLabel"), QColor(168, 168, 168)},  {QStringLiteral("greenLabel"), QColor(97, 196, 85)},
        {QStringLiteral("purpleLabel"), QColor(178, 110, 216)}, {QStringLiteral("blueLabel"), QColor(62, 150, 245)},
        {QStringLiteral("yellowLabel"), QColor(245, 206, 66)}, {QStringLiteral("redLabel"), QColor(240, 88, 80)},
        {QStringLiteral("orangeLabel"), QColor(245, 154, 59)}};
    // 32 pixels at a ratio of 2 make an image of 16 logical units, the size of centredMarkRect();
    // the disc from 2 to 14 sits in its middle.
    QImage image(QSize(32, 32), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(2, 2, 12, 12);
    if (colours.contains(name)) {
        p.setBrush(colours.value(name));
        p.setPen(QPen(colours.value(name).darker(120), 1));
    } else {
        // A name without a colour, noneLabel among them, gets an empty dotted ring.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(168, 168, 168), 1, Qt::DotLine));
    }
    p.drawEllipse(disc);
    // Painting ends before the image is copied into the cache, so that the copy can share the
    // finished pixels.
    p.end();
    return *images.insert(name, image);
}

// QRect::right() is the last column inside the cell: for a cell at 0 with a width of 100 it is 99,
// and the mark runs from 85 to 97. paint() ends the name's text at 82 in that case, clear of the
// mark.
QRectF PreviewCellDelegate::notWritableMarkRect(const QRect &cell)
{
    return QRectF(cell.right() - 2 - 12, cell.top() + 3, 12, 12);
}

// In a cell 40 wide the mark starts 12 from the left. The vertical place is fixed at 4 from the
// top, so marks line up in rows of any height.
QRectF PreviewCellDelegate::centredMarkRect(const QRect &cell)
{
    return QRectF(cell.left() + (cell.width() - 16) / 2.0, cell.top() + 4, 16, 16);
}

// A text that fits comes back unchanged; a longer one ends in an ellipsis within the width.
QString PreviewCellDelegate::shownLine(const QFontMetrics &metrics, const QString &text, int width)
{
    return metrics.elidedText(text, Qt::ElideRight, width);
}

// Lays out the text and returns the lines that fit the height, the last one cut with an ellipsis
// if more text remains. At least one line's room is assumed, even in a cell lower than the font.
QStringList PreviewCellDelegate::wrappedLines(const QFont &font, const QString &text, int width, int height, bool anywhere)
{
    const QFontMetrics metrics(font);
    width = std::max(width, 1);
    // The first line needs the font's full height and each further one a line spacing. With a
    // height of 46 and both measures at 15 that is 31 / 15 + 1 = 3 lines.
    const int room = std::max(1, (height - metrics.height()) / std::max(metrics.lineSpacing(), 1) + 1);
    QString laid = text;
    // QTextLayout breaks at the line separator character, not at a line feed. The pair has to be
    // replaced first, or it would turn into two breaks. Positions from the layout refer to this
    // converted text, so the lines are cut from it and not from the original.
    laid.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    laid.replace(QLatin1Char('\r'), QChar::LineSeparator);
    QTextLayout layout(laid, font);
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A line's text range is known only once its width is set, so this has to come before
        // textStart() and textLength() are used.
        line.setLineWidth(width);
        if (lines.size() + 1 == room) {
            // The last line there is room for: the rest of the text, cut at the end where it is longer.
            QString rest = laid.mid(line.textStart());
            // The rest may span several lines of the source; joined with spaces it can be cut as
            // one line.
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            lines << metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        // The line's length includes the separator that ended it, which is not to be drawn.
        lines << laid.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator);
    }
    layout.endLayout();
    return lines;
}

// The uncut counterpart of drawnLines(): both skip the same empty lines and keep the same order,
// so their results can be compared entry by entry. Kinds other than single values and dual dates
// give an empty list in both.
QStringList PreviewCellDelegate::fullLines(const PreviewCellContent &content)
{
    if (content.kind == PreviewCellKind::singleValue)
        return {content.text};
    if (content.kind != PreviewCellKind::dualDate)
        return {};
    QStringList lines;
    for (const QString &line : {content.dual.oldLine1, content.dual.oldLine2, content.dual.newLine1, content.dual.newLine2})
        if (!line.isEmpty())
            lines << line;
    return lines;
}

// Repeats the fonts and widths that paint() uses for these two kinds, so it tells what a cell of
// this size shows without painting it.
QStringList PreviewCellDelegate::drawnLines(const PreviewCellContent &content, const QRect &cell)
{
    const QFontMetrics metrics(cellFont());
    QFont italic = cellFont();
    italic.setItalic(true);
    // A note in the new value is painted in italics, whose widths differ from the upright font, so
    // it has to be cut with its own metrics.
    const QFontMetrics noteMetrics(italic);
    QStringList lines;
    if (content.kind == PreviewCellKind::singleValue) {
        lines << shownLine(metrics, content.text, cell.width() - singleValueMargins);
    } else if (content.kind == PreviewCellKind::dualDate) {
        const int width = cell.width() - dualDateMargins;
        for (const QString &line : {content.dual.oldLine1, content.dual.oldLine2})
            if (!line.isEmpty())
                lines << shownLine(metrics, line, width);
        for (const QString &line : {content.dual.newLine1, content.dual.newLine2})
            if (!line.isEmpty())
                lines << shownLine(content.dual.newValueIsNote ? noteMetrics : metrics, line, width);
    }
    return lines;
}

// The layout's minimum width is a floor that samples can only raise. With a floor of 60, a
// dual-date sample 90 wide gives 90 + 4 + 1 = 95.
int PreviewCellDelegate::minimumColumnWidth(PreviewColumnId id)
{
    const PreviewColumnLayout &columnLayout = previewColumnLayout(id);
    // The samples follow the locale of the shared preview date formatter, not a fixed one.
    const QStringList samples = previewColumnSampleTexts(id, PreviewData::shared().previewDateFormatter().locale());
    const QFontMetrics metrics(cellFont());
    const int margins = columnLayout.kind == PreviewCellKind::dualDate ? dualDateMargins : singleValueMargins;
    int width = columnLayout.minWidth;
    for (const QString &sample : samples)
        width = std::max(width, widthForAnyDigits(metrics, sample) + margins + 1);
    return width;
}

QSize PreviewCellDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The width is handed back as given, and 32 is the floor that rowHeight() has for a normal
    // row; unlike rowHeight(), this does not grow with the font.
    return QSize(option.rect.width(), 32);
}

void PreviewCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // A copy is filled from the index for the style's use; the rectangle, state and palette used
    // further down come from the untouched option.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    background.icon = QIcon();
    // The row's background: alternate colour or selection.
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, option.widget);

    // An index without such content yields a default record, a single value with an empty text, so
    // just the background and the grid appear.
    const PreviewCellContent content = index.data(PreviewTableDataSource::cellContentRole).value<PreviewCellContent>();
    const bool highlighted = option.state & QStyle::State_Selected;
    const QRect r = option.rect;
    // The view passes the same painter on to other cells, so the clip, fonts and pens set below
    // must not outlast this call.
    painter->save();
    // Keeps wrapped lines and marks wider than a narrow column out of the neighbouring cells.
    painter->setClipRect(r);
    painter->setFont(cellFont());
    switch (content.kind) {
    case PreviewCellKind::singleValue:
        painter->setPen(colourFor(content.singleTone(highlighted), option.palette));
        drawLine(*painter, QRectF(r.left() + leading, r.top() + top, r.width() - singleValueMargins, r.height() - top),
                 content.text, Qt::AlignLeft);
        break;
    case PreviewCellKind::whereFroms:
    case PreviewCellKind::path:
        painter->setPen(colourFor(content.singleTone(highlighted), option.palette));
        drawWrapped(*painter, QRectF(r.left() + leading, r.top() + top, r.width() - leading - 4, r.height() - top),
                    content.text, QTextOption::WrapAnywhere);
        break;
    case PreviewCellKind::fileName: {
        const QImage &icon = content.isFolder ? VRNAVersion6StyleKit::imageOfFolderIcon() : VRNAVersion6StyleKit::imageOfFileIcon();
        painter->drawImage(QRectF(r.left() + 1, r.top() + 3, 13, 12), icon);
        // Set before drawWrapped(), which both measures and draws with the painter's font.
        painter->setFont(cellFont(content.bold));
        painter->setPen(colourFor(content.singleTone(highlighted), option.palette));
        // With the mark, 18 units stay free on the right: its 12, a margin of 2 and a gap of 4.
        const double right = content.notWritable ? 12 + 4 + 2 : 2;
        drawWrapped(*painter, QRectF(r.left() + 16, r.top() + 2, r.width() - 16 - right, r.height() - 2), content.text,
                    QTextOption::WordWrap);
        if (content.notWritable)
            painter->drawImage(notWritableMarkRect(r), VRNAVersion6StyleKit::imageOfError());
        break;
    }
    case PreviewCellKind::label:
        if (!content.labelImageName.isEmpty())
            painter->drawImage(centredMarkRect(r), labelImage(content.labelImageName));
        break;
    case PreviewCellKind::supported:
        if (content.supported != SupportedMark::none)
            painter->drawImage(centredMarkRect(r), content.supported == SupportedMark::ok ? VRNAVersion6StyleKit::imageOfOKImage()
                                                                                           : VRNAVersion6StyleKit::imageOfNotOKImage());
        break;
    case PreviewCellKind::dualDate: {
        const std::pair<TextTone, TextTone> tones = content.dual.tones(highlighted);
        const TextTone currentTone = tones.first;
        const TextTone newTone = tones.second;
        const double lineHeight = painter->fontMetrics().height();
        const double width = r.width() - dualDateMargins;
        double y = r.top() + 2;
        // Empty second lines take no room, so that single-line values fit a normal row.
        const auto line = [&](const QString &text, TextTone tone) {
            painter->setPen(colourFor(tone, option.palette));
            // The text is right-aligned, but drawLine() still cuts it at its end.
            drawLine(*painter, QRectF(r.left() + 2, y, width, lineHeight), text, Qt::AlignRight);
            y += lineHeight;
        };
        line(content.dual.oldLine1, currentTone);
        if (!content.dual.oldLine2.isEmpty())
            line(content.dual.oldLine2, currentTone);
        y += 2;
        QFont newFont = cellFont();
        newFont.setItalic(content.dual.newValueIsNote);
        // Set after the current value is drawn, so italics touch the new value's lines alone.
        painter->setFont(newFont);
        // Nothing is drawn when both lines are empty, as for a column without a new value. If just
        // the second had text, the first would still take its place.
        if (!content.dual.newLine1.isEmpty() || !content.dual.newLine2.isEmpty())
            line(content.dual.newLine1, newTone);
        if (!content.dual.newLine2.isEmpty())
            line(content.dual.newLine2, newTone);
        break;
    }
    }
    // Grid: solid between columns, dashed between rows.
    painter->setClipping(false);
    const QColor grid = m_table ? m_table->gridColor() : option.palette.color(QPalette::Mid);
    // An empty table's invitation makes the colour fully transparent, and then no lines are drawn.
    if (grid.alpha() > 0) {
        painter->setPen(QPen(grid, 1, Qt::SolidLine));
        // Each cell draws its right and bottom edges only, so a line between two cells is not
        // drawn twice.
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->setPen(QPen(grid, 1, Qt::DashLine));
        painter->drawLine(r.bottomLeft(), r.bottomRight());
    }
    painter->restore();
}

bool PreviewCellDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                      const QModelIndex &index)
{
    // Clicks act on release, and only over a mark that paint() would draw for this content. True
    // reports the event as handled; anything else goes to the base class.
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const PreviewCellContent content = index.data(PreviewTableDataSource::cellContentRole).value<PreviewCellContent>();
        if (content.kind == PreviewCellKind::fileName && content.notWritable &&
            notWritableMarkRect(option.rect).contains(mouse->position())) {
            HelpManager::shared().open(HelpTopic::NotWritable);
            return true;
        }
        if (content.kind == PreviewCellKind::supported && content.supported != SupportedMark::none &&
            centredMarkRect(option.rect).contains(mouse->position())) {
            HelpManager::shared().open(HelpTopic::supported);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace varnelle
