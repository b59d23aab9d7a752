/*
 * Checks how table headers paint themselves by rendering them into off-screen images and reading
 * the pixels back. The first test draws a labelled cell and an unlabelled one in the same frame,
 * so that the pixels in which they differ are the label alone, and repeats this for ever narrower
 * frames. The second grabs a header without columns, once plain and once opaque, and then asks the
 * preview controller which kind its table uses.
 */
#include "shell/controls/SectionHeaderMenuItem.h"
#include "views/preview/CustomTableHeaderCell.h"
#include "views/preview/OpaqueTableHeaderView.h"
#include "views/preview/PreviewTableViewController.h"
#include "views/preview/DragAndDropTableView.h"
#include "core/model/DataModel.h"
#include "core/preview/PreviewData.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>

#include <gtest/gtest.h>

using namespace varnelle;

namespace {

QImage drawCell(CustomTableHeaderCell &cell, const QRect &frame, const QHeaderView &header)
{
    QImage image(frame.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    cell.draw(painter, frame, &header);
    return image;
}

// Where two drawings differ: the label's ink.
QRect difference(const QImage &a, const QImage &b)
{
    // A null rectangle united with a pixel gives that pixel, so the box grows from the first
    // difference; equal images leave it empty. The loops use the size of a, so b must be at least
    // as large.
    QRect ink;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                ink |= QRect(x, y, 1, 1);
    return ink;
}

qreal textWidth(const QString &text, qreal pointSize)
{
    QFont font = QApplication::font();
    font.setPointSizeF(pointSize);
    return QFontMetricsF(font).horizontalAdvance(text);
}

} // namespace

TEST(TableHeader, CustomCellDrawsItsOwnLabelAndShrinksItForNarrowColumns)
{
    const QString label = QStringLiteral("Modification Date");
    CustomTableHeaderCell cell(label);
    EXPECT_EQ(cell.privateLabel(), label);
    EXPECT_TRUE(cell.stringValue().isEmpty()) << "the style is never given the label";
    EXPECT_TRUE(cell.wraps());
    EXPECT_FALSE(cell.usesSingleLineMode());

    QHeaderView header(Qt::Horizontal);
    CustomTableHeaderCell blank;
    const qreal small = textWidth(label, systemFontSize(ControlSize::small));
    const qreal narrow = textWidth(label, systemFontSize(ControlSize::mini));
    // Wide enough: the small font, 4 points in from the left and the top.
    const QRect wide(0, 0, int(small) + 40, 30);
    // Left-aligned text ends near 4 + small, about 36 pixels before the right edge, whereas
    // centred text would start near 20 and end about 20 before the edge; the left and right checks
    // tell the two apart.
    const QRect ink = difference(drawCell(cell, wide, header), drawCell(blank, wide, header));
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.left(), 4);
    EXPECT_LE(ink.left(), 6);
    EXPECT_GE(ink.top(), 4);
    EXPECT_LT(ink.right(), wide.width() - 20) << "left-aligned, not centred";

    // Too narrow for the small font, wide enough for the smaller one: centred in the inset frame.
    ASSERT_LT(narrow + 2, small);
    // Less the inset of 4 on both sides, this leaves at most narrow + 2: room for the mini font
    // but, by the assertion above, not for the small one.
    const QRect middle(0, 0, int(narrow) + 8 + 2, 40);
    ASSERT_LT(middle.width() - 8, small);
    const QRect centred = difference(drawCell(cell, middle, header), drawCell(blank, middle, header));
    ASSERT_FALSE(centred.isEmpty());
    // QRect::right() is the last column inside, so the right gap is width - 1 - right.
    EXPECT_LE(std::abs(centred.left() - (middle.width() - 1 - centred.right())), 3) << "centred";
    EXPECT_LE(centred.height(), ink.height()) << "the smaller font";
    EXPECT_GE(centred.top(), 4);

    // Narrower than even that: the label takes the whole cell (from its top edge).
    const QRect tight(0, 0, int(narrow) + 4, 40);
    const QRect whole = difference(drawCell(cell, tight, header), drawCell(blank, tight, header));
    ASSERT_FALSE(whole.isEmpty());
    EXPECT_LT(whole.top(), 4);
}

// Behind the sections the header is filled with the controls' background colour, wherever the style
// leaves it unpainted; the preview table's header is such a header.
TEST(TableHeader, OpaqueHeaderFillsBehindTheSections)
{
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Base, QColor(20, 200, 40));
    palette.setColor(QPalette::Button, QColor(200, 20, 40));
    palette.setColor(QPalette::Window, QColor(200, 20, 40));
    // No columns means no sections, so the pixel probed in the middle shows only what lies behind
    // them.
    QStandardItemModel model(0, 0);
    for (const bool opaque : {false, true}) {
        SCOPED_TRACE(opaque ? "opaque header" : "plain header");
        std::unique_ptr<QHeaderView> header(opaque ? new OpaqueTableHeaderView(Qt::Horizontal)
                                                   : new QHeaderView(Qt::Horizontal));
        header->setModel(&model);
        header->setPalette(palette);
        header->resize(300, 24);
        const QImage image = header->grab().toImage();
        EXPECT_EQ(image.pixelColor(150, 12) == QColor(20, 200, 40), opaque);
    }

    DataModel dataModel;
    PreviewData data;
    auto controller = NiblessViewController::make<PreviewTableViewController>(dataModel, data);
    EXPECT_NE(qobject_cast<OpaqueTableHeaderView *>(controller->tableView()->horizontalHeader()), nullptr);
}
