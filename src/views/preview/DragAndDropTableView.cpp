/*
 * Shows either ordinary rows or one of two empty states, chosen afresh at each repaint from the
 * model's row count and the callbacks set by the owner. The delegate reads the grid colour while
 * cells are painted, so that colour is shared state: the invitation to drop files parks it in
 * m_gridColorHiddenByEmptyState and leaves m_gridColor transparent until rows return. A change to
 * the colour, whether from setGridColor() or from a new palette, has to respect that parking. An
 * unset callback is allowed and has a fixed meaning where it is tested.
 */
#include "views/preview/DragAndDropTableView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace varnelle {

DragAndDropTableView::DragAndDropTableView(QWidget *parent) : QTableView(parent)
{
    m_gridColor = palette().color(QPalette::Mid);
    // Qt's own grid would be drawn on top of the lines that the cell delegate paints at the cell
    // edges.
    setShowGrid(false);
    // Tab moves between the window's controls, not from cell to cell: a table of any length would
    // otherwise keep the keyboard among its cells and never hand it back to the action and Apply.
    setTabKeyNavigation(false);
}

// Only the height is raised. With a frame of 1, a header of 24 and rows of 32 the least height is
// 2 + 24 + 64 = 90, unless the base class already asks for more.
QSize DragAndDropTableView::minimumSizeHint() const
{
    const QSize least = QTableView::minimumSizeHint();
    // isHidden() is true only after an explicit hide, so the header is counted even before the
    // window is first shown.
    const int header = horizontalHeader()->isHidden() ? 0 : horizontalHeader()->sizeHint().height();
    // The default section size is used instead of real rows, so the room is the same when the
    // model is empty.
    const int rows = leastVisibleRows * verticalHeader()->defaultSectionSize();
    return QSize(least.width(), std::max(least.height(), 2 * frameWidth() + header + rows));
}

void DragAndDropTableView::setGridColor(const QColor &colour)
{
    m_gridColor = colour;
    m_gridColorChosen = true;
    // A parked colour left here would overwrite the chosen one at the next paint with rows. If the
    // invitation is showing, its next paint parks the new colour again.
    m_gridColorHiddenByEmptyState.reset();
    viewport()->update();
}

// The image is built on the first call and then kept, so its font and its translated text are
// those in force at that moment.
QImage DragAndDropTableView::dragHereImage()
{
    // The invitation to drop files: a dashed rounded frame with a downward arrow and a short text.
    static const QImage image = [] {
        const QSize size(240, 160);
        // 480 by 320 pixels at a ratio of 2 give 240 by 160 logical units, and the coordinates
        // below are in those units.
        QImage picture(size * 2, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(2);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink(150, 150, 150);
        QPen dashed(ink, 2, Qt::DashLine);
        p.setPen(dashed);
        p.drawRoundedRect(QRectF(4, 4, size.width() - 8, size.height() - 8), 14, 14);
        // The arrow is symmetric about x = 120, half the image's width: a shaft from 110 to 130
        // and a head from 96 to 144 with its tip at (120, 88).
        QPainterPath arrow;
        arrow.moveTo(110, 28);
        arrow.lineTo(130, 28);
        arrow.lineTo(130, 62);
        arrow.lineTo(144, 62);
        arrow.lineTo(120, 88);
        arrow.lineTo(96, 62);
        arrow.lineTo(110, 62);
        arrow.closeSubpath();
        p.fillPath(arrow, ink);
        QFont font = QApplication::font();
        font.setPointSizeF(13);
        p.setFont(font);
        p.setPen(ink);
        p.drawText(QRectF(10, 96, size.width() - 20, 50), Qt::AlignCenter | Qt::TextWordWrap,
                   QCoreApplication::translate("PreviewTable", "Drop files and folders here"));
        return picture;
    }();
    return image;
}

QString DragAndDropTableView::noMatchingItemsText()
{
    return QCoreApplication::translate("PreviewTable", "No items are matching your current processing settings.",
                                       "table view background");
}

QString DragAndDropTableView::emptyStateText() const
{
    // A missing callback counts as an empty list here, whereas a missing rows-shown callback below
    // does not hold the sentence back.
    if (!m_hasSourceEntries || !m_hasSourceEntries())
        return {};
    if (m_rowsShown && !m_rowsShown())
        return {};
    return noMatchingItemsText();
}

// A table without a model is treated like one without rows.
void DragAndDropTableView::paintEvent(QPaintEvent *event)
{
    if (model() && model()->rowCount() > 0) {
        // The colour must be back before the base class paints, because the delegate asks for
        // gridColor() during that call; restored later, the first frame with rows would have no
        // grid.
        if (m_gridColorHiddenByEmptyState) {
            m_gridColor = *m_gridColorHiddenByEmptyState;
            m_gridColorHiddenByEmptyState.reset();
        }
        QTableView::paintEvent(event);
        return;
    }
    paintEmptyState();
}

// On a palette change the new mid tone goes to whichever field holds the real colour. While the
// invitation shows, that is the parked one, so m_gridColor stays transparent.
void DragAndDropTableView::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    // A switch between light and dark: the grid made for the old palette would glare or vanish.
    if (event->type() != QEvent::PaletteChange || m_gridColorChosen)
        return;
    (m_gridColorHiddenByEmptyState ? *m_gridColorHiddenByEmptyState : m_gridColor) = palette().color(QPalette::Mid);
    viewport()->update();
}

// There are three outcomes: the invitation when the source list is empty, the sentence when a
// finished pass left no rows, and otherwise nothing beyond the viewport's own background.
void DragAndDropTableView::paintEmptyState()
{
    QPainter painter(viewport());
    const QRect bounds = viewport()->rect();
    const bool hasEntries = m_hasSourceEntries && m_hasSourceEntries();
    if (!hasEntries) {
        const bool dark = m_isDarkMode && m_isDarkMode();
        painter.fillRect(bounds, dark ? palette().color(QPalette::Window) : QColor(Qt::white));
        const QImage image = dragHereImage();
        // The size in logical units, 240 by 160, is what centring needs. In a viewport of 600 by
        // 400 the image lands at (180, 120); in a smaller one the offsets turn negative and the
        // image is cropped on both sides.
        const QSizeF size = image.deviceIndependentSize();
        painter.drawImage(QPointF(std::floor((bounds.width() - size.width()) * 0.5),
                                  std::floor((bounds.height() - size.height()) * 0.5)),
                          image);
        // No grid over the invitation; the colour comes back with the first rows.
        if (!m_gridColorHiddenByEmptyState) {
            // Parking happens once per empty period. On a second repaint m_gridColor is already
            // transparent, and storing that would lose the real colour.
            m_gridColorHiddenByEmptyState = m_gridColor;
            m_gridColor = Qt::transparent;
        }
        return;
    }
    const QString text = emptyStateText();
    if (text.isEmpty())
        return;
    QFont font = QApplication::font();
    font.setPointSizeF(24);
    font.setWeight(QFont::Light);
    painter.setFont(font);
    painter.setPen(QColor(Qt::lightGray));
    // The text is wrapped at 400 units whatever the viewport's width, and only the size of the
    // result is used. A result of 380 by 60 in a viewport of 600 by 400 is drawn at (110, 170).
    const QRect measured = painter.fontMetrics().boundingRect(QRect(0, 0, 400, 1000), Qt::AlignCenter | Qt::TextWordWrap, text);
    const QRect target(QPoint((bounds.width() - measured.width()) / 2, (bounds.height() - measured.height()) / 2),
                       measured.size());
    painter.drawText(target, Qt::AlignCenter | Qt::TextWordWrap, text);
}

} // namespace varnelle
