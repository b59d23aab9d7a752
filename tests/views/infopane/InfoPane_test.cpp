/*
 * Tests the info pane against real files on disk: its rows, links, tool tips, threading, and the
 * menu bar button that goes with it. Most tests select a file with showInfo, spin the event loop
 * until rowsReady arrives, and then compare the labels and values read back from the pane's cells.
 * RecordingDelegate stands between pane and test: it decides which labels may be links and keeps
 * what a press hands over. The fixtures build their media with exiftool and ffmpeg, so the tests
 * that use them need those programs.
 */
#include "InfoPaneFixtures.h"

#include "core/CoreTestHelpers.h" // nodeFor
#include "core/model/Node.h"
#include "metadata/attributes/CustomFileManager.h"
#include "platform/queues/Queues.h"
#include "shell/text/StringUtilities.h"
#include "views/infopane/FilePreview.h"
#include "views/infopane/InfoPaneToggleAccessory.h"
#include "views/infopane/InfoPaneView.h"

#include "support/QtTestHelpers.h"
#include "support/UiTestHelpers.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QTimeZone>
#include <QToolButton>

#include <gtest/gtest.h>

#include <sys/xattr.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// Records the link questions and presses, and what thread asked.
struct RecordingDelegate : TagTableButtonPressDelegate {
    bool infoPaneCanChangeLabel(const QString &label, const QString &) override
    {
        // Permits every label but these two, so whether a link appears for any other row depends
        // on the row having a value. The link test repeats this rule in its own expectation;
        // change both together.
        return label != InfoPaneLabel::name() && label != InfoPaneLabel::path();
    }
    void selectLabel(const QString &label, const QVariant &value) override { pressed.append({label, value}); }
    // Kept in order of arrival and never cleared, so a size of 1 after one click also shows that
    // the press was reported only once.
    QList<QPair<QString, QVariant>> pressed;
};

// label -> shown text, in order.
QList<QPair<QString, QString>> shownRows(const InfoPaneView &pane)
{
    QList<QPair<QString, QString>> rows;
    for (TagTableCellView *cell : pane.cells())
        rows.append({cell->labelTextField()->text(), cell->valueText()});
    return rows;
}

// Gives the value of the first row with this label. A missing row yields a marker text instead of
// an empty string, so it can't pass for a row whose value is empty.
QString shownValue(const InfoPaneView &pane, const QString &label)
{
    for (const auto &[l, v] : shownRows(pane))
        if (l == label)
            return v;
    return QStringLiteral("<no row>");
}

QStringList labels(const InfoPaneView &pane)
{
    QStringList result;
    for (const auto &row : shownRows(pane))
        result << row.first;
    return result;
}

// The rows that open the list for a file, in this order. Positions matter to the tests: 0 to 3 are
// name, path and the file's own dates, 4 to 11 are dates from metadata, and what follows starts at
// 12.
const QStringList fixedLabels = {
    QStringLiteral("Name"), QStringLiteral("Path"), QStringLiteral("Creation Date"), QStringLiteral("Modification Date"),
    QStringLiteral("DateTimeOriginal"), QStringLiteral("DateTimeDigitized"), QStringLiteral("ContentCreationDate"),
    QStringLiteral("QuickTime Create Date"), QStringLiteral("QuickTime Creation Date"),
    QStringLiteral("QT Modify Date/ EXIF DateTime"), QStringLiteral("Composite Create Date"),
    QStringLiteral("Media Create Date")};

// Selects the file and runs the event loop until its rows are in; false after 60 seconds without
// them. Callers assert on the result, since the cells may hold only part of the rows before that.
bool showAndWait(InfoPaneView &pane, const QString &path)
{
    bool ready = false;
    // Connected before showInfo, so that the signal can't be missed however soon it comes.
    const auto connection = QObject::connect(&pane, &InfoPaneView::rowsReady, [&] { ready = true; });
    pane.showInfo(nodeFor(path));
    const bool arrived = spinUntil([&] { return ready; }, 60000);
    // The lambda refers to a local variable, and the pane outlives this call: a later rowsReady
    // would write to a dead stack slot if the connection stayed.
    QObject::disconnect(connection);
    return arrived;
}

TEST(InfoPaneTest, RowsOfEachKindOfFile)
{
    TempDir dir;
    const QString jpeg = makeExifJpeg(dir);
    const QString mov = makePatternMovie(dir, QStringLiteral("clip.mov"));
    const QString mp3 = makeMp3(dir);
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    ASSERT_TRUE(writeFile(text, "plain words\n"));
    // The makers return an empty path when their tool fails, so a machine without exiftool or
    // ffmpeg stops here and not in a puzzling row comparison.
    ASSERT_FALSE(jpeg.isEmpty() || mov.isEmpty() || mp3.isEmpty());
    const QByteArray origin("https://example.org/notes.txt");
    // Needs a file system that accepts user extended attributes. The size leaves out the
    // terminating null, so the stored value is exactly the address.
    ASSERT_EQ(setxattr(QFile::encodeName(text).constData(), "user.xdg.origin.url", origin.constData(),
                       std::size_t(origin.size()), 0), 0);
    // The EXIF time carries no zone and is taken as local time, while the movie's creation time
    // below ends in Z and is therefore built as UTC.
    const QString expectedOriginal = CustomFileManager::instance().formatDateForPreview(
        Date::fromQDateTime(QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7))));
    const QString expectedMovieDate = CustomFileManager::instance().formatDateForPreview(
        Date::fromQDateTime(QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9), QTimeZone::utc())));

    // One pane serves all the files in turn, so rows left over from an earlier selection would
    // show up in the later checks.
    InfoPaneView pane;
    RecordingDelegate delegate;
    pane.setButtonPressDelegate(&delegate);
    pane.resize(600, 280);

    {
        SCOPED_TRACE("JPEG with EXIF, IPTC and GPS");
        ASSERT_TRUE(showAndWait(pane, jpeg));
        EXPECT_EQ(labels(pane).mid(0, 12), fixedLabels);
        EXPECT_EQ(shownValue(pane, QStringLiteral("Name")), QStringLiteral("photo.jpg"));
        EXPECT_EQ(shownValue(pane, QStringLiteral("Path")), jpeg);
        EXPECT_EQ(shownValue(pane, QStringLiteral("DateTimeOriginal")), expectedOriginal);
        // The fixture writes no digitized date. A date that a JPEG could have but lacks shows
        // dashes, whereas a movie date shows "n/a".
        EXPECT_EQ(shownValue(pane, QStringLiteral("DateTimeDigitized")), QStringLiteral("----"));
        EXPECT_EQ(shownValue(pane, QStringLiteral("Media Create Date")), QStringLiteral("n/a"));
        EXPECT_EQ(shownValue(pane, QStringLiteral("EXIF Version")), QStringLiteral("0232"));
        EXPECT_EQ(labels(pane).indexOf(QStringLiteral("EXIF Version")), 12);
        // Tag rows: display name and group, sorted without regard to case.
        const QStringList tagLabels = labels(pane).mid(13);
        EXPECT_TRUE(tagLabels.contains(QStringLiteral("City [IPTC]"))) << tagLabels.join(u'|').toStdString();
        EXPECT_EQ(shownValue(pane, QStringLiteral("City [IPTC]")), QStringLiteral("Lisbon"));
        bool hasGps = false, hasKeywords = false;
        // Only the group suffix is compared for GPS, and suffix plus value for the keyword, which
        // leaves the wording of the tag's display name open.
        for (const QString &label : tagLabels) {
            hasGps |= label.endsWith(QLatin1String("[GPS]"));
            hasKeywords |= label.endsWith(QLatin1String("[IPTC]")) && shownValue(pane, label) == u"harbour";
        }
        EXPECT_TRUE(hasGps && hasKeywords) << tagLabels.join(u'|').toStdString();
        QStringList sorted = tagLabels;
        std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        EXPECT_EQ(tagLabels, sorted);
        EXPECT_FALSE(labels(pane).contains(QStringLiteral("WhereFroms")));
    }
    {
        SCOPED_TRACE("MOV");
        ASSERT_TRUE(showAndWait(pane, mov));
        EXPECT_EQ(labels(pane).mid(0, 12), fixedLabels);
        EXPECT_EQ(shownValue(pane, QStringLiteral("QuickTime Create Date")), expectedMovieDate);
        EXPECT_EQ(shownValue(pane, QStringLiteral("Media Create Date")), expectedMovieDate);
    }
    // The text file must come last: the check after the loop reads the pane as this loop leaves
    // it.
    for (const QString &path : {mp3, text}) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(showAndWait(pane, path));
        const auto rows = shownRows(pane);
        // Stops the test before the loop below could index past the end of a short list.
        ASSERT_GE(rows.size(), 12);
        for (int i = 4; i < 12; ++i)
            EXPECT_EQ(rows[i].second, QStringLiteral("n/a")) << rows[i].first.toStdString();
        EXPECT_FALSE(labels(pane).contains(QStringLiteral("EXIF Version")));
    }
    EXPECT_EQ(shownValue(pane, QStringLiteral("WhereFroms")), QString::fromLatin1(origin));
}

TEST(InfoPaneTest, LinksOnlyWhereAValueCanBeChangedAndAPressHandsTheValue)
{
    TempDir dir;
    const QString jpeg = makeExifJpeg(dir);
    InfoPaneView pane;
    RecordingDelegate delegate;
    pane.setButtonPressDelegate(&delegate);
    pane.resize(600, 280);
    pane.show();
    ASSERT_TRUE(showAndWait(pane, jpeg));
    for (TagTableCellView *cell : pane.cells()) {
        const QString label = cell->labelTextField()->text();
        SCOPED_TRACE(label.toStdString());
        // A row without a value gets no link even though the delegate would permit one;
        // DateTimeDigitized is such a row here.
        const bool link = label != u"Name" && label != u"Path" && cell->objectValue().hasValue();
        EXPECT_EQ(cell->button()->isVisibleTo(&pane), link);
        if (label == u"DateTimeOriginal") {
            cell->button()->click();
            ASSERT_EQ(delegate.pressed.size(), 1);
            EXPECT_EQ(delegate.pressed[0].first, label);
            // The press hands over the date itself, not the formatted text that the row displays.
            EXPECT_EQ(delegate.pressed[0].second.toDateTime(), QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)));
        }
    }
    // Nothing selected: five labelled rows without values or links, and the blank picture.
    pane.showBlank();
    EXPECT_EQ(labels(pane), (QStringList{QStringLiteral("Name"), QStringLiteral("Path"), QStringLiteral("Creation Date"),
                                         QStringLiteral("Modification Date"), QStringLiteral("Composite Create Date")}));
    for (TagTableCellView *cell : pane.cells())
        EXPECT_FALSE(cell->button()->isVisibleTo(&pane));
    EXPECT_TRUE(pane.currentPath().isEmpty());
    EXPECT_EQ(pane.imagePreview()->shows(), FilePreviewView::Shows::pageOutline);
}

// A name with a line break or what looks like markup: the one-line rows show it on one line (the break
// as a visible mark), and the value's tool tip shows it as written.
TEST(InfoPaneTest, NamesWithLineBreaksAndMarkupStayInTheirRows)
{
    TempDir dir;
    // Read as rich text, the "<b>" would vanish and "&lt;" would turn into "<", so either change
    // gives away a label or tool tip that interprets the name.
    const QString name = QStringLiteral("<b>draft&lt;2\nline.txt");
    const QString path = dir.filePath(name);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    InfoPaneView pane;
    pane.resize(600, 280);
    pane.show();
    ASSERT_TRUE(showAndWait(pane, path));
    for (TagTableCellView *cell : pane.cells()) {
        const QString label = cell->labelTextField()->text();
        if (label != u"Name" && label != u"Path")
            continue;
        SCOPED_TRACE(label.toStdString());
        const QLabel *value = cell->valueTextField();
        EXPECT_FALSE(value->text().contains(QLatin1Char('\n')));
        EXPECT_LE(value->sizeHint().height(), cell->height()) << "the value is taller than its row";
        // The mark, drawn by the value's font (a glyph of its own, not a missing-glyph box).
        EXPECT_TRUE(value->text().contains(lineBreakMark));
        EXPECT_TRUE(QFontMetrics(value->font()).inFont(lineBreakMark));
        // Holds for both rows, because the path ends with the name too. Here the break is still a
        // real one; only the label's text replaces it with the mark.
        EXPECT_TRUE(cell->valueText().endsWith(name));
        EXPECT_EQ(toolTipAsShown(value->toolTip()), cell->valueText()) << "the tool tip shows the whole value as written";
    }
}

TEST(InfoPaneTest, ValuesAreReadOffTheMainThreadAndAStaleSelectionIsDropped)
{
    TempDir dir;
    const QString first = makeExifJpeg(dir, QStringLiteral("first.jpg"));
    const QString second = dir.filePath(QStringLiteral("second.txt"));
    ASSERT_TRUE(writeFile(second, "words"));
    InfoPaneView pane;
    // A count and not a flag, so that a second delivery would be noticed.
    int ready = 0;
    QObject::connect(&pane, &InfoPaneView::rowsReady, [&] { ++ready; });
    pane.showInfo(nodeFor(first));
    // At once: the name and the path only; nothing was read on this thread.
    EXPECT_EQ(labels(pane), (QStringList{QStringLiteral("Name"), QStringLiteral("Path")}));
    // The test runs no event loop between the two selections, so rows of the first file that are
    // already posted are still waiting when the second is chosen.
    pane.showInfo(nodeFor(second));
    ASSERT_TRUE(spinUntil([&] { return ready > 0; }, 60000));
    // The reads run one after another on one queue and post their rows to the main thread in order: once
    // the second selection's rows are here, the first's could only still wait in the main thread's queue.
    // A marker posted now runs after them.
    bool markerRan = false;
    // The lambda writes to a local variable, so the wait below also keeps that variable alive
    // until the marker has run.
    runOnMainThreadAsync([&] { markerRan = true; });
    ASSERT_TRUE(spinUntil([&] { return markerRan; }));
    EXPECT_EQ(ready, 1) << "the first selection's rows were dropped";
    EXPECT_EQ(shownValue(pane, QStringLiteral("Name")), QStringLiteral("second.txt"));
    EXPECT_EQ(pane.currentPath(), second);
}

} // namespace

// The info pane's button draws its symbol in the text colour of the palette it has now: after a switch to
// a dark palette the symbol made for the light one would all but vanish on the dark menu bar.
TEST(InfoPaneTest, ToggleSymbolFollowsAPaletteChange)
{
    const QPalette light = QApplication::palette();
    // The palette belongs to the whole application. The guard puts it back on every way out, or
    // later tests in this process would run with the dark one.
    const auto restore = qScopeGuard([&] { QApplication::setPalette(light); });
    QMainWindow window;
    InfoPaneToggleAccessory *toggle = InfoPaneToggleAccessory::install(&window, nullptr, {});
    window.show();
    const QPalette dark = darkPalette(light);
    QApplication::setPalette(dark);
    // Lets events still pending from the palette switch be handled before the icon is read.
    QApplication::processEvents();
    const QColor bar = dark.color(QPalette::Window);
    QImage drawn(toggle->button()->iconSize(), QImage::Format_RGB32);
    // Filled with the bar's colour first, so any contrast measured afterwards comes from the
    // symbol's own pixels.
    drawn.fill(bar);
    QPainter painter(&drawn);
    toggle->button()->icon().paint(&painter, drawn.rect());
    // The painter must be finished before the image is read, and it would otherwise stay active
    // until the end of the test.
    painter.end();
    EXPECT_GE(strongestContrast(drawn, bar), 3.0) << "the symbol is hard to see on the dark menu bar";
}
