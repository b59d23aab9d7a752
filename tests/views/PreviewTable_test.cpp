/*
 * Drives the preview table through its controller and reads back what the header, the cells and
 * the host then hold. Most tests build a Table, which joins a controller to its own data model,
 * preview store and recording host. Rows go in through setNodes, the wanted columns through the
 * model's column list and the cell values through addData. Stored values and dropped files reach
 * the table or the host only when the event loop runs, so the tests wait with spinUntil before
 * they check. The width fitting and the line breaking are tested as plain functions, without a
 * table.
 */
#include "core/actions/BaseAction.h"
#include "core/engine/ProcessingEngine.h"
#include "core/model/DataModel.h"
#include "core/model/FileList.h"
#include "platform/FilePath.h"
#include "platform/queues/Queues.h"
#include "core/preview/PreviewData.h"
#include "views/preview/DNDArrayController.h"
#include "views/preview/DragAndDropTableView.h"
#include "views/preview/PreviewCellDelegate.h"
#include "views/preview/PreviewColumns.h"
#include "views/preview/PreviewTableDataSource.h"
#include "views/preview/PreviewTableHost.h"
#include "views/preview/PreviewTableViewController.h"

#include "support/QtTestHelpers.h"
#include "support/TestSupport.h"
#include "support/UiTestHelpers.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QPushButton>
#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QSet>
#include <QTimeZone>
#include <QUrl>

#include <gtest/gtest.h>

#include <tuple>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// A result of 1 means the area is one flat colour, so nothing was drawn on it; more than 1 means
// that something was. The area is in image pixels and must lie inside the image.
int distinctColours(const QImage &image, const QRect &area)
{
    QSet<QRgb> colours;
    // QRect's bottom and right name the last row and column inside the rectangle, hence <= here: a
    // height of 40 from row 0 ends at row 39.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

// Records what the controller asks of its host. The button flags start at the values opposite to
// the first ones the tests look for after setting rows or selecting, so such a check passes only
// if the controller really called the setter.
struct TestHost : PreviewTableHost {
    void setRemoveButtonEnabled(bool enabled) override { removeEnabled = enabled; }
    void setClearButtonEnabled(bool enabled) override { clearEnabled = enabled; }
    bool shouldShowPath() const override { return showPath; }
    bool addFilePaths(const QStringList &paths, bool interactive) override
    {
        // Appends the single paths, not the list as one entry, so the paths of several calls end
        // up in one flat list until a test clears it.
        added << paths;
        lastInteractive = interactive;
        // Both recording methods write to this one list, which lets a test compare the order of
        // the calls between them.
        calls << QStringLiteral("addFilePaths");
        return true;
    }
    void showPreview() override { calls << QStringLiteral("showPreview"); }
    bool removeEnabled = true;
    bool clearEnabled = false;
    // A plain field: changing it tells the controller nothing, so a test has to call updateColumns
    // afterwards.
    bool showPath = true;
    bool lastInteractive = false;
    QStringList added;
    QStringList calls;
};

// A table over its own data model and preview store, with a folder of real files.
struct Table {
    // The controller gets the address of the host member, so a Table has to stay where it was
    // built.
    Table()
    {
        controller = NiblessViewController::make<PreviewTableViewController>(model, data, &host);
        // Gives the column layout a known table size to start from.
        controller->tableView()->resize(900, 400);
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg"}) {
            QFile file(dir.filePath(QString::fromLatin1(name)));
            // Opening for writing creates the empty file, and the QFile closes it at the end of
            // each round. EXPECT is used because googletest's ASSERT macros cannot be used in a
            // constructor.
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }
    // Builds a row's node for a name in the folder without creating the file, so names that do not
    // exist on disk can be shown too. isRoot tells a listed entry from an item found inside a
    // listed folder, which decides whether the row can be removed.
    NodePtr node(const char *name, bool isRoot)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        return std::make_shared<FileNode>(QString::fromLatin1(name), path, QString::fromLatin1(name), isRoot, true);
    }
    TempDir dir;
    DataModel model;
    PreviewData data;
    TestHost host;
    // Declared last so that it is destroyed first, while the model, the store and the host it was
    // given still exist.
    std::unique_ptr<PreviewTableViewController> controller;
};

} // namespace

TEST(PreviewTable, ColumnsFollowTheRowsAndTheColumnList)
{
    Table t;
    EXPECT_TRUE(t.controller->visibleColumnIdentifiers().isEmpty()) << "an empty table shows no column";
    // The list's order does not matter: the shown columns come in the table's own order. The name
    // column appears without being listed, new_creation gets no column of its own, and an unknown
    // key is passed over.
    t.model.columnList.setValue({QStringLiteral("creation"), QStringLiteral("new_creation"), QStringLiteral("absolute_path"),
                                 QStringLiteral("lock"), QStringLiteral("no such column")});
    // A column list alone is not enough; columns appear only once there are rows.
    EXPECT_TRUE(t.controller->visibleColumnIdentifiers().isEmpty());

    t.controller->setNodes({t.node("a.jpg", true), t.node("b.jpg", true)});
    EXPECT_EQ(t.controller->visibleColumnIdentifiers(),
              (QStringList{"name", "absolute_path", "creation", "lock"}));
    // New rows keep the columns as they were set up.
    t.controller->setNodes({t.node("c.jpg", true)});
    EXPECT_EQ(t.controller->visibleColumnIdentifiers(),
              (QStringList{"name", "absolute_path", "creation", "lock"}));
    EXPECT_TRUE(t.host.clearEnabled);
    // Text columns start as wide as their widest value in the cells' font, never narrower than designed.
    const int creationWidth = t.controller->columnWidthLimits(PreviewColumnId::creationDate).minWidth;
    EXPECT_GE(creationWidth, 85);
    EXPECT_EQ(t.controller->tableView()->horizontalHeader()->sectionSize(int(PreviewColumnId::creationDate)), creationWidth);
    EXPECT_EQ(t.controller->tableView()->horizontalHeader()->sectionSize(int(PreviewColumnId::lock)),
              t.controller->columnWidthLimits(PreviewColumnId::lock).minWidth);
    // Hidden columns take no room: the shown ones stand side by side.
    QHeaderView *header = t.controller->tableView()->horizontalHeader();
    EXPECT_EQ(header->sectionPosition(int(PreviewColumnId::creationDate)),
              header->sectionPosition(int(PreviewColumnId::path)) + header->sectionSize(int(PreviewColumnId::path)));
    EXPECT_EQ(header->sectionPosition(int(PreviewColumnId::lock)), header->sectionPosition(int(PreviewColumnId::creationDate)) + creationWidth);

    // The path column needs the host's consent as well as its key in the list, and the host is
    // asked again in updateColumns.
    t.host.showPath = false;
    t.controller->updateColumns();
    EXPECT_EQ(t.controller->visibleColumnIdentifiers(), (QStringList{"name", "creation", "lock"}))
        << "the path column stays hidden although the rows carry its key";

    // The model's column list is still filled here, so it is the missing rows that hide the
    // columns.
    t.controller->setNodes({});
    EXPECT_TRUE(t.controller->visibleColumnIdentifiers().isEmpty());
    EXPECT_FALSE(t.host.clearEnabled);

    // Titles and header tool tips; the supported column's title is one space.
    QAbstractItemModel *model = t.controller->tableView()->model();
    // The titles are asked of the model because every column is hidden at this point; they do not
    // depend on what is shown.
    EXPECT_EQ(model->headerData(int(PreviewColumnId::supported), Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral(" "));
    EXPECT_EQ(model->headerData(int(PreviewColumnId::supported), Qt::Horizontal, Qt::ToolTipRole).toString(), QStringLiteral("supported"));
    EXPECT_EQ(model->headerData(int(PreviewColumnId::creationDate), Qt::Horizontal, Qt::ToolTipRole).toString(),
              QStringLiteral("File Creation Date."));
}

// Compares the sum of the shown sections with the viewport at three table widths: the first
// layout, a wider table, and one too narrow for the columns' minimums.
TEST(PreviewTable, ColumnsFillTheTableWidth)
{
    Table t;
    t.controller->tableView()->show(); // a hidden widget gets its resize events only when shown
    t.model.columnList.setValue({QStringLiteral("creation"), QStringLiteral("lock")});
    t.controller->setNodes({t.node("a.jpg", true)});
    QHeaderView *header = t.controller->tableView()->horizontalHeader();
    const auto shownWidth = [&] {
        int total = 0;
        for (int column = 0; column < header->count(); ++column)
            if (!header->isSectionHidden(column))
                total += header->sectionSize(column);
        return total;
    };
    // Read anew at each call, since the resizes below change it. The viewport counts, not the
    // table, whose frame and headers take a part of the table's width.
    const auto viewportWidth = [&] { return t.controller->tableView()->viewport()->width(); };
    EXPECT_EQ(shownWidth(), viewportWidth()) << "the resizable name and path columns take the free width";
    EXPECT_EQ(header->sectionSize(int(PreviewColumnId::creationDate)), t.controller->columnWidthLimits(PreviewColumnId::creationDate).minWidth)
        << "a date column does not grow with the table";
    // The tolerance of 1 is for an odd free width: 301 points for two columns give 151 and 150.
    EXPECT_NEAR(header->sectionSize(int(PreviewColumnId::currentName)), header->sectionSize(int(PreviewColumnId::path)), 1)
        << "the free width is shared equally (the name takes an odd point)";

    t.controller->tableView()->resize(1400, 400);
    // Delivers whatever the resize has posted, so that the widths are read after the new layout.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(shownWidth(), viewportWidth()) << "a wider table widens the columns";

    // Narrower than the columns can shrink: each resizable column stops at its minimum.
    t.controller->tableView()->resize(200, 400);
    QCoreApplication::sendPostedEvents();
    // Two minimums of 100 and a date column of at least 85 already make 285, more than a table of
    // 200 can hold, so the columns stay wider than the viewport.
    EXPECT_EQ(header->sectionSize(int(PreviewColumnId::currentName)), 100);
    EXPECT_EQ(header->sectionSize(int(PreviewColumnId::path)), 100);
}

// The sharing rule by itself, in whole points and without widgets: spare or missing width is
// divided among the columns that can still move, until it is used up or no column can move.
TEST(PreviewTable, FittedColumnWidths)
{
    struct Case {
        const char *what;
        // Each entry holds a column's width, its minimum and its maximum, in this order. Where
        // minimum and maximum are equal, as in {85, 85, 85}, the column is fixed.
        std::vector<ColumnWidthLimits> columns;
        int available;
        // One width for each column, in the same order. They add up to the available width only
        // where the limits allow it: two minimums of 100 stay at 200 although only 50 is
        // available.
        std::vector<int> expected;
    };
    // In the first case the widths add up to 285, so 485 leaves 200 spare, and the two movable
    // columns take 100 each. In the third, 300 spare would give 150 to each, but the first column
    // reaches its maximum of 150 after 50, and the other 250 go to the second, which ends at 350.
    // Shrinking 500 to 400 takes 50 from each of two columns.
    const std::vector<Case> cases{
        {"grow shared equally", {{100, 100, 1000}, {85, 85, 85}, {100, 100, 1000}}, 485, {200, 85, 200}},
        {"odd point to the first", {{100, 100, 1000}, {100, 100, 1000}}, 301, {151, 150}},
        {"a column at its maximum drops out", {{100, 100, 150}, {100, 100, 1000}}, 500, {150, 350}},
        {"shrink to the minimums and no further", {{300, 100, 1000}, {300, 100, 1000}}, 50, {100, 100}},
        {"shrink shared equally", {{300, 100, 1000}, {200, 100, 1000}}, 400, {250, 150}},
        {"nothing can move", {{85, 85, 85}, {65, 65, 65}}, 900, {85, 65}},
        {"a width outside its limits is clamped first", {{20, 50, 60}}, 55, {55}},
        {"exact fit left alone", {{120, 100, 1000}, {80, 80, 80}}, 200, {120, 80}},
        {"no columns", {}, 500, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fittedColumnWidths(c.columns, c.available), c.expected) << c.what;
}

// Rows are 32 points, 64 for actions whose cells show a date and its new value; where the cells' font is
// taller than those heights allow, the rows grow so that the new value's second line is not cut off (a
// dual-date cell draws from 2 points below its top, with 2 points between the date and its new value, above
// a one-point grid line).
TEST(PreviewTable, RowHeightFollowsTheActionAndHoldsEveryLine)
{
    Table t;
    const QFont font = QApplication::font();
    // Runs once at the font size in use and once at 20 points, to cover the fixed heights as well
    // as rows that have to grow.
    for (const double points : {font.pointSizeF(), 20.0}) {
        QFont shown = font;
        shown.setPointSizeF(points);
        QApplication::setFont(shown);
        // Measured after the font is set, so the expected heights are worked out from the font the
        // cells use in this round.
        const int line = QFontMetrics(PreviewCellDelegate::cellFont()).height();
        SCOPED_TRACE(QStringLiteral("%1 points, lines of %2").arg(points).arg(line).toStdString());
        t.model.doubleHeightPreview.setValue(true);
        const int doubleRow = t.controller->tableView()->verticalHeader()->defaultSectionSize();
        // Four lines, two for the date and two for its new value. With lines of 14 the sum is 61
        // and the row stays at 64; with lines of 20 it is 85 and the row grows.
        EXPECT_EQ(doubleRow, std::max(64, 2 + 4 * line + 2 + 1));
        t.model.doubleHeightPreview.setValue(false);
        const int singleRow = t.controller->tableView()->verticalHeader()->defaultSectionSize();
        // Two lines without a gap for a new value: lines of 14 need 31 and stay at 32, lines of 20
        // need 43.
        EXPECT_EQ(singleRow, std::max(32, 2 + 2 * line + 1));
    }
    // The font belongs to the whole application, so it is put back for the tests that follow. The
    // loop uses only EXPECT, so a failed check does not skip this line.
    QApplication::setFont(font);
}

// The rows are in another order than the source list, and one of them is not a root, so that the
// tests can tell removal by row and path from removal by position.
TEST(PreviewTable, RemoveTakesTheSelectedRowOfTheTable)
{
    Table t;
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        t.model.sourceList.add(t.dir.filePath(QString::fromLatin1(name)));
    // The table shows its own rows; no engine list exists behind them.
    t.controller->setNodes({t.node("a.jpg", true), t.node("c.jpg", true), t.node("b.jpg", false)});
    QTableView *table = t.controller->tableView();

    // Row 2 is b.jpg with isRoot false. Its path does stand in the source list, so it is the
    // node's flag, not the path, that forbids the removal.
    table->selectRow(2);
    EXPECT_FALSE(t.host.removeEnabled) << "an item found inside a listed folder cannot be removed";
    // Called directly although the button is disabled: the method itself has to refuse, and all
    // three entries stay.
    t.controller->removeCurrentlySelectedFile();
    EXPECT_EQ(t.model.sourceList.value().size(), 3);

    // Row 1 shows c.jpg, while position 1 of the source list is b.jpg. The entry is found by the
    // row's path; removal by position would have left a.jpg and c.jpg.
    table->selectRow(1);
    EXPECT_TRUE(t.host.removeEnabled);
    t.controller->removeCurrentlySelectedFile();
    EXPECT_EQ(t.model.sourceList.value(),
              (QStringList{t.dir.filePath(QStringLiteral("a.jpg")), t.dir.filePath(QStringLiteral("b.jpg"))}));

    table->clearSelection();
    EXPECT_FALSE(t.host.removeEnabled);
    EXPECT_FALSE(t.host.clearEnabled);
    // With no row selected the call changes nothing, and the two remaining entries stay.
    t.controller->removeCurrentlySelectedFile();
    EXPECT_EQ(t.model.sourceList.value().size(), 2);
}

// Tab and Shift+Tab leave the table for the window's next and previous controls, as from any other
// control: a user at the keyboard is never held among its cells.
TEST(PreviewTable, TabLeavesTheTable)
{
    Table t;
    t.model.columnList.setValue({QStringLiteral("creation"), QStringLiteral("modification")});
    t.controller->setNodes({t.node("a.jpg", true), t.node("b.jpg", true)});
    QWidget window;
    auto *before = new QPushButton(QStringLiteral("Before"), &window);
    QTableView *table = t.controller->tableView();
    // Put into the window between the two buttons, because Qt's default tab order follows the
    // order in which the widgets join the window.
    table->setParent(&window);
    auto *after = new QPushButton(QStringLiteral("After"), &window);
    // Whether a button takes focus by Tab can depend on the platform's style; a set policy makes
    // all three controls stops on the way.
    for (QWidget *control : {static_cast<QWidget *>(before), static_cast<QWidget *>(table), static_cast<QWidget *>(after)})
        control->setFocusPolicy(Qt::StrongFocus);
    window.show();
    // Qt delivers Shift+Tab as Key_Backtab with the Shift modifier, not as Key_Tab.
    for (const auto &[key, modifiers, expected] : {std::tuple{Qt::Key_Tab, Qt::NoModifier, static_cast<QWidget *>(after)},
                                                   std::tuple{Qt::Key_Backtab, Qt::ShiftModifier, static_cast<QWidget *>(before)}}) {
        // The round before has moved the focus to a button, so each round starts again from the
        // table.
        table->setFocus();
        // With a current cell set, a table that uses Tab for its own navigation would step to
        // another cell and keep the focus.
        table->setCurrentIndex(table->model()->index(0, int(PreviewColumnId::currentName)));
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(table, &press);
        // focusWidget gives the window's focus child even while the window is not the active one,
        // so the check does not depend on the window system activating it.
        EXPECT_EQ(window.focusWidget(), expected) << "key " << key;
    }
    // The window is destroyed before the Table and deletes its children, so the view is taken out
    // first; otherwise the controller would be left without it.
    table->setParent(nullptr);
}

// Follows one cell from its waiting text to its stored value, then checks that rows which have
// been replaced no longer report changes.
TEST(PreviewTable, CellsRedrawWhenTheirRowArrives)
{
    Table t;
    std::vector<NodePtr> nodes;
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        nodes.push_back(t.node(name, true));
    t.controller->setNodes(nodes);
    t.model.columnList.setValue({QStringLiteral("lock")});
    PreviewTableDataSource *source = t.controller->previewTableViewDataSource();
    const QModelIndex lockOfB = source->index(1, int(PreviewColumnId::lock));
    EXPECT_EQ(lockOfB.data().toString(), QStringLiteral("waiting…"));

    QList<int> changed;
    // Only the first index of a changed range is taken, so a change over several rows would be
    // recorded as its top row. Connecting after the rows are set keeps their arrival out of the
    // list.
    QObject::connect(source, &QAbstractItemModel::dataChanged, [&](const QModelIndex &from) { changed << from.row(); });
    // The store is keyed by the absolute path, which is how the value finds its way to row 1.
    t.data.addData(nodes[1]->absolutePath(), PreviewDisplayRow{{QStringLiteral("lock"), PreviewDisplayStringWrapper::present(QStringLiteral("true"))}});
    ASSERT_TRUE(spinUntil([&] { return !changed.isEmpty(); }));
    // Compared as a set because the same row may be announced more than once; what counts is that
    // no other row is.
    EXPECT_EQ(QSet<int>(changed.begin(), changed.end()), QSet<int>{1}) << "only the stored row is drawn again";
    EXPECT_EQ(lockOfB.data().toString(), QStringLiteral("true"));

    // Replacing the rows stops every registration of the old ones.
    t.controller->setNodes({});
    // The data source must let go of the old rows, or a value stored later under an old path would
    // still reach it.
    EXPECT_EQ(source->observedRowCount(), 0);
    changed.clear();
    t.data.addData(nodes[1]->absolutePath(), PreviewDisplayRow{});
    // The condition never holds, so the event loop runs for the whole time limit. A late
    // notification gets its chance to arrive; a check made at once would prove nothing.
    spinUntil([] { return false; }, 100);
    EXPECT_EQ(changed.count(), 0);
}

// Takes the same files in twice, first by calling the array controller and then through the view's
// own drag events, and ends with a drag that must be refused.
TEST(PreviewTable, DropsHandOnFilePathsOnly)
{
    Table t;
    QMimeData mixed;
    // The web address between the two files must be dropped without making the whole drop fail and
    // without changing the order of the files.
    mixed.setUrls({QUrl::fromLocalFile(t.dir.filePath(QStringLiteral("a.jpg"))), QUrl(QStringLiteral("https://www.example.com/x")),
                   QUrl::fromLocalFile(t.dir.filePath(QStringLiteral("b.jpg")))});
    DNDArrayController *arrayController = t.controller->arrayController();
    ASSERT_NE(arrayController, nullptr);
    EXPECT_EQ(arrayController->tableView(), t.controller->tableView());
    EXPECT_EQ(arrayController->mainController(), &t.host);
    EXPECT_TRUE(arrayController->acceptDrop(&mixed));
    EXPECT_TRUE(t.host.added.isEmpty()) << "the hand-over waits until the drop has returned";
    ASSERT_TRUE(spinUntil([&] { return !t.host.calls.isEmpty(); }));
    EXPECT_EQ(t.host.added, (QStringList{t.dir.filePath(QStringLiteral("a.jpg")), t.dir.filePath(QStringLiteral("b.jpg"))}));
    EXPECT_TRUE(t.host.lastInteractive);
    EXPECT_EQ(t.host.calls, (QStringList{"addFilePaths", "showPreview"})) << "the files are added, then the preview shown";

    // The same through a drop event on the table.
    t.host.added.clear();
    // Drag events go to the viewport, which is the widget under the pointer in a scroll area; the
    // area passes them on to the view's handlers.
    QWidget *viewport = t.controller->tableView()->viewport();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mixed, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mixed, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The host's calls still hold the entries of the first drop, so this wait counts paths
    // instead: two files, again without the web address.
    ASSERT_TRUE(spinUntil([&] { return t.host.added.size() == 2; }));

    // Text that looks like a path carries no URL, so it is not taken as a file.
    QMimeData text;
    text.setText(QStringLiteral("/etc/passwd"));
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &refused);
    EXPECT_FALSE(refused.isAccepted()) << "a drag without files is not offered to the table";
    EXPECT_FALSE(arrayController->acceptDrop(&text));
    EXPECT_TRUE(DNDArrayController::filePathsFromMimeData(&text).isEmpty());
}

// A file manager puts a dragged file's name on the drag as its bytes, percent-encoded: a name that is not
// UTF-8 reaches the controller with its bytes, as do names in either Unicode normalisation and names
// holding a line break.
TEST(PreviewTable, DroppedNamesKeepTheirBytes)
{
    Table t;
    const QByteArray folder = nativePath(t.dir.path());
    // 0xff and 0xfe never occur in UTF-8. The second name writes its accents as combining marks
    // (cc 81) and the third as composed letters (c3 a9): they look the same, and normalising
    // either would change its bytes. The last two hold a line break and a bare percent sign.
    const QByteArray names[] = {"bad\xff\xfename.txt", "e\xcc\x81t\x65\xcc\x81.txt", "\xc3\xa9t\xc3\xa9.txt",
                                "-dash\nline.txt", "100% sure.txt"};
    // A URI list separates its entries by line ends, so a line break inside a name has to travel
    // as %0A. The percent sign is encoded too: "100% sure.txt" goes out as "100%25%20sure.txt" and
    // must be decoded exactly once.
    QByteArray uriList;
    for (const QByteArray &name : names)
        uriList += "file://" + (folder + '/' + name).toPercentEncoding("/") + "\r\n";
    QMimeData drag;
    // Set as raw bytes rather than with setUrls, so that the names do not pass through QUrl before
    // the code under test reads them.
    drag.setData(QStringLiteral("text/uri-list"), uriList);
    QWidget *viewport = t.controller->tableView()->viewport();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &drag, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &drag, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_TRUE(spinUntil([&] { return !t.host.added.isEmpty(); }));
    // ASSERT, because the loop below indexes the list and must not run past its end.
    ASSERT_EQ(t.host.added.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(nativePath(t.host.added[i]), folder + '/' + names[i]) << i;
}

TEST(PreviewTable, EmptyStatesAndTheGridColour)
{
    Table t;
    DragAndDropTableView *table = t.controller->tableView();
    // Read before the first grab, because painting the empty table makes the grid transparent and
    // there would be no colour left to compare with later.
    const QColor grid = table->gridColor();
    ASSERT_GT(grid.alpha(), 0);
    // grab paints the viewport at once, so the table need not be shown on a screen.
    const QImage invitation = table->viewport()->grab().toImage();
    EXPECT_EQ(table->gridColor().alpha(), 0) << "no grid over the invitation";
    // The invitation is drawn in the middle of a white table.
    const QRect centre(invitation.width() / 2 - 60, invitation.height() / 2 - 40, 120, 80);
    EXPECT_EQ(invitation.pixelColor(invitation.width() / 2, invitation.height() - 8), QColor(Qt::white));
    EXPECT_GT(distinctColours(invitation, centre), 1);

    t.controller->setNodes({t.node("a.jpg", true)});
    // The picture is not used. The grab makes the table paint with its row, and the grid colour is
    // checked after that.
    table->viewport()->grab();
    EXPECT_EQ(table->gridColor(), grid) << "the grid comes back with the rows";

    // Entries that give no rows: the sentence instead of the invitation, once a pass has found so. Before that
    // (a start with files, the list just changed) nothing claims that no item matches.
    t.controller->setNodes({});
    // The empty rows were set before this entry was added, so they say nothing about it yet: the
    // text stays empty and the middle strip one flat colour.
    t.model.sourceList.add(t.dir.path());
    EXPECT_EQ(table->emptyStateText(), QString());
    const QImage waiting = table->viewport()->grab().toImage();
    EXPECT_EQ(distinctColours(waiting, QRect(0, waiting.height() / 2 - 20, waiting.width(), 40)), 1);
    // The same call as before, but now the source list has an entry, so no rows means that nothing
    // in it matched.
    t.controller->setNodes({});
    EXPECT_EQ(table->emptyStateText(), DragAndDropTableView::noMatchingItemsText());
    const QImage sentence = table->viewport()->grab().toImage();
    EXPECT_GT(distinctColours(sentence, QRect(0, sentence.height() / 2 - 20, sentence.width(), 40)), 1);
    EXPECT_EQ(t.controller->visibleColumnIdentifiers(), QStringList());
}

namespace {
// Writes a creation date into every row and a lock value into the last row only.
class LateKeyAction : public BaseAction {
public:
    explicit LateKeyAction(QString lastPath) : m_lastPath(std::move(lastPath)) {}
    // The base class fills the row first and the two keys are added to that, so the row holds the
    // name and path keys as well as its own.
    void addPreviewDataFor(const QString &path, QVariantMap &row, QVariantMap &) override
    {
        BaseAction::addPreviewDataFor(path, row);
        row.insert(QStringLiteral("creation"), QStringLiteral("today"));
        if (path == m_lastPath)
            row.insert(QStringLiteral("lock"), QStringLiteral("true"));
    }
    QString m_lastPath;
};
} // namespace

// Only the last row has a lock value, so columns taken from the first row alone would miss it.
TEST(PreviewTable, ColumnsAreTheUnionOfTheRowsKeys)
{
    Table t;
    std::vector<NodePtr> nodes{t.node("a.jpg", true), t.node("b.jpg", true), t.node("c.jpg", true)};
    ProcessingEngine engine(t.model);
    // The engine and the table get the same nodes, so the rows the engine prepares belong to the
    // rows shown.
    engine.setCurrentFileList(std::make_shared<const FileList>(nodes));
    t.controller->setNodes(nodes);
    engine.launchPreparePreviewOperation(std::make_shared<LateKeyAction>(nodes.back()->absolutePath()));
    // Waits for both, since an empty queue alone does not show that the last row's key has reached
    // the model.
    ASSERT_TRUE(spinUntil([&] { return engine.operationQueue().operationCount() == 0 && t.model.columnList.value().contains(QStringLiteral("lock")); }));
    // Gives updates that are still queued time to reach the table before its columns are read.
    spinUntil([] { return false; }, 50);
    EXPECT_EQ(t.controller->visibleColumnIdentifiers(), (QStringList{"name", "absolute_path", "creation", "lock"}));
}

// A date row and a time-zone row in the application's default font: every column is wide enough for its
// lines, so nothing is cut; a narrower column cuts at the end; every cell's tool tip is its whole text; the
// date columns can be widened by dragging.
TEST(PreviewTable, DatesAndOffsetsAreNeverCut)
{
    Table t;
    t.controller->tableView()->show();
    t.model.columnList.setValue({QStringLiteral("creation"), QStringLiteral("new_creation"), QStringLiteral("modification"),
                                 QStringLiteral("new_modification"), QStringLiteral("dateTimeOriginal"),
                                 QStringLiteral("new_dateTimeOriginal"), QStringLiteral("timeZoneOffset"),
                                 QStringLiteral("new_timeZoneOffset"), QStringLiteral("lock")});
    const std::vector<NodePtr> nodes{t.node("a.jpg", true), t.node("b.jpg", true)};
    t.controller->setNodes(nodes);
    // Formats through the store's own formatter, so the cells get the text form the application
    // uses: the date, a line break, then the time.
    const auto date = [&](int year, int month, int day, int hour, int minute, int second) {
        return t.data.previewDateFormatter().string(
            Date::fromQDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc())));
    };
    const auto present = [](const QString &text) { return PreviewDisplayStringWrapper::present(text); };
    // ASSERT, because the line checks further down expect English month names.
    ASSERT_EQ(date(2026, 12, 16, 10, 13, 7), QStringLiteral("16 Dec 2026\n10:13:07")) << "the tests' locale is English";
    // What a date action shows, and what "standardize time zone" shows.
    t.data.addData(nodes[0]->absolutePath(),
                   PreviewDisplayRow{{QStringLiteral("creation"), present(date(2021, 3, 3, 10, 0, 0))},
                                     {QStringLiteral("new_creation"), present(date(2026, 12, 16, 10, 13, 7))},
                                     {QStringLiteral("modification"), present(date(2025, 9, 28, 23, 58, 58))},
                                     {QStringLiteral("new_modification"), present(date(2026, 12, 16, 10, 13, 7))},
                                     {QStringLiteral("lock"), present(QStringLiteral("Not Locked"))}});
    // Both values name the same instant: 10:13:07 at +02:00 and 13:58:07 at +05:45 are each
    // 08:13:07 UTC. The offset is appended after the time and so belongs to the second line.
    t.data.addData(nodes[1]->absolutePath(),
                   PreviewDisplayRow{{QStringLiteral("dateTimeOriginal"), present(date(2026, 12, 16, 10, 13, 7) + QStringLiteral(" +02:00"))},
                                     {QStringLiteral("new_dateTimeOriginal"), present(date(2026, 12, 16, 13, 58, 7) + QStringLiteral(" +05:45"))},
                                     {QStringLiteral("timeZoneOffset"), present(QStringLiteral("+02:00"))},
                                     {QStringLiteral("new_timeZoneOffset"), present(QStringLiteral("+05:45"))}});
    PreviewTableDataSource *source = t.controller->previewTableViewDataSource();
    // Row 1 was stored last; the wait ends once one of its cells no longer shows the waiting text.
    ASSERT_TRUE(spinUntil([&] {
        return !source->index(1, int(PreviewColumnId::timeZoneOffset)).data().toString().contains(QStringLiteral("waiting"));
    }));
    // Narrower than the columns want: they keep their widths and the table scrolls sideways.
    t.controller->tableView()->resize(300, 300);
    QCoreApplication::sendPostedEvents();

    QStringList allLines;
    DragAndDropTableView *table = t.controller->tableView();
    for (int row = 0; row < 2; ++row) {
        for (const QString &key : t.controller->visibleColumnIdentifiers()) {
            // The lookup can come back empty, but these keys are those of shown columns, so each
            // has a column id.
            const PreviewColumnId column = *previewColumnIdFromRawValue(key);
            if (column == PreviewColumnId::currentName || column == PreviewColumnId::path)
                continue; // they wrap their text
            SCOPED_TRACE(QStringLiteral("row %1, %2").arg(row).arg(key).toStdString());
            const QModelIndex index = source->index(row, int(column));
            const PreviewCellContent content = index.data(PreviewTableDataSource::cellContentRole).value<PreviewCellContent>();
            // The column's real width with the height of a double row, so the lines are worked out
            // for the space the cell has in the table.
            const QRect cell(0, 0, table->horizontalHeader()->sectionSize(int(column)), 64);
            EXPECT_EQ(PreviewCellDelegate::drawnLines(content, cell), PreviewCellDelegate::fullLines(content));
            allLines << PreviewCellDelegate::fullLines(content);
            EXPECT_EQ(index.data(Qt::ToolTipRole).toString(), PreviewCellDelegate::fullLines(content).join(QLatin1Char('\n')));
            // Too narrow a cell cuts at the end: what shows is the value's beginning.
            const QStringList cut = PreviewCellDelegate::drawnLines(content, QRect(0, 0, 40, 64));
            // A narrow cell shortens its lines but does not drop any, which also allows the
            // comparison by index below.
            ASSERT_EQ(cut.size(), PreviewCellDelegate::fullLines(content).size());
            for (int i = 0; i < cut.size(); ++i)
                if (cut[i] != PreviewCellDelegate::fullLines(content)[i]) {
                    // The last character is the ellipsis; without it the line must be the
                    // beginning of the full one, as "16 D…" is of "16 Dec 2026". Lines short
                    // enough to fit are equal and are skipped.
                    EXPECT_TRUE(cut[i].endsWith(QChar(0x2026)));
                    EXPECT_TRUE(PreviewCellDelegate::fullLines(content)[i].startsWith(cut[i].chopped(1))) << cut[i].toStdString();
                }
        }
    }
    // Also proves that the loop above compared real values and not empty lists. The arrow marks
    // the first line of a new value.
    EXPECT_TRUE(allLines.contains(QStringLiteral("→ 16 Dec 2026"))) << allLines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(allLines.contains(QStringLiteral("10:13:07 +02:00"))) << allLines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(allLines.contains(QStringLiteral("Not Locked")));

    // A date column is widened by dragging, and stays as wide.
    QHeaderView *header = table->horizontalHeader();
    const int creation = int(PreviewColumnId::creationDate);
    EXPECT_EQ(header->sectionResizeMode(creation), QHeaderView::Interactive);
    const int before = header->sectionSize(creation);
    header->resizeSection(creation, before + 40);
    EXPECT_EQ(header->sectionSize(creation), before + 40);
    // Asks for 30 less than the starting width, and the header goes back to exactly that width,
    // which is the column's minimum.
    header->resizeSection(creation, before - 30);
    EXPECT_EQ(header->sectionSize(creation), before) << "never narrower than its values";
}

// A name that looks like markup shows in its cell's tool tip as written, as every other name does.
TEST(PreviewTable, ToolTipsShowNamesAsWritten)
{
    // Qt shows a tool tip that looks like markup as rich text: the first name would turn bold and
    // break in two, and the entity in the second would become a "<".
    Table t;
    const char *const names[] = {"<b>bold<br>name.txt", "a&lt;b.txt", "plain name.txt"};
    std::vector<NodePtr> nodes;
    for (const char *name : names)
        nodes.push_back(t.node(name, true));
    t.controller->setNodes(nodes);
    PreviewTableDataSource *source = t.controller->previewTableViewDataSource();
    for (int row = 0; row < 3; ++row) {
        const QString tip = source->index(row, int(PreviewColumnId::currentName)).data(Qt::ToolTipRole).toString();
        EXPECT_EQ(toolTipAsShown(tip), QString::fromUtf8(names[row]));
    }
    // The raw tip, not the shown one: a name without markup is handed over unchanged.
    EXPECT_EQ(source->index(2, int(PreviewColumnId::currentName)).data(Qt::ToolTipRole).toString(),
              QStringLiteral("plain name.txt"));
}

// A long name wraps in the lines its cell holds and ends there with an ellipsis; a short one shows whole, a
// line break in it starting a new line.
TEST(PreviewCellDelegateText, WrappedNamesEndWithAnEllipsisWhereTheyAreCut)
{
    const QFont font = PreviewCellDelegate::cellFont(true);
    const QFontMetrics metrics(font);
    const int width = 200;
    // lineSpacing is the step from one line to the next and the last line needs only its height,
    // so this is the least height that holds two lines.
    const int twoLines = metrics.lineSpacing() + metrics.height();
    const QString longName = QStringLiteral("a-very-long-file-name-that-goes-on-and-on-").repeated(6) + QStringLiteral(".txt");
    const QStringList cut = PreviewCellDelegate::wrappedLines(font, longName, width, twoLines, false);
    ASSERT_EQ(cut.size(), 2);
    EXPECT_TRUE(cut.last().endsWith(QChar(0x2026))) << cut.last().toStdString();
    // The ellipsis counts towards the width: it must fit in the line, not be added beyond it.
    for (const QString &line : cut)
        EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
    EXPECT_EQ(PreviewCellDelegate::wrappedLines(font, QStringLiteral("short.txt"), width, twoLines, false),
              QStringList{QStringLiteral("short.txt")});
    // The break in the name uses up the second line, but nothing is left over, so no ellipsis
    // appears.
    EXPECT_EQ(PreviewCellDelegate::wrappedLines(font, QStringLiteral("line\nbreak.txt"), width, twoLines, false),
              (QStringList{QStringLiteral("line"), QStringLiteral("break.txt")}));
    // 260 characters, far more than two lines of this width hold; paths are wrapped with the last
    // argument true and must end in the same way.
    const QString path = QStringLiteral("/a/long/path/").repeated(20);
    const QStringList pathLines = PreviewCellDelegate::wrappedLines(font, path, width, twoLines, true);
    ASSERT_EQ(pathLines.size(), 2);
    EXPECT_TRUE(pathLines.last().endsWith(QChar(0x2026)));
}
