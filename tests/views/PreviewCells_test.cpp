/*
 * Checks how stored display values become what a preview cell shows: its text, colour tone, tool
 * tip, mark or label image, all as plain data without a widget. Single values and pairs of current
 * and new dates are described directly from their wrappers. describeCell() goes a step further: it
 * finds the row by the node's path and lets the column's key decide which kind of cell to build
 * and which related keys to read with it. The cases stand in tables, and the trace names the row
 * that fails.
 */
#include "views/preview/PreviewCellContent.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace varnelle;

namespace {
using W = PreviewDisplayStringWrapper;
// A date and a time parted by a line break, which the dual cell spreads over its two lines; the
// two values differ in both parts.
const QString dateA = QStringLiteral("3 Mar 2021\n10:00:00");
const QString dateB = QStringLiteral("4 Mar 2021\n11:30:00");
} // namespace

// The state picks the tone, and for the last three states the text as well. A note's line break
// becomes a space, whereas a present value keeps its own, as the "new_creation" lookup further
// down shows.
TEST(PreviewCells, SingleValueStates)
{
    const struct Row {
        const char *name;
        W value;
        QString text;
        TextTone tone;
    } rows[] = {
        {"present", W::present(QStringLiteral("true")), QStringLiteral("true"), TextTone::standard},
        {"two-line note joins with a space", W::note(QStringLiteral("not\nwritable")), QStringLiteral("not writable"),
         TextTone::secondary},
        {"waiting", W::waiting(), QStringLiteral("waiting…"), TextTone::lightGrey},
        {"not present", W::notPresent(), QStringLiteral("----"), TextTone::grey},
        {"not applicable", W::notApplicable(), QStringLiteral("n/a"), TextTone::grey},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const auto [text, tone] = describeSingleValue(row.value);
        EXPECT_EQ(text, row.text);
        EXPECT_EQ(tone, row.tone);
    }
}

// Unselected cells. The current part has the standard tone when its value is present and light
// grey otherwise; the new part is blue when it differs, secondary for a note and light grey in the
// other cases.
TEST(PreviewCells, DualDateCells)
{
    const struct Row {
        const char *name;
        W current;
        // Empty when the row has no key for a new value, which looks the same as one that is not
        // applicable.
        std::optional<W> next;
        QStringList lines; // old1, old2, new1, new2
        // True only for a new value that is present and whose text is not the current one; a
        // missing current value or a note counts as different from it.
        bool different;
        bool note;
        TextTone currentTone, newTone;
    } rows[] = {
        {"equal texts: arrow, light grey", W::present(dateA), W::present(dateA),
         {"3 Mar 2021", "10:00:00", "→ 3 Mar 2021", "10:00:00"}, false, false, TextTone::standard, TextTone::lightGrey},
        {"a different text is blue", W::present(dateA), W::present(dateB),
         {"3 Mar 2021", "10:00:00", "→ 4 Mar 2021", "11:30:00"}, true, false, TextTone::standard, TextTone::blue},
        {"canonically equal texts are equal", W::present(QStringLiteral("Cafe\u0301")), W::present(QStringLiteral("Caf\u00e9")),
         {"Cafe\u0301", "", "→ Caf\u00e9", ""}, false, false, TextTone::standard, TextTone::lightGrey},
        {"a note is italic, without arrow, never different", W::present(dateA), W::note(QStringLiteral("from name")),
         {"3 Mar 2021", "10:00:00", "from name", ""}, false, true, TextTone::standard, TextTone::secondary},
        {"a current note is light grey", W::note(QStringLiteral("unreadable")), W::present(dateB),
         {"unreadable", "", "→ 4 Mar 2021", "11:30:00"}, true, false, TextTone::lightGrey, TextTone::blue},
        {"missing current, present new: different", W::notPresent(), W::present(dateB),
         {"----", "", "→ 4 Mar 2021", "11:30:00"}, true, false, TextTone::lightGrey, TextTone::blue},
        {"new not applicable: both new lines empty", W::present(dateA), W::notApplicable(),
         {"3 Mar 2021", "10:00:00", "", ""}, false, false, TextTone::standard, TextTone::lightGrey},
        {"new not present shows ----", W::present(dateA), W::notPresent(),
         {"3 Mar 2021", "10:00:00", "----", ""}, false, false, TextTone::standard, TextTone::lightGrey},
        {"new waiting", W::waiting(), W::waiting(), {"waiting…", "", "waiting…", ""}, false, false, TextTone::lightGrey,
         TextTone::lightGrey},
        {"no new-value key: nothing below", W::present(dateA), std::nullopt, {"3 Mar 2021", "10:00:00", "", ""}, false,
         false, TextTone::standard, TextTone::lightGrey},
        {"three lines keep their text", W::present(QStringLiteral("a\nb\nc")), W::present(QStringLiteral("x\n\ny\nz")),
         {"a", "b c", "→ x", "y z"}, true, false, TextTone::standard, TextTone::blue},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const DualDateCell cell = describeDualDate(row.current, row.next, std::nullopt);
        // The outer parentheses keep the macro from splitting the braced list at its commas.
        EXPECT_EQ((QStringList{cell.oldLine1, cell.oldLine2, cell.newLine1, cell.newLine2}), row.lines);
        EXPECT_EQ(cell.newValueDifferentFromOldValue, row.different);
        EXPECT_EQ(cell.newValueIsNote, row.note);
        EXPECT_EQ(cell.tones(false), std::make_pair(row.currentTone, row.newTone));
    }
}

// Selection replaces the usual tones: the new date, blue in an unselected cell, turns white or
// light grey.
TEST(PreviewCells, SelectedDualDateColours)
{
    // Missing current value: both parts light grey when selected; present current value: both white.
    const DualDateCell missing = describeDualDate(W::notPresent(), W::present(dateB), std::nullopt);
    EXPECT_EQ(missing.tones(true), std::make_pair(TextTone::lightGrey, TextTone::lightGrey));
    const DualDateCell present = describeDualDate(W::present(dateA), W::present(dateB), std::nullopt);
    EXPECT_EQ(present.tones(true), std::make_pair(TextTone::white, TextTone::white));
    // A note in the new part stays white even though the current value is missing, where a plain
    // new value turns light grey.
    const DualDateCell note = describeDualDate(W::notPresent(), W::note(QStringLiteral("n")), std::nullopt);
    EXPECT_EQ(note.tones(true).second, TextTone::white);
}

// One row feeds several kinds of cell, so each lookup below also shows which keys of the row its
// column uses.
TEST(PreviewCells, CellsReadTheStoreByColumn)
{
    test::TempDir dir;
    PreviewData data;
    // The path ties the two together: the row is stored under it, and the node carries it for the
    // lookup. The test itself writes no file there.
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    FileNode node(QStringLiteral("photo.jpg"), path, QStringLiteral("photo.jpg"), true, false);
    data.addData(path, PreviewDisplayRow{{QStringLiteral("creation"), W::present(dateA)},
                                         {QStringLiteral("new_creation"), W::present(dateB)},
                                         {QStringLiteral("new_creation_tooltip"), W::present(QStringLiteral("from EXIF"))},
                                         {QStringLiteral("label"), W::present(QStringLiteral("6"))},
                                         {QStringLiteral("supported"), W::present(QStringLiteral("no"))},
                                         {QStringLiteral("lock"), W::present(QStringLiteral("false"))}});

    // The column "creation" reads three keys: its own for the upper part, "new_creation" for the
    // lower one and "new_creation_tooltip" for the tool tip.
    const PreviewCellContent created = describeCell(QStringLiteral("creation"), node, data);
    EXPECT_EQ(created.kind, PreviewCellKind::dualDate);
    EXPECT_EQ(created.dual.newLine1, QStringLiteral("→ 4 Mar 2021"));
    EXPECT_EQ(created.toolTip, std::optional<QString>(QStringLiteral("from EXIF")));

    EXPECT_EQ(describeCell(QStringLiteral("label"), node, data).labelImageName, QStringLiteral("redLabel"));
    // The caller supplies a pair of tool tips, and the value "no" picks the second.
    const PreviewCellContent supported = describeCell(QStringLiteral("supported"), node, data, {QStringLiteral("fine"), QStringLiteral("not here")});
    EXPECT_EQ(supported.supported, SupportedMark::notOK);
    EXPECT_EQ(supported.toolTip, std::optional<QString>(QStringLiteral("not here")));
    EXPECT_EQ(describeCell(QStringLiteral("lock"), node, data).text, QStringLiteral("false"));
    // A key that names no column is a single-value cell; a key the row lacks is absent (the row has come, so
    // nothing more will), and only a row still to come is waiting.
    EXPECT_EQ(describeCell(QStringLiteral("new_creation"), node, data).text, dateB);
    EXPECT_EQ(describeCell(QStringLiteral("creator"), node, data).text, QStringLiteral("----"));
    EXPECT_EQ(describeCell(QStringLiteral("creator"), node, PreviewData()).text, QStringLiteral("waiting…"));

    // The name cell takes its text style and its warning from the node, not from a key of the row.
    const PreviewCellContent name = describeCell(QStringLiteral("name"), node, data);
    EXPECT_TRUE(name.bold);
    EXPECT_FALSE(name.isFolder);
    EXPECT_TRUE(name.notWritable);
    EXPECT_EQ(name.toolTip, std::optional<QString>(QStringLiteral("File/Folder is not writable.")));
    // This column shows the folder the file lies in, without the file's name.
    EXPECT_EQ(describeCell(QStringLiteral("absolute_path"), node, data).text, dir.path());

    // No row was added for this path, and the name cell can still be described. The two flags are
    // the reverse of the file's, and bold and notWritable come out reversed with them.
    FolderNode inner(QStringLiteral("sub"), dir.filePath(QStringLiteral("sub")), QStringLiteral("sub"), false, true);
    const PreviewCellContent folder = describeCell(QStringLiteral("name"), inner, data);
    EXPECT_TRUE(folder.isFolder);
    EXPECT_FALSE(folder.bold);
    EXPECT_FALSE(folder.notWritable);
}

// The digits 1 to 7 each have an image; anything else gives "noneLabel". The text has to match
// exactly: "07" is not taken as 7, and an empty value is no error.
TEST(PreviewCells, LabelImages)
{
    const std::pair<const char *, const char *> rows[] = {{"7", "orangeLabel"}, {"6", "redLabel"}, {"5", "yellowLabel"},
                                                          {"4", "blueLabel"},   {"3", "purpleLabel"}, {"2", "greenLabel"},
                                                          {"1", "greyLabel"},   {"0", "noneLabel"},  {"8", "noneLabel"},
                                                          {"red", "noneLabel"}, {"07", "noneLabel"}, {"", "noneLabel"}};
    for (const auto &[value, image] : rows) {
        SCOPED_TRACE(value);
        EXPECT_EQ(labelImageNameForValue(QString::fromLatin1(value)), QString::fromLatin1(image));
    }
}
