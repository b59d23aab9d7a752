/*
 * Drives the advanced date and time panel through its real widgets and checks that controls, the
 * action's parameter variables and the visible fragments stay in step. Every test builds its own
 * PanelHost, finds controls by object name, and then acts on one side (a click, typed keys, a
 * pop-up choice or setValue) and reads the other. Layout and scrolling tests also size the host
 * and let Qt process its events before measuring. The application font, the panel art and the item
 * chooser are set outside any one panel, so they outlast a PanelHost. A QApplication must exist
 * before any of this runs.
 */
#include "actions/advanced/AdvancedDateTimeAction.h"
#include "actions/advanced/AdvancedDateTimePanel.h"
#include "actions/advanced/AdvancedDateTimePanelArt.h"
#include "actions/advanced/AdvancedDateTimePanelTables.h"
#include "bricks/controls/ChoiceControls.h"
#include "bricks/controls/TextFields.h"
#include "bricks/controls/ValueControls.h"
#include "platform/files/FileAttributes.h"
#include "platform/layout/ConstraintLayout.h"
#include "shell/controls/IntegerTextField.h"
#include "support/QtTestHelpers.h"
#include "support/ScriptedAlerts.h"
#include "support/TestSupport.h"
#include "support/UiTestHelpers.h"
#include "views/style/VRNAVersion6StyleKit.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QPalette>
#include <QStyleOptionToolButton>
#include <QStyle>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QValidator>

#include <sys/stat.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// The action with its panel shown in a host laid out like the main window's parameter area.
struct PanelHost {
    // Declared before the host, so it is destroyed after it. Teardown runs in this order: the
    // destructor body detaches the wall, the host goes without it, and the action goes last.
    AdvancedDateTimeAction action;
    QWidget host;
    QWidget *wall = nullptr;
    AdvancedDateTimePanel *panel = nullptr;

    // Puts the action's own parameter view into a layout without margins, so the wall gets exactly
    // the size the host is given; the scrolling test relies on this when it expects a wall 200
    // high in a host 200 high.
    PanelHost()
    {
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        wall = action.parameterView();
        layout->addWidget(wall);
        panel = AdvancedDateTimePanel::of(wall);
    }
    ~PanelHost()
    {
        // The action deletes its panel's wall later; the host must not delete it first.
        if (wall)
            wall->setParent(nullptr);
    }
    AdvancedDateTimeParameters &p() { return action.parameters(); }
    // Looks a control up by object name and by type, so a control of the right name but another
    // class counts as missing. A miss records a failure but does not stop the test, and the null
    // result is still returned to the caller.
    template <class W> W *control(const char *name) const
    {
        W *found = wall->findChild<W *>(QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    // Resizing and showing post layout work instead of finishing it, so events are processed
    // before and after the layout is activated. The further rounds let work settle that the
    // earlier ones posted. Measure geometry after this call; before it, sizes may be stale.
    void layoutAt(int width, int height)
    {
        host.resize(width, height);
        host.show();
        QApplication::processEvents();
        host.layout()->activate();
        QApplication::processEvents();
        QApplication::processEvents();
    }
    // Asks the stack for the fragment's priority, not for isVisible(), which is false for any
    // widget whose window has not been shown. Most tests can therefore check fragments without
    // ever showing the host.
    bool shown(QWidget *fragment) const { return panel->parameterStackView()->visibilityPriority(fragment) > 0; }
};

// Chooses the item of a pop-up as a click in its list does.
void panelChoose(PopUpButtonBrick *popUp, qint64 tag)
{
    // A programmatic setCurrentIndex does not emit activated, which Qt keeps for the user's own
    // choices, so the signal is emitted by hand after the index is set. The first item with the
    // tag wins. Separators carry tag -1, so -1 is no use as a tag to choose.
    for (int i = 0; i < popUp->count(); ++i)
        if (popUp->tag(i) == tag) {
            popUp->setCurrentIndex(i);
            emit popUp->activated(i);
            return;
        }
    ADD_FAILURE() << "no item with tag " << tag;
}

// Sends one key press per character, so validators and change handlers run after each one as they
// do for a user. The key code is 0 because the text of the event carries the character. Text goes
// in at the cursor, so callers clear the field first when they compare the whole result.
void panelType(QWidget *field, const QString &text)
{
    field->setFocus();
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
    }
}

// Matches the title exactly and takes the first hit. Callers trigger the result directly, so a
// wrong title shows up as the recorded failure followed by a null action.
QAction *panelMenuItem(QMenu *menu, const QString &title)
{
    for (QAction *action : menu->actions())
        if (action->text() == title)
            return action;
    ADD_FAILURE() << "no menu item " << title.toStdString();
    return nullptr;
}

// Writes separators, recognised by tag -1, as "-". They keep their place in the list, so an index
// into the result is also an index into the pop-up.
QStringList panelItemTitles(const PopUpButtonBrick *popUp)
{
    QStringList titles;
    for (int i = 0; i < popUp->count(); ++i)
        titles << (popUp->tag(i) == -1 ? QStringLiteral("-") : popUp->itemText(i));
    return titles;
}

// Separators appear as -1, so comparing this list checks the items, their order and their grouping
// at once.
QList<qint64> panelItemTags(const PopUpButtonBrick *popUp)
{
    QList<qint64> tags;
    for (int i = 0; i < popUp->count(); ++i)
        tags << popUp->tag(i);
    return tags;
}

} // namespace

// The panel's controls are drawn as everywhere else: boxes and frames in the palette's opaque colours (the
// panel's background shows through without a transparent palette), labels in the regular size, and the
// "Browse…" menu's arrow beside its title, not over it.
TEST(AdvancedDateTimePanel, controlsAreDrawnAsInTheOtherPanels)
{
    PanelHost h;
    h.layoutAt(900, 600);
    auto *creation = h.control<CheckBoxBrick>("overwriteCreationDate");
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        EXPECT_EQ(creation->palette().color(role).alpha(), 255) << int(role);
    QLabel *overwrite = nullptr;
    QLabel *images = nullptr;
    // The labels are found by their text. Both pointers stay null when a text is missing, and the
    // assertion after the loop stops the test before either is used.
    for (QLabel *label : h.wall->findChildren<QLabel *>()) {
        if (label->text() == QLatin1String("Overwrite:"))
            overwrite = label;
        if (label->text() == QLatin1String("For Images:"))
            images = label;
    }
    ASSERT_TRUE(overwrite && images);
    EXPECT_EQ(images->font().pointSizeF(), overwrite->font().pointSizeF());
    auto *browse = h.control<PullDownButtonBrick>("liftMenu");
    // The indicator width depends on the style in use and on the widget, so it is asked for with
    // an option filled from the button itself. With a title 60 wide and an indicator of 12, the
    // button would have to be at least 60 + 2 * 12 = 84 wide.
    QStyleOptionToolButton option;
    option.initFrom(browse);
    const int indicator = browse->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, browse);
    const int title = browse->fontMetrics().horizontalAdvance(browse->text());
    // The style draws the arrow in the bottom-right corner, within the indicator's width of the right edge;
    // the title is centred, so that much room on each side keeps it clear.
    EXPECT_GE(browse->width(), title + 2 * indicator) << "the arrow lies over the title";
}

// The label column is wide enough for its labels in the font shown: each label's text shows whole, inside
// the panel ("For Images:" lost its first letter past the panel's left edge where the font is wider than the
// column was designed for).
TEST(AdvancedDateTimePanel, theColumnLabelsShowWhole)
{
    // The application font is shared by the whole process. It is kept here and put back after the
    // loop so that later tests measure with the usual font.
    const QFont font = QApplication::font();
    for (const double points : {font.pointSizeF(), 14.0}) {
        SCOPED_TRACE(points);
        QFont shown = font;
        shown.setPointSizeF(points);
        QApplication::setFont(shown);
        {
            // The panel is built after the font is set and destroyed before the next round, so
            // each size gets a panel constructed entirely under its own font.
            PanelHost h;
            h.layoutAt(900, 600);
            int labels = 0;
            for (QLabel *label : h.wall->findChildren<QLabel *>()) {
                // Labels in fragments hidden by the default settings have no meaningful geometry
                // and are skipped, as are texts that do not end in a colon.
                if (!label->isVisible() || !label->text().endsWith(QLatin1Char(':')))
                    continue;
                SCOPED_TRACE(label->text().toStdString());
                ++labels;
                EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
                EXPECT_GE(label->mapTo(h.wall, QPoint(0, 0)).x(), 0);
            }
            // Guards against an empty pass: if the filter above skipped every label, the checks in
            // the loop would never run.
            EXPECT_GE(labels, 5);
        }
    }
    QApplication::setFont(font);
}

// One row per combination of the four variables that show and hide fragments; the rows run in order on one
// panel, so each also checks the change from the row before.
TEST(AdvancedDateTimePanel, fragmentsFollowSourcePatternExtensionAndChangeModes)
{
    using S = SourceModeType;
    using P = EmbeddedDatePatternMode;
    using E = DateTakenFromExtensionMode;
    using C = ChangeModeType;
    struct Row {
        const char *name;
        S source;
        P pattern;
        E extension;
        C change;
        QStringList shown;
        bool help;
    };
    // These three fragments are expected in every row, so the rows list just what comes on top of
    // them.
    const QStringList always{"source", "destination", "change"};
    // Some rows set a mode that must have no effect under their source. Different extensions, for
    // example, show the "extensions" fragment with the other tree but not with the current date or
    // the enclosing folder. The "adjust" fragment goes with each change mode here except "same",
    // while "sorting" needs the increment by sort order.
    const Row rows[] = {
        {"specific date (the default)", S::specificDate, P::dateAndTime, E::sameExtension, C::same, {"specificDate"}, false},
        {"name, date and time", S::embeddedInFileName, P::dateAndTime, E::sameExtension, C::same,
         {"dateAndTimePattern", "months", "timeMode"}, true},
        {"name, date only", S::embeddedInFileName, P::dateOnly, E::sameExtension, C::same,
         {"dateOnlyPattern", "months", "staticTime"}, true},
        {"other tree, same extension", S::dateTakenFromDifferentHierarchy, P::dateOnly, E::sameExtension, C::addTime,
         {"otherTree", "adjust"}, true},
        {"other tree, other extensions", S::dateTakenFromDifferentHierarchy, P::dateOnly, E::differentExtension,
         C::removeTime, {"otherTree", "extensions", "adjust"}, true},
        {"extension mode under another source", S::currentDateAndCurrentTime, P::dateOnly, E::differentExtension,
         C::incrementBySortOrder, {"sorting", "adjust"}, false},
        {"an existing date", S::existingDateTimeOriginalDate, P::dateAndTime, E::sameExtension, C::same, {}, false},
        {"enclosing folder", S::enclosingFolderModificationDate, P::dateAndTime, E::differentExtension,
         C::incrementBySortOrder, {"sorting", "adjust"}, false},
    };
    PanelHost h;
    AdvancedDateTimePanel &panel = *h.panel;
    // Fixes the order of the names for the comparison below. A fragment added to the panel needs
    // an entry here, or the rows cannot notice whether it shows.
    const QList<std::pair<QString, QWidget *>> fragments{
        {"source", panel.sourceFragment()},
        {"specificDate", panel.specificDateFragment()},
        {"dateAndTimePattern", panel.dateAndTimePatternModeFragment()},
        {"dateOnlyPattern", panel.dateOnlyPatternModeFragment()},
        {"months", panel.dateMonthsFragment()},
        {"timeMode", panel.timeModeFragment()},
        {"staticTime", panel.staticTimePickerFragment()},
        {"otherTree", panel.dateTakenFromADifferentHierarchyFragment()},
        {"extensions", panel.dateTakenFromADifferentHierarchyFileExtensionsFragment()},
        {"destination", panel.destinationFragment()},
        {"change", panel.changeFragmentWall()},
        {"sorting", panel.sortingFragment()},
        {"adjust", panel.adjustFragment()},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // No events are processed between these calls and the checks, so the panel has to
        // reconfigure itself within setValue.
        h.p().embeddedPatternMode->setValue(row.pattern);
        h.p().dateTakenFromExtensionMode->setValue(row.extension);
        h.p().sourceMode->setValue(row.source);
        h.p().changeMode->setValue(row.change);
        QStringList shown;
        for (const auto &[name, fragment] : fragments)
            if (h.shown(fragment))
                shown << name;
        // Expected and actual names are both collected in the order of the fragment list, so the
        // order inside a row does not matter. For "other tree, same extension" both come out as
        // source, otherTree, destination, change, adjust.
        QStringList expected;
        for (const auto &[name, fragment] : fragments)
            if (always.contains(name) || row.shown.contains(name))
                expected << name;
        EXPECT_EQ(shown, expected);
        // isHidden() reports the button's own state. isVisible() would be false here in every row,
        // since the host is never shown.
        EXPECT_EQ(!panel.sourceHelpButton()->isHidden(), row.help);
        EXPECT_EQ(h.control<PopUpButtonBrick>("sourceMode")->selectedTag(), qint64(row.source));
    }
}

// Tags are the stored raw values of the modes and do not run in menu order: tag 17 stands before
// 16, and 18 and 19 before 15. The list has 29 entries, 9 of them separators, which leaves the 20
// sources.
TEST(AdvancedDateTimePanel, sourcePopUpListsTwentySourcesInMenuOrder)
{
    PanelHost h;
    auto *popUp = h.control<PopUpButtonBrick>("sourceMode");
    EXPECT_EQ(panelItemTags(popUp), (QList<qint64>{0, -1, 1, 2, -1, 3, 4, -1, 5, 13, 14, 17, 16, -1, 6, -1, 7, 8, 9, 10,
                                                    -1, 18, 19, -1, 15, -1, 11, -1, 12}));
    const QStringList titles = panelItemTitles(popUp);
    // Indices count separators too: index 11 is tag 17, index 12 is tag 16 and index 28, the last,
    // is tag 12. QStringList::value gives an empty string past the end, so a shorter menu fails
    // the comparison and does not crash.
    EXPECT_EQ(titles.count(QStringLiteral("-")), 9);
    EXPECT_EQ(titles.value(11), QStringLiteral("Existing QuickTime Modify Date/ EXIF DateTime"));
    EXPECT_EQ(titles.value(12), QStringLiteral("Existing QuickTime Creation Date"));
    EXPECT_EQ(titles.value(28), QStringLiteral("Date taken from a file of the same name in a different hierarchy"));

    // A user's choice reaches the variable and reconfigures the panel like a loaded value does.
    panelChoose(popUp, 11);
    EXPECT_EQ(h.p().sourceMode->value(), SourceModeType::embeddedInFileName);
    EXPECT_TRUE(h.shown(h.panel->dateMonthsFragment()));
    // Loads the mode as a raw number from a parameter map, the other way a value reaches the
    // variable. The months fragment, shown by the choice of tag 11 just before, must disappear
    // again.
    h.action.setParameterList(QVariantMap{{QStringLiteral("sourceMode"), 12}});
    EXPECT_EQ(popUp->selectedTag(), 12);
    EXPECT_FALSE(h.shown(h.panel->dateMonthsFragment()));
    EXPECT_TRUE(h.shown(h.panel->dateTakenFromADifferentHierarchyFragment()));
}

// Each pop-up: choosing an item stores its value, and a stored value selects its item.
TEST(AdvancedDateTimePanel, popUpsAreBoundBothWays)
{
    PanelHost h;
    AdvancedDateTimeParameters &p = h.p();
    // The variables hold different enum types, so each row hides its variable behind two functions
    // that speak qint64, the type of the pop-up's tags.
    struct Row {
        const char *name;
        std::function<qint64()> read;
        std::function<void(qint64)> write;
        qint64 choose;
        qint64 store;
    };
    // The inner lambdas capture the variable by value, so they stay usable after the outer call
    // has returned. Writing converts the number back to whatever enum type value() returns.
    const auto raw = [](auto variable) { return [variable] { return qint64(variable->value()); }; };
    const auto set = [](auto variable) {
        return [variable](qint64 value) { variable->setValue(decltype(variable->value())(value)); };
    };
    // The last two numbers in a row always differ. For changeMode, 3 is chosen in the pop-up and 2
    // is then stored, so a pop-up that ignores the variable would still stand at 3 and fail.
    const Row rows[] = {
        {"changeMode", raw(p.changeMode), set(p.changeMode), 3, 2},
        {"imageMode", raw(p.imageMode), set(p.imageMode), 2, 3},
        {"movieMode", raw(p.movieMode), set(p.movieMode), 8, 9},
        {"firstSortOrder", raw(p.firstSortOrder), set(p.firstSortOrder), 11, 16},
        {"secondSortOrder", raw(p.secondSortOrder), set(p.secondSortOrder), 17, 0},
        {"embeddedMonthsMode", raw(p.embeddedMonthsMode), set(p.embeddedMonthsMode), 1, 0},
        {"embeddedTimeMode", raw(p.embeddedTimeMode), set(p.embeddedTimeMode), 1, 0},
        {"dateTakenFromDifferentHierarchyExtractionMode", raw(p.dateTakenFromDifferentHierarchyExtractionMode),
         set(p.dateTakenFromDifferentHierarchyExtractionMode), 6, 2},
        {"dateTakenFromExtensionMode", raw(p.dateTakenFromExtensionMode), set(p.dateTakenFromExtensionMode), 1, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto *popUp = h.control<PopUpButtonBrick>(row.name);
        panelChoose(popUp, row.choose);
        EXPECT_EQ(row.read(), row.choose);
        row.write(row.store);
        EXPECT_EQ(popUp->selectedTag(), row.store);
    }
    // Both pattern fragments carry a pattern-mode pop-up; either one switches the mode.
    const QList<PopUpButtonBrick *> modePopUps =
        h.wall->findChildren<PopUpButtonBrick *>(QStringLiteral("embeddedPatternMode"));
    // The list is indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(modePopUps.size(), 2);
    panelChoose(modePopUps[0], 1);
    EXPECT_EQ(p.embeddedPatternMode->value(), EmbeddedDatePatternMode::dateOnly);
    // The second pop-up was not touched; it can only have followed through the shared variable.
    EXPECT_EQ(modePopUps[1]->selectedTag(), 1);
}

// Pins the contents and order of the shorter pop-ups. The movie destinations are listed in menu
// order, which is not the order of their tags: 6 comes first and 4 last.
TEST(AdvancedDateTimePanel, destinationListsAndChangeModes)
{
    PanelHost h;
    EXPECT_EQ(panelItemTags(h.control<PopUpButtonBrick>("imageMode")), (QList<qint64>{0, 1, 2, 3}));
    EXPECT_EQ(panelItemTags(h.control<PopUpButtonBrick>("movieMode")), (QList<qint64>{6, 0, 5, 7, 9, 1, 2, 3, 8, 4}));
    EXPECT_EQ(panelItemTitles(h.control<PopUpButtonBrick>("changeMode")),
              (QStringList{"Keep unchanged", "-", "Add time", "Subtract time", "-", "Increment by sort order"}));
    EXPECT_EQ(panelItemTitles(h.control<PopUpButtonBrick>("dateTakenFromDifferentHierarchyExtractionMode")),
              (QStringList{"Use file creation date", "Use file modification date", "-", "Use DateTimeOriginal",
                           "Use DateTimeDigitized", "-", "Use Media Create date", "Use content creation date", "-",
                           "Use composite content creation date"}));
    // A QuickTime date loaded from the settings matches no item here.
    h.p().dateTakenFromDifferentHierarchyExtractionMode->setValue(TimestampLiftingMode::quickTimeCreateDate);
    // An index of -1 means that nothing is selected. Keeping the previous item would show the user
    // a setting that is not the one stored.
    EXPECT_EQ(h.control<PopUpButtonBrick>("dateTakenFromDifferentHierarchyExtractionMode")->currentIndex(), -1);
}

// The tags again differ from the positions: 16 and 17 sit between 9 and 10. Index 10 is therefore
// tag 16, and index 13 is tag 11, the order by descending size that is chosen further down.
TEST(AdvancedDateTimePanel, sortPopUpsShowEighteenOrdersWithSubtitles)
{
    PanelHost h;
    auto *first = h.control<PopUpButtonBrick>("firstSortOrder");
    EXPECT_EQ(panelItemTags(first),
              (QList<qint64>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 17, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(panelItemTags(h.control<PopUpButtonBrick>("secondSortOrder")), panelItemTags(first));
    EXPECT_EQ(first->itemText(10), QStringLiteral("By Media Create Date (from newest to oldest)"));
    // The subtitle is not part of the item's text; it is stored under a data role of its own,
    // Qt::UserRole + 40, and has to be read from there.
    EXPECT_EQ(first->itemData(13, Qt::UserRole + 40).toString(), QStringLiteral("(from largest to smallest, files only)"));
    EXPECT_EQ(first->itemText(4), QStringLiteral("By creation date (from newest to oldest)"));
    panelChoose(first, 11);
    EXPECT_EQ(h.p().firstSortOrder->value(), SortingOrderType::bySizeDescending);
    h.action.setParameterList(QVariantMap{{QStringLiteral("firstSortOrder"), 16}});
    EXPECT_EQ(first->currentText(), QStringLiteral("By Media Create Date (from newest to oldest)"));

    // The labels share one width, so both pop-ups start in the same column.
    h.p().changeMode->setValue(ChangeModeType::incrementBySortOrder);
    // The change mode set just above brings the sorting fragment into the stack; the pop-ups have
    // comparable positions after this layout pass.
    h.layoutAt(700, 900);
    EXPECT_EQ(first->geometry().left(), h.control<PopUpButtonBrick>("secondSortOrder")->geometry().left());
}

// Covers the controls that hold a value directly. Each is first changed as a user would change it
// and the variable read, then the variable is set and the control read, or the other way round.
TEST(AdvancedDateTimePanel, checkBoxesTextFieldsAndDatePickersAreBoundBothWays)
{
    PanelHost h;
    AdvancedDateTimeParameters &p = h.p();
    auto *creation = h.control<CheckBoxBrick>("overwriteCreationDate");
    // The box starts checked, so the single click below must leave it unchecked and store false.
    EXPECT_TRUE(creation->isChecked());
    creation->click();
    EXPECT_FALSE(p.overwriteCreationDate->value());
    p.overwriteModificationDate->setValue(false);
    EXPECT_FALSE(h.control<CheckBoxBrick>("overwriteModificationDate")->isChecked());

    struct Row {
        const char *name;
        std::shared_ptr<StraightVariable<QString>> variable;
    };
    const Row rows[] = {
        {"embeddedDateAndTimePattern", p.embeddedDateAndTimePattern},
        {"embeddedDateOnlyPattern", p.embeddedDateOnlyPattern},
        {"embeddedMonthsList", p.embeddedMonthsList},
        {"dateTakenFileExtensions", p.dateTakenFileExtensions},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto *field = h.control<SmartTextField>(row.name);
        // Whatever default the field shows has to go first, or the typed characters would be added
        // to it and the exact comparison below would fail.
        field->clear();
        panelType(field, QStringLiteral("a,b"));
        EXPECT_EQ(row.variable->value(), QStringLiteral("a,b")) << "stored while typing";
        row.variable->setValue(QStringLiteral("YYYY"));
        EXPECT_EQ(field->text(), QStringLiteral("YYYY"));
    }

    // The other tree's folder comes from "Browse…" only; the field shows it and "<none>" without one.
    auto *path = h.control<SmartTextField>("dateTakenSourcePath");
    EXPECT_TRUE(path->isReadOnly());
    EXPECT_EQ(path->placeholderText(), QStringLiteral("<none>"));
    p.dateTakenSourcePath->setValue(QStringLiteral("/other/tree"));
    EXPECT_EQ(path->text(), QStringLiteral("/other/tree"));

    auto *specific = h.control<DatePickerBrick>("specificDate");
    const Date date = Date::fromUnixSeconds(1600000000);
    p.specificDate->setValue(date);
    EXPECT_EQ(specific->dateValue().secondsSinceReferenceDate, date.secondsSinceReferenceDate);
    // Changing the picker's own date and time stands in for the user's edit. One day later must
    // arrive in the variable as 86400 seconds more, with nothing else altered.
    specific->setDateTime(specific->dateTime().addDays(1));
    EXPECT_EQ(p.specificDate->value().secondsSinceReferenceDate, date.secondsSinceReferenceDate + 86400);
    auto *staticTime = h.control<DatePickerBrick>("embeddedStaticTime");
    EXPECT_EQ(staticTime->displayFormat(), QStringLiteral("HH:mm:ss"));
    staticTime->setDateTime(staticTime->dateTime().addSecs(3600));
    // Compared with the picker's own value, not with a fixed number, so the check does not depend
    // on which day the static time is attached to.
    EXPECT_EQ(p.embeddedStaticTime->value().secondsSinceReferenceDate, staticTime->dateValue().secondsSinceReferenceDate);

    // The exact moment of the click cannot be known, so the stored date is held between two
    // readings of the clock. The lower bound also catches a date cut to whole seconds, which would
    // normally fall just before the first reading.
    const Date before = Date::now();
    h.control<PushButtonBrick>("now")->click();
    EXPECT_GE(p.specificDate->value().secondsSinceReferenceDate, before.secondsSinceReferenceDate);
    EXPECT_LE(p.specificDate->value().secondsSinceReferenceDate, Date::now().secondsSinceReferenceDate);
}

// The range is enforced while typing, not on leaving the field, so a value beyond it can never
// reach the variable by way of a finished text.
TEST(AdvancedDateTimePanel, amountFieldsRefuseValuesBeyondTheirRange)
{
    PanelHost h;
    AdvancedDateTimeParameters &p = h.p();
    struct Row {
        const char *name;
        std::shared_ptr<StraightVariable<qint64>> variable;
        const char *largest;
        const char *tooLarge;
    };
    // The last column is one more than the largest value: 59 and 60, 999999 and 1000000. Both
    // sides of each limit are therefore tested.
    const Row rows[] = {
        {"hours", p.hours, "99", "100"},   {"minutes", p.minutes, "59", "60"},  {"seconds", p.seconds, "59", "60"},
        {"days", p.days, "999999", "1000000"}, {"months", p.months, "9999", "10000"}, {"years", p.years, "99", "100"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto *field = h.control<IntegerTextField>(row.name);
        field->clear();
        panelType(field, QString::fromLatin1(row.tooLarge));
        // Requires just that the full text was not accepted. What remains of it, such as the
        // digits typed before the refused one, is left open.
        EXPECT_NE(field->text(), QString::fromLatin1(row.tooLarge)) << "refused while typing";
        field->clear();
        panelType(field, QString::fromLatin1(row.largest));
        EXPECT_EQ(row.variable->value(), QString::fromLatin1(row.largest).toLongLong()) << "stored at once";
        // Erases by selecting and pressing Backspace, as a user does, so the empty text goes
        // through the field's normal editing path.
        field->selectAll();
        QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(field, &erase);
        EXPECT_EQ(row.variable->value(), 0) << "an empty field stores 0";
        // 7 lies within the range of all six fields, so one value serves every row.
        row.variable->setValue(7);
        EXPECT_EQ(field->text(), QStringLiteral("7"));
    }
}

// Each amount field shows its largest value whole: "999999" cut to "99999" would read as another number.
TEST(AdvancedDateTimePanel, amountFieldsShowTheirLargestValueWhole)
{
    PanelHost h;
    AdvancedDateTimeParameters &p = h.p();
    // The amount fields belong to the adjust fragment, which is not shown while dates are kept
    // unchanged. It has to be in the stack before the layout pass for the fields to get a real
    // size.
    p.changeMode->setValue(ChangeModeType::addTime);
    const std::pair<const char *, std::shared_ptr<StraightVariable<qint64>>> rows[] = {
        {"hours", p.hours}, {"minutes", p.minutes}, {"seconds", p.seconds},
        {"days", p.days},   {"months", p.months},   {"years", p.years},
    };
    // In the same order as the rows above; the two arrays are paired by index.
    const qint64 largest[] = {99, 59, 59, 999999, 9999, 99};
    for (std::size_t i = 0; i < std::size(rows); ++i)
        rows[i].second->setValue(largest[i]);
    h.layoutAt(720, h.wall->sizeHint().height());
    for (const auto &[name, variable] : rows) {
        SCOPED_TRACE(name);
        auto *field = h.control<IntegerTextField>(name);
        // Makes sure the field holds the full number before its width is measured; a shorter text
        // would fit and prove nothing.
        ASSERT_EQ(field->text(), QString::number(variable->value()));
        // A text wider than the field scrolls: then its two ends are closer on screen than the text is wide.
        field->setCursorPosition(int(field->text().size()));
        const int end = field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        field->setCursorPosition(0);
        const int start = field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        // If "999999" were 48 wide in a field with room for 40, the two cursor positions would lie
        // at most 40 apart, less than the 47 required. The 1 allows for rounding of the cursor
        // rectangles.
        EXPECT_GE(end - start, QFontMetrics(field->font()).horizontalAdvance(field->text()) - 1);
        EXPECT_GE(start, 0);
    }
}

// A preset carries its mode with it: picking one stores the pattern in the variable of that mode
// and switches the panel to it, even when it was picked from the other mode's fragment.
TEST(AdvancedDateTimePanel, patternPresetsSetTheModeAndThePatternOfTheirMode)
{
    PanelHost h;
    AdvancedDateTimeParameters &p = h.p();
    p.sourceMode->setValue(SourceModeType::embeddedInFileName);
    const QList<PullDownButtonBrick *> pullDowns =
        h.wall->findChildren<PullDownButtonBrick *>(QStringLiteral("patternPresets"));
    ASSERT_EQ(pullDowns.size(), 2);
    QMenu *dateAndTimeMenu = h.panel->dateAndTimePatternModeFragment()->findChild<PullDownButtonBrick *>()->pullDownMenu();
    const QStringList titles = menuTitles(dateAndTimeMenu);
    // 35 entries less 8 separators make 27 presets.
    EXPECT_EQ(titles.size(), 35);
    EXPECT_EQ(titles.count(QStringLiteral("-")), 8);
    EXPECT_EQ(menuTitles(pullDowns[1]->pullDownMenu()), titles) << "both fragments offer every preset";

    // Picked from the date-and-time fragment, this preset has no time part. The mode must change
    // to date only, which swaps the pattern fragment and replaces the time mode by the static time
    // picker.
    panelMenuItem(dateAndTimeMenu, QStringLiteral("YYYY-MM-DD"))->trigger();
    EXPECT_EQ(p.embeddedPatternMode->value(), EmbeddedDatePatternMode::dateOnly);
    EXPECT_EQ(p.embeddedDateOnlyPattern->value(), QStringLiteral("YYYY-MM-DD"));
    EXPECT_TRUE(h.shown(h.panel->dateOnlyPatternModeFragment()));
    EXPECT_TRUE(h.shown(h.panel->staticTimePickerFragment()));
    EXPECT_FALSE(h.shown(h.panel->dateAndTimePatternModeFragment()));
    EXPECT_FALSE(h.shown(h.panel->timeModeFragment()));

    // Now the way back, from the menu of the fragment that has just appeared.
    QMenu *dateOnlyMenu = h.panel->dateOnlyPatternModeFragment()->findChild<PullDownButtonBrick *>()->pullDownMenu();
    panelMenuItem(dateOnlyMenu, QStringLiteral("YYYY_MM_DD hh_mm_ss"))->trigger();
    EXPECT_EQ(p.embeddedPatternMode->value(), EmbeddedDatePatternMode::dateAndTime);
    EXPECT_EQ(p.embeddedDateAndTimePattern->value(), QStringLiteral("YYYY_MM_DD hh_mm_ss"));
    EXPECT_EQ(p.embeddedDateOnlyPattern->value(), QStringLiteral("YYYY-MM-DD")) << "the other mode's pattern stays";
    EXPECT_EQ(h.control<SmartTextField>("embeddedDateAndTimePattern")->text(), QStringLiteral("YYYY_MM_DD hh_mm_ss"));
}

// A preset cuts each name to the given number of letters and leaves shorter names whole: with 8
// letters "September" becomes "Septembe" while "Mai" stays. Letters are counted as characters, not
// bytes, so "févr" has four although its é takes two bytes in UTF-8.
TEST(AdvancedDateTimePanel, monthPresetsReplaceTheListWithCutNames)
{
    struct Row {
        const char *item;
        QString list;
    };
    // The accented names are written as UTF-8 bytes. Where the next letter is itself a hex digit,
    // as the c in "décembre", the literal is split in two; otherwise the escape would swallow that
    // letter.
    const Row rows[] = {
        {"Add 3 letter English month names", "Jan, Feb, Mar, Apr, May, Jun, Jul, Aug, Sep, Oct, Nov, Dec"},
        {"Add 4 letter French month names",
         QString::fromUtf8("janv, f\xc3\xa9vr, mars, avri, mai, juin, juil, ao\xc3\xbbt, sept, octo, nove, d\xc3\xa9""ce")},
        {"Add 8 letter German month names",
         QString::fromUtf8("Januar, Februar, M\xc3\xa4rz, April, Mai, Juni, Juli, August, Septembe, Oktober, November, "
                           "Dezember")},
        {"Add full French month names",
         QString::fromUtf8("janvier, f\xc3\xa9vrier, mars, avril, mai, juin, juillet, ao\xc3\xbbt, septembre, octobre, "
                           "novembre, d\xc3\xa9""cembre")},
    };
    PanelHost h;
    AdvancedDateTimeParameters &p = h.p();
    QMenu *menu = h.control<PullDownButtonBrick>("monthNamePresets")->pullDownMenu();
    const QStringList titles = menuTitles(menu);
    EXPECT_EQ(titles.size() - titles.count(QStringLiteral("-")), 20);
    // Cut to three letters, "juin" and "juillet" would both become "jui" and could not be told
    // apart.
    EXPECT_FALSE(titles.contains(QStringLiteral("Add 3 letter French month names")));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.item);
        // Puts a known text in the list before each preset, so a preset that appended its names
        // instead of replacing the list would fail.
        p.embeddedMonthsList->setValue(QStringLiteral("kept?"));
        panelMenuItem(menu, QString::fromLatin1(row.item))->trigger();
        EXPECT_EQ(p.embeddedMonthsList->value(), row.list);
        EXPECT_EQ(h.control<SmartTextField>("embeddedMonthsList")->text(), row.list);
    }
}

// Hiding the names field must also take away its height constraint, and showing it must put
// exactly one back.
TEST(AdvancedDateTimePanel, monthNamesFieldShowsOnlyForNamesWithOneHeightConstraint)
{
    PanelHost h;
    AdvancedDateTimeParameters &p = h.p();
    auto *names = h.control<SmartTextField>("embeddedMonthsList");
    // Counts the constraints that set this field's own height; adding the result of the comparison
    // adds 1 for each match.
    const auto heightConstraints = [names] {
        int n = 0;
        for (const LayoutConstraintPtr &c : installedConstraints(names))
            n += c->firstItem() == names && c->firstAttribute() == LayoutAttribute::height;
        return n;
    };
    // Repeats the change three times, because a constraint added again on each showing, or not
    // removed on hiding, would be seen as a count that grows.
    for (int round = 0; round < 3; ++round) {
        p.embeddedMonthsMode->setValue(EmbeddedDateMonthsMode::listOfNames);
        EXPECT_FALSE(names->isHidden());
        EXPECT_FALSE(h.control<PullDownButtonBrick>("monthNamePresets")->isHidden());
        EXPECT_EQ(heightConstraints(), 1);
        p.embeddedMonthsMode->setValue(EmbeddedDateMonthsMode::numeric);
        EXPECT_TRUE(names->isHidden());
        EXPECT_EQ(heightConstraints(), 0);
    }
    // The field stays bound while hidden, so it shows the current list as soon as it comes back.
    p.embeddedMonthsList->setValue(QStringLiteral("kept while hidden"));
    EXPECT_EQ(names->text(), QStringLiteral("kept while hidden"));
}

// Both pattern fragments carry a mark, and both have to follow the same variable.
TEST(AdvancedDateTimePanel, validityMarksFollowIsValid)
{
    const QIcon ok = QIcon(QPixmap(12, 12));
    const QIcon error = QIcon(QPixmap(13, 13));
    // Installed before the panel is built, so its first icons already come from here. The icons
    // are captured by value because the art is not uninstalled at the end and must not refer to
    // locals of this test. The second, empty member is the one that draws separators.
    installAdvancedDateTimePanelArt({[ok, error](bool valid) { return valid ? ok : error; }, {}});
    PanelHost h;
    const QList<PushButtonBrick *> marks = h.wall->findChildren<PushButtonBrick *>(QStringLiteral("validityMark"));
    ASSERT_EQ(marks.size(), 2);
    // Before any preview pass: the default pattern can be read.
    for (PushButtonBrick *mark : marks)
        EXPECT_EQ(mark->icon().cacheKey(), ok.cacheKey());
    h.action.isValid()->setValue(false);
    for (PushButtonBrick *mark : marks)
        EXPECT_EQ(mark->icon().cacheKey(), error.cacheKey());
    h.action.isValid()->setValue(true);
    for (PushButtonBrick *mark : marks)
        EXPECT_EQ(mark->icon().cacheKey(), ok.cacheKey());
}

// One button serves both sources. The topic is decided at the time of the click from the current
// source mode, so the mode is changed between the two clicks. Only the end of each URL is
// compared, which leaves the base location open.
TEST(AdvancedDateTimePanel, helpButtonsOpenTheirTopics)
{
    UrlRecorder urls;
    PanelHost h;
    auto *help = h.control<PushButtonBrick>("sourceHelp");
    h.p().sourceMode->setValue(SourceModeType::embeddedInFileName);
    help->click();
    h.p().sourceMode->setValue(SourceModeType::dateTakenFromDifferentHierarchy);
    help->click();
    ASSERT_EQ(urls.opened.size(), 2);
    EXPECT_TRUE(urls.opened[0].toString().endsWith(QStringLiteral("EmbeddedDateFormats.html")));
    EXPECT_TRUE(urls.opened[1].toString().endsWith(QStringLiteral("LiftFileDatesFromDifferentHierarchy.html")));
}

// Replaces the file dialog by a chooser that returns whatever the test has put in `chosen`, and
// records whether a folder was asked for. The same chooser serves the lift menu and the other
// tree's "Browse…" button.
TEST(AdvancedDateTimePanel, liftTakesTheChosenFilesDateOrSaysItHasNone)
{
    TempDir dir;
    const QString file = dir.filePath(QStringLiteral("plain.txt"));
    makeFile(file, 10);
    // Seconds and nanoseconds: 123000000 nanoseconds are 0.123 seconds, so the lifted date below
    // has to be 1500000000.123. The fraction shows that it is not cut to whole seconds on the way.
    const FileTime modified{1500000000, 123000000};
    ASSERT_TRUE(FileAttributes::setModificationDate(file, modified));
    QString chosen;
    // Starts as true so that the check for false after the first lift also proves that the chooser
    // was called.
    bool askedForFolder = true;
    AdvancedDateTimePanel::setItemChooser([&](QWidget *, bool folder) {
        askedForFolder = folder;
        return chosen;
    });
    ScriptedAlerts alerts;
    PanelHost h;
    AdvancedDateTimeParameters &p = h.p();
    // A known date, different from the file's, so that an unwanted change after cancelling can be
    // seen.
    const Date start = Date::fromUnixSeconds(1000000000);
    p.specificDate->setValue(start);
    QMenu *menu = h.control<PullDownButtonBrick>("liftMenu")->pullDownMenu();
    EXPECT_EQ(menuTitles(menu).size(), 12);

    chosen.clear(); // cancelled
    panelMenuItem(menu, QStringLiteral("Lift file modification date"))->trigger();
    EXPECT_FALSE(askedForFolder);
    EXPECT_EQ(p.specificDate->value().secondsSinceReferenceDate, start.secondsSinceReferenceDate);

    chosen = file;
    panelMenuItem(menu, QStringLiteral("Lift file modification date"))->trigger();
    EXPECT_DOUBLE_EQ(p.specificDate->value().secondsSinceReferenceDate, Date::fromUnixSeconds(1500000000.123).secondsSinceReferenceDate);
    EXPECT_TRUE(alerts.alerts.empty());

    // The file is still chosen, but a plain text file has no such timestamp. One alert must
    // appear, and the date lifted before must stay as it was.
    panelMenuItem(menu, QStringLiteral("Lift DateTimeOriginal timestamp"))->trigger();
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0].text, QStringLiteral("This file does not have the specified kind of date."));
    EXPECT_DOUBLE_EQ(p.specificDate->value().secondsSinceReferenceDate, Date::fromUnixSeconds(1500000000.123).secondsSinceReferenceDate);

    // "Browse…" of the other tree asks for a folder.
    chosen = dir.path();
    h.control<PushButtonBrick>("browse")->click();
    EXPECT_TRUE(askedForFolder);
    EXPECT_EQ(p.dateTakenSourcePath->value(), dir.path());
    chosen.clear();
    h.control<PushButtonBrick>("browse")->click();
    EXPECT_EQ(p.dateTakenSourcePath->value(), dir.path()) << "cancelling keeps the folder";
    // The chooser refers to locals of this test, so it is taken out before they go out of scope.
    AdvancedDateTimePanel::setItemChooser(nullptr);
}

// The full panel is taller than a small window's parameter area: it scrolls, and its last fragment can be
// brought into view. Where there is room, it asks for its whole height and needs no scrolling.
TEST(AdvancedDateTimePanel, panelScrollsWhenTallerThanItsSpace)
{
    PanelHost h;
    // These three settings together bring in the pattern, months, sorting and adjust fragments,
    // which makes the panel tall enough to need scrolling.
    h.p().sourceMode->setValue(SourceModeType::embeddedInFileName);
    h.p().embeddedMonthsMode->setValue(EmbeddedDateMonthsMode::listOfNames);
    h.p().changeMode->setValue(ChangeModeType::incrementBySortOrder);
    const int wanted = h.wall->sizeHint().height();
    FragmentStackView *stack = h.panel->parameterStackView();
    h.layoutAt(640, 200);
    // Makes sure the case is a real one: a panel that asked for little height would fit into the
    // 200 given and never scroll.
    ASSERT_GT(wanted, 300) << "the whole panel's height is what it asks for";
    EXPECT_EQ(h.wall->height(), 200);
    EXPECT_EQ(stack->height(), wanted) << "the fragments keep their heights";
    QScrollBar *bar = h.panel->parameterScrollView()->verticalScrollBar();
    EXPECT_TRUE(bar->isVisible());
    // The range is exactly the part that does not fit. A wanted height of 520 in a viewport of
    // 200, for instance, gives a maximum of 320.
    EXPECT_EQ(bar->maximum(), wanted - h.panel->parameterScrollView()->viewport()->height());
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    // The fragment's position is mapped to the wall, which does not scroll, so the rectangle shows
    // where the fragment really lies on screen. It has to be inside the wall as a whole, not just
    // touch it.
    const QRect adjust(h.panel->adjustFragment()->mapTo(h.wall, QPoint(0, 0)), h.panel->adjustFragment()->size());
    EXPECT_TRUE(h.wall->rect().contains(adjust)) << "the last fragment scrolls into view";

    // With exactly the height it asked for, the same panel must lose its scroll bar again.
    h.layoutAt(640, wanted);
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_FALSE(bar->isVisible());
}

// One picture of the panel in each source mode, under <build>/screenshots/advanced-date-time/, for a person
// to look at.
TEST(AdvancedDateTimePanel, screenshotOfEachSourceMode)
{
    // The names passed to saveScreenshot begin with the same subfolder, so it has to exist before
    // the loop.
    const QString folder = screenshotFolder() + QStringLiteral("/advanced-date-time");
    ASSERT_TRUE(QDir().mkpath(folder));
    // As the application draws the panel.
    installAdvancedDateTimePanelArt(
        {[](bool valid) {
             return QIcon(QPixmap::fromImage(valid ? VRNAVersion6StyleKit::imageOfOKImage()
                                                   : VRNAVersion6StyleKit::imageOfError()));
         },
         [](QPainter &painter, const QRectF &frame) { VRNAVersion6StyleKit::drawSeparatorWithFrame(painter, frame); }});
    PanelHost h;
    h.action.isValid()->setValue(true);
    h.p().changeMode->setValue(ChangeModeType::incrementBySortOrder);
    // Shows the extensions fragment in the other tree's picture; the remaining sources ignore this
    // setting.
    h.p().dateTakenFromExtensionMode->setValue(DateTakenFromExtensionMode::differentExtension);
    // In declaration order, as allSourceModes lists them.
    const char *const names[] = {"specificDate", "existingCreationDate", "existingModificationDate",
                                 "existingDateTimeOriginalDate", "existingDateTimeDigitizedDate",
                                 "existingContentCreationDate", "existingMediaCreateDate",
                                 "existingQuickTimeCreateDate", "existingQuickTimeCreationDate",
                                 "existingQuickTimeModifyDate", "existingCompositeContentCreationDate",
                                 "existingSpotlightCreationDate", "existingSpotlightModificationDate",
                                 "existingSpotlightAddedDate", "existingSpotlightDownloadDate", "embeddedInFileName",
                                 "dateTakenFromDifferentHierarchy", "currentDateAndCurrentTime",
                                 "enclosingFolderCreationDate", "enclosingFolderModificationDate"};
    // The file names are paired with the modes by position and the loop runs to the size of
    // allSourceModes. A mode added there needs its name at the same place in the array above, or
    // pictures get wrong names and the index runs past the end.
    for (std::size_t i = 0; i < allSourceModes.size(); ++i) {
        const SourceModeType mode = allSourceModes[i];
        const QString name = QStringLiteral("advanced-date-time/") + QString::fromLatin1(names[i]);
        SCOPED_TRACE(name.toStdString());
        h.p().sourceMode->setValue(mode);
        // The month names belong to the embedded date, so the list is shown in that picture and
        // set back to numeric for the others.
        h.p().embeddedMonthsMode->setValue(mode == SourceModeType::embeddedInFileName ? EmbeddedDateMonthsMode::listOfNames
                                                                                       : EmbeddedDateMonthsMode::numeric);
        // The height wanted changes with the fragments of each mode, so the hint is read again
        // each time and the picture shows the panel without a scroll bar.
        h.layoutAt(720, h.wall->sizeHint().height());
        EXPECT_TRUE(saveScreenshot(&h.host, name));
        ConstraintLayout *layout = ConstraintLayout::governing(h.wall);
        ASSERT_TRUE(layout);
        // The part that needs no one to look: each constraint the layout could not satisfy becomes
        // a failure of its own, with the mode named by the trace.
        for (const std::string &message : layout->unsatisfiedConstraints())
            ADD_FAILURE() << message;
    }
}
