// The tag list editor's rows, driven as a user would (choosing labels, typing, pressing "+" and "-"): each
// label in one row only, remembered values, the buttons' states, the value warnings and the owner's
// callback.

#include "actions/classic/EditTagMultiLineView.h"

#include "support/TestSupport.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

using namespace varnelle;
using varnelle::test::labelledRows;

namespace {

// Looks the row up by position at each call, because adding or removing a row shifts the ones
// after it.
ItemLineView *row(EditTagMultiLineView &editor, int index)
{
    return editor.itemViews().at(std::size_t(index));
}

// Picks a label in a row's pop-up, as a click in its menu does.
void choose(ItemLineView *line, const QString &label)
{
    QComboBox *popUp = line->labelPopUpButton();
    // Searches the item data, which holds the tag name, and not the text shown in the menu.
    const int index = popUp->findData(label);
    // A failed ASSERT leaves only this helper, so the calling test carries on and may report
    // follow-up failures.
    ASSERT_GE(index, 0) << label.toStdString();
    popUp->setCurrentIndex(index);
    // setCurrentIndex() does not emit activated(), which Qt reserves for a choice by the user, so
    // it is emitted by hand.
    emit popUp->activated(index);
}

// Returns the labels in menu order, so comparing the list checks the sorting as well as the
// content.
QStringList menu(ItemLineView *line)
{
    QStringList labels;
    for (int i = 0; i < line->labelPopUpButton()->count(); ++i)
        labels << line->labelPopUpButton()->itemData(i).toString();
    return labels;
}

// One editor session: load the rows, act on them, compare the result, then look at details. The
// optional members come last; a case that needs a callback count but no check passes {} to get an
// empty function.
struct Case {
    const char *name;
    QStringList options;
    QVariantList loaded;
    std::function<void(EditTagMultiLineView &)> act;           // what the user does
    QVariantList expected;                                     // labelsAndValues afterwards
    std::function<void(EditTagMultiLineView &)> check = {};    // anything else to look at
    int callbacks = -1;                                        // owner callbacks after loading; -1: not checked
};

} // namespace

TEST(TagEditorRows, BehaveAsTheUserExpects)
{
    const QStringList camera{"Make", "Model", "ISO"};
    const Case cases[] = {
        {"a loaded list keeps its order and values", camera, labelledRows({{"Make", "Apple"}, {"Model", ""}}),
         [](EditTagMultiLineView &) {}, labelledRows({{"Make", "Apple"}, {"Model", ""}}),
         [](EditTagMultiLineView &e) {
             EXPECT_EQ(e.currentLabels(), (QStringList{"Make", "Model"}));
             EXPECT_EQ(e.labelOptions(), (QStringList{"ISO", "Make", "Model"})); // sorted case-insensitively
         }},
        {"a label used by a row leaves the other menus and comes back when that row goes", {"Artist", "Make", "Model"},
         labelledRows({{"Make", ""}, {"Model", ""}}),
         [](EditTagMultiLineView &e) {
             // Each menu offers the row's own label plus the unused ones. With Make and Model in
             // use, only Artist is free, so the first row offers Artist and Make.
             EXPECT_EQ(menu(row(e, 0)), (QStringList{"Artist", "Make"}));
             EXPECT_EQ(menu(row(e, 1)), (QStringList{"Artist", "Model"}));
             // Taking Artist frees Model, which moves into the first row's menu while Artist
             // leaves it. This choice and the removal below are the two expected callbacks.
             choose(row(e, 1), "Artist");
             EXPECT_EQ(menu(row(e, 0)), (QStringList{"Make", "Model"}));
             row(e, 1)->minusButton()->click();
         },
         labelledRows({{"Make", ""}}),
         [](EditTagMultiLineView &e) {
             EXPECT_EQ(menu(row(e, 0)), (QStringList{"Artist", "Make", "Model"}));
             EXPECT_FALSE(row(e, 0)->minusButton()->isEnabled()); // the last row stays
             EXPECT_TRUE(row(e, 0)->plusButton()->isEnabled());
         },
         2},
        {"with every label in use no row offers +", {"Make", "Model"}, labelledRows({{"Make", "a"}}),
         [](EditTagMultiLineView &e) { row(e, 0)->plusButton()->click(); }, labelledRows({{"Make", "a"}, {"Model", ""}}),
         [](EditTagMultiLineView &e) {
             // The added row took Model, the last free label, so neither row can add another, and
             // with two rows either one may go.
             for (int i : {0, 1}) {
                 EXPECT_FALSE(row(e, i)->plusButton()->isEnabled());
                 EXPECT_TRUE(row(e, i)->minusButton()->isEnabled());
             }
         },
         1},
        {"+ under the second of three adds the third row, with the first unused label and its remembered value",
         {"Software", "Model", "Make", "Copyright", "Artist"}, labelledRows({{"Make", "a"}, {"Model", "b"}, {"Software", "c"}}),
         [](EditTagMultiLineView &e) {
             choose(row(e, 0), "Artist");
             // The typed text is remembered for Artist, though the row switches back to Make on
             // the next line. Typing makes no callback: the three expected ones come from the two
             // choices and the "+".
             row(e, 0)->textField()->setText("Jo");
             choose(row(e, 0), "Make"); // back to Make: its text returns
             EXPECT_EQ(row(e, 0)->getValueAsString(), "a");
             row(e, 1)->plusButton()->click();
         },
         labelledRows({{"Make", "a"}, {"Model", "b"}, {"Artist", "Jo"}, {"Software", "c"}}), {}, 3},
        {"a label never typed for comes with an empty value and its example as placeholder", {"Artist", "Make"},
         labelledRows({{"Make", "x"}}), [](EditTagMultiLineView &e) { choose(row(e, 0), "Artist"); }, labelledRows({{"Artist", ""}}),
         [](EditTagMultiLineView &e) { EXPECT_EQ(row(e, 0)->textField()->placeholderText(), "Alex Example"); }},
        {"fitting camera values show no warning", {"ExposureTime", "FNumber", "ISO"},
         labelledRows({{"ExposureTime", "1/250"}, {"FNumber", "2.8"}, {"ISO", "200"}}), [](EditTagMultiLineView &) {},
         labelledRows({{"ExposureTime", "1/250"}, {"FNumber", "2.8"}, {"ISO", "200"}}),
         [](EditTagMultiLineView &e) {
             for (int i : {0, 1, 2})
                 EXPECT_EQ(row(e, i)->warningText(), "");
         }},
        {"rational, decimal and integer tags warn about values that do not fit", {"ExposureTime", "FNumber", "ISO"},
         labelledRows({{"ExposureTime", "1/250"}, {"FNumber", "2.8"}, {"ISO", "200"}}),
         [](EditTagMultiLineView &e) {
             // Each value breaks its own tag's rule: two slashes in a rational number, a letter in
             // a decimal one, a fraction where an integer belongs. The values still appear in the
             // expected list, so a warning does not block or alter the input.
             row(e, 0)->textField()->setText("1/2/50");
             row(e, 1)->textField()->setText("f/2.8");
             row(e, 2)->textField()->setText("2/3");
         },
         labelledRows({{"ExposureTime", "1/2/50"}, {"FNumber", "f/2.8"}, {"ISO", "2/3"}}),
         [](EditTagMultiLineView &e) {
             EXPECT_EQ(row(e, 0)->warningText(),
                       "ExposureTime values should be rational numbers like 1, 2, 1/2, 1/250, 1/2000, etc.");
             EXPECT_EQ(row(e, 1)->warningText(), "FNumber values should be decimal numbers like 2.3, 1.5, etc.");
             EXPECT_EQ(row(e, 2)->warningText(), "ISO values should be integers like 50, 100, 200, 400, 800, etc.");
             row(e, 0)->textField()->clear(); // an empty value never warns
             EXPECT_EQ(row(e, 0)->warningText(), "");
         }},
        {"a southern latitude warns until a reference row is added", {"GPSLatitude", "GPSLatitudeRef", "Make"},
         labelledRows({{"GPSLatitude", "-33.8"}}),
         [](EditTagMultiLineView &e) {
             EXPECT_TRUE(row(e, 0)->warningText().startsWith("This latitude lies in the southern hemisphere"));
             EXPECT_FALSE(row(e, 0)->textField()->toolTip().isEmpty());
             // The free labels are GPSLatitudeRef and Make, and the first in sorted order is
             // taken, so "+" alone adds the reference row. Its value stays empty, and its presence
             // is enough to end the warning.
             row(e, 0)->plusButton()->click();
             // Lets posted events run before the check reads the warning again.
             QCoreApplication::processEvents();
         },
         labelledRows({{"GPSLatitude", "-33.8"}, {"GPSLatitudeRef", ""}}),
         [](EditTagMultiLineView &e) { EXPECT_EQ(row(e, 0)->warningText(), ""); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new editor per case, so values remembered in one case cannot turn up in another.
        EditTagMultiLineView editor;
        int callbacks = 0;
        editor.setLabelsDidChange([&callbacks] { ++callbacks; });
        editor.setLabelOptions(c.options);
        editor.setLabelsAndValues(c.loaded);
        // Setting the options and loading the rows must together report exactly once.
        EXPECT_EQ(callbacks, 1);
        EXPECT_EQ(editor.labelsAndValues(), c.loaded);
        // From here on only the case's own steps count. The check function runs before the count
        // is compared, so what it does to the rows counts too.
        callbacks = 0;
        c.act(editor);
        EXPECT_EQ(editor.labelsAndValues(), c.expected);
        if (c.check)
            c.check(editor);
        if (c.callbacks >= 0) {
            EXPECT_EQ(callbacks, c.callbacks);
        }
    }
}

TEST(TagEditorRows, ValueTests)
{
    struct Case {
        const char *text;
        bool rational;
        bool decimal;
        bool integer;
    };
    // An empty text passes all three tests, which fits the rule that an empty value never warns. A
    // plain "2" fits all three as well, "1/250" is only rational and "2.8" only decimal. A slash
    // or point needs digits on both sides, and a sign is refused throughout.
    const Case cases[] = {
        {"", true, true, true},       {"2", true, true, true},       {"1/250", true, false, false},
        {"/2", false, false, false},  {"2/", false, false, false},   {"1/2/3", false, false, false},
        {"2.8", false, true, false},  {".5", false, false, false},   {"5.", false, false, false},
        {"1.2.3", false, false, false}, {"1,5", false, false, false}, {"-1", false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(EditTagMultiLineView::stringIsRational(c.text), c.rational);
        EXPECT_EQ(EditTagMultiLineView::stringIsDecimalNumber(c.text), c.decimal);
        EXPECT_EQ(EditTagMultiLineView::stringIsShort(c.text), c.integer);
    }
}

TEST(TagEditorRows, TheDeleteEditorShowsNoValueFields)
{
    DeleteTagMultiLineView editor;
    editor.setLabelOptions({"Artist", "OwnerName"});
    editor.setLabelsAndValues(labelledRows({{"OwnerName", ""}}));
    editor.resize(400, 100);
    // isVisible() is false for any child of a window that is not shown, so without this the check
    // on the text field would prove nothing.
    editor.show();
    // The layout settles while events are processed; the width is measured only after that.
    QCoreApplication::processEvents();
    ItemLineView *line = row(editor, 0);
    EXPECT_FALSE(line->textField()->isVisible());
    // The pop-up takes the value area's width too.
    EXPECT_GT(line->labelPopUpButton()->width(), 250);
    // With its field hidden the row still reports an empty value, so the list keeps the same shape
    // as the one from the editor with values.
    EXPECT_EQ(editor.labelsAndValues(), labelledRows({{"OwnerName", ""}}));
}
