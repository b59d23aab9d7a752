/*
 * Exercises text labels, the list adapter's drag, drop and delete rules, and an editable combo
 * box, without showing a window. The label tests set text directly or through a variable and read
 * back what the label displays. The list tests share one fixture that joins a variable, an adapter
 * and a table controller; they act on the adapter and read the result from the variable. Tables of
 * rows run the same check over several inputs, building a new label or list for each row so that
 * no state passes from one row to the next.
 */
#include "bricks/controls/ComboBoxes.h"
#include "bricks/controls/Labels.h"
#include "bricks/controls/ListController.h"
#include "bricks/controls/MarkdownLabel.h"
#include "bricks/variables/StraightVariable.h"
#include "CountedVariable.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTest>

#include <gtest/gtest.h>

using namespace varnelle;
namespace B = varnelle::BuildDirectivesNamespace;

TEST(SingleLineLabel, truncatesAsAskedAndIsFourPointsTallerThanItsFont)
{
    // Each row pairs a member function that picks the truncation mode with a check on the
    // resulting text. The mode is held as a pointer to member, so it is called through a label
    // object with .* and its return value is dropped.
    struct Row {
        const char *name;
        SingleLineLabel *(SingleLineLabel::*mode)();
        std::function<bool(const QString &)> check;
    };
    // The text starts with "The" and ends with "end", so a check can tell which end survived the
    // cut. U+2026 is the ellipsis character.
    const QString text = QStringLiteral("The beginning and the middle and the end");
    const Row rows[] = {
        {"tail", &SingleLineLabel::truncateTail, [](const QString &s) { return s.startsWith("The") && s.endsWith(QChar(0x2026)); }},
        {"head", &SingleLineLabel::truncateHead, [](const QString &s) { return s.startsWith(QChar(0x2026)) && s.endsWith("end"); }},
        {"middle", &SingleLineLabel::truncateMiddle, [](const QString &s) { return s.startsWith("The") && s.endsWith("end") && s.contains(QChar(0x2026)); }},
        {"clip", &SingleLineLabel::noTruncation, [&text](const QString &s) { return s == text; }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SingleLineLabel label(text);
        (label.*row.mode)();
        // The text is far wider than 80 points, so the three truncating modes have to cut it,
        // while the clip row must still report the whole string.
        label.resize(80, 20);
        EXPECT_TRUE(row.check(label.displayedText())) << label.displayedText().toStdString();
    }
    SingleLineLabel empty;
    // The expected height is rounded up after adding 4: a font 15.2 high would give 19.2 and so
    // 20. The width of -1 means the label asks for no width of its own, even when it is empty.
    const double expected = std::ceil(QFontMetricsF(SingleLineLabel::regularFont()).height() + 4);
    EXPECT_EQ(intrinsicContentSize(&empty), QSizeF(-1, expected));
}

TEST(DynamicSingleLineLabel, followsItsVariableUntilUnbound)
{
    auto title = std::make_shared<StraightVariable<QString>>(QStringLiteral("first"));
    auto assembly = build({B::DynamicSingleLineLabel(title).clone()});
    assembly->activate();
    // The cast is not checked at run time, so this relies on the directive building a
    // SingleLineLabel as the assembly's first widget.
    auto *label = static_cast<SingleLineLabel *>(assembly->first());
    EXPECT_EQ(label->stringValue(), QStringLiteral("first"));
    title->setValue(QStringLiteral("second"));
    EXPECT_EQ(label->stringValue(), QStringLiteral("second"));
    // Unbinding must stop the updates but leave the widget alive, because the label is read again
    // after the variable has moved on to "third".
    assembly->unbind();
    title->setValue(QStringLiteral("third"));
    EXPECT_EQ(label->stringValue(), QStringLiteral("second"));
}

TEST(MarkDownMultiLineLabel, showsEverySourceLineOnceWithoutDoubledBreaks)
{
    struct Row {
        const char *name;
        const char *markdown;
        QStringList lines;
    };
    // The expected lists hold no empty entries: a blank line between paragraphs must not appear as
    // a line, and list markers and asterisks must be gone from the visible text.
    const Row rows[] = {
        {"two plain lines", "first line\nsecond line", {"first line", "second line"}},
        {"two paragraphs", "first\n\nsecond", {"first", "second"}},
        {"list lines", "- one\n- two", {"one", "two"}},
        {"bold line", "**bold**\nplain", {"bold", "plain"}},
        {"one line", "alone", {"alone"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        MarkDownMultiLineLabel label;
        label.setMarkdown(QString::fromUtf8(row.markdown));
        EXPECT_EQ(label.visibleLines(), row.lines);
    }
    // A break between two plain lines gets two trailing spaces, which Markdown reads as a hard
    // line break. The breaks before "- c" and around the blank line already separate blocks and
    // stay as they are, which is what avoids doubled breaks.
    EXPECT_EQ(MarkDownMultiLineLabel::prepare(QStringLiteral("a\nb\n- c\n\nd")), QStringLiteral("a  \nb\n- c\n\nd"));
}

TEST(MarkDownMultiLineLabel, aLeadingHeadingMarkMakesEverythingBoldAndHeightIsWhole)
{
    MarkDownMultiLineLabel heading;
    // Spaces before the mark do not hide it: three of them still leave a leading heading. In the
    // second label the mark stands on the second line, so the first fragment must not turn bold.
    heading.setMarkdown(QStringLiteral("   # Title\ntext"));
    EXPECT_EQ(heading.textView()->document()->firstBlock().begin().fragment().charFormat().fontWeight(), QFont::Bold);
    MarkDownMultiLineLabel later;
    later.setMarkdown(QStringLiteral("text\n# not a heading of the whole"));
    EXPECT_NE(later.textView()->document()->firstBlock().begin().fragment().charFormat().fontWeight(), QFont::Bold);
    later.resize(60, 10);
    const QSizeF size = intrinsicContentSize(&later);
    // A negative width means that no width is preferred. The height must equal its own floor, so a
    // fractional height would fail here.
    EXPECT_LT(size.width(), 0);
    EXPECT_GT(size.height(), 0);
    EXPECT_EQ(size.height(), std::floor(size.height()));
}

namespace {

// Turns each external item into a row by taking it as a string. The optional is always filled, so
// this plugin refuses no item; a variant that has no string form becomes an empty row.
class LineItems : public BaseDataListExternalDragFlavorPlugin<QString> {
public:
    std::optional<QString> transform(const QVariant &item, int) override { return item.toString(); }
};

// The members depend on their order: the adapter is built from the variable, and the controller is
// given the adapter's address. Destruction runs the other way, so the controller goes before the
// adapter it points to.
struct List {
    std::shared_ptr<StraightVariable<QList<QString>>> items;
    GenericListDataAdapter<QString> adapter;
    std::unique_ptr<GenericDataListTableViewController<QString>> controller;

    explicit List(QList<QString> initial, DataListTableControllerConfiguration config = {})
        : items(std::make_shared<StraightVariable<QList<QString>>>(initial)),
          adapter(items, DataListDragAndDropConfig{QStringLiteral("application/x-varnelle-row"), QStringList{QStringLiteral("text/plain")}},
                  std::vector<std::shared_ptr<BaseDataListExternalDragFlavorPlugin<QString>>>{std::make_shared<LineItems>()}),
          controller(NiblessViewController::make<GenericDataListTableViewController<QString>>(
              &adapter, [](QTableView *, int, int) { return nullptr; }, config))
    {
    }
    // A drag of the list's own rows dropped between rows, through the model as the view does it.
    bool dragRows(const QList<int> &rows, int dropRow)
    {
        QModelIndexList indexes;
        for (int row : rows)
            indexes.append(adapter.index(row));
        // The model hands the new mime data to its caller, and the drop does not take it over, so
        // the unique_ptr frees it after the call.
        std::unique_ptr<QMimeData> data(adapter.mimeData(indexes));
        return adapter.dropMimeData(data.get(), Qt::MoveAction, dropRow, 0, QModelIndex());
    }
};

} // namespace

TEST(GenericListDataAdapter, draggingRowsMovesThemBeforeTheDropRow)
{
    struct Row {
        const char *name;
        QList<int> dragged;
        int dropRow;
        QList<QString> expected;
    };
    // The drop row counts positions in the list before anything is taken out. In the first case 0
    // and 2 leave 1, 3, 4 behind and go in before "4", giving 1, 3, 0, 2, 4. In the second the
    // rows are passed as 3, 1 but land as 1, 3, the order they had in the list.
    const Row rows[] = {
        {"rows 0 and 2 to 4", {0, 2}, 4, {"1", "3", "0", "2", "4"}},
        {"to the end keeps their order", {3, 1}, 5, {"0", "2", "4", "1", "3"}},
        {"to the top", {4}, 0, {"4", "0", "1", "2", "3"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        List list({"0", "1", "2", "3", "4"});
        EXPECT_TRUE(list.dragRows(row.dragged, row.dropRow));
        EXPECT_EQ(list.items->value(), row.expected);
        EXPECT_EQ(list.adapter.rowCount(), 5);
    }
}

TEST(GenericListDataAdapter, dropsOntoARowAreRefused)
{
    List list({"a", "b"});
    QMimeData data;
    data.setText(QStringLiteral("x"));
    // Qt reports a drop onto an item as row and column -1 with that item as the parent. A gap
    // between rows comes as a row number with an invalid parent, and that form is accepted.
    EXPECT_FALSE(list.adapter.canDropMimeData(&data, Qt::MoveAction, -1, -1, list.adapter.index(0)));
    EXPECT_TRUE(list.adapter.canDropMimeData(&data, Qt::MoveAction, 1, 0, QModelIndex()));
}

TEST(GenericListDataAdapter, externalItemsKeepTheirOrderAndTheDropReportsSuccess)
{
    List list({"a", "b"});
    QMimeData data;
    // The newline makes two items out of one text. Inserting each of them at row 1 in turn would
    // give a, y, x, b, so the insert position has to advance.
    data.setText(QStringLiteral("x\ny"));
    EXPECT_TRUE(list.adapter.dropMimeData(&data, Qt::CopyAction, 1, 0, QModelIndex()));
    EXPECT_EQ(list.items->value(), (QList<QString>{"a", "x", "y", "b"}));
}

TEST(GenericListDataAdapter, theLastItemStaysUnlessEmptyListsAreAllowed)
{
    List kept({"only"});
    kept.adapter.deleteAt(0);
    EXPECT_EQ(kept.items->value().size(), 1);
    // The flag is handed to the controller, yet it decides what deleteAt does on the adapter. With
    // the default configuration the same call leaves the single item in place.
    DataListTableControllerConfiguration emptyAllowed;
    emptyAllowed.allowsEmptyList = true;
    List emptied({"only"}, emptyAllowed);
    emptied.adapter.deleteAt(0);
    EXPECT_TRUE(emptied.items->value().isEmpty());
    emptied.adapter.add(QStringLiteral("again"), 0);
    EXPECT_EQ(emptied.adapter.rowCount(), 1);
}

TEST(ComboBoxBrick, typingWritesEveryTextAndHeadersCannotBeChosen)
{
    auto text = std::make_shared<StraightVariable<QString>>(QString());
    varnelle::test::UnbindAtEnd unbindAtEnd;
    ComboBoxBrick box;
    // The header takes row 0 and the item row 1; the flag checks at the end rely on this order.
    box.addSectionHeader(std::nullopt, QStringLiteral("Recent"));
    box.addItem(std::nullopt, QStringLiteral("Canon"), true, true);
    unbindAtEnd(std::make_shared<ComboBoxBrickBinding>(&box, text)->activate());
    QTest::keyClicks(box.lineEdit(), QStringLiteral("Ni"));
    EXPECT_EQ(text->value(), QStringLiteral("Ni"));
    EXPECT_FALSE(box.model()->flags(box.model()->index(0, 0)).testFlag(Qt::ItemIsSelectable));
    EXPECT_TRUE(box.model()->flags(box.model()->index(1, 0)).testFlag(Qt::ItemIsSelectable));
}
