// What the user sees and touches of the date actions: defaults, the derived combined date, the buttons,
// the pre-flight check, the preview rows, the registry and the parameter views (also rendered to PNG files
// under the build tree, test-tmp/screenshots, for a person to look at).

#include "ClassicTestSupport.h"
#include "support/FileDatesOnDisk.h"

#include "actions/classic/ChangeCreationDateAction.h"
#include "actions/classic/ClassicActions.h"
#include "actions/classic/RemoveCreationDateAction.h"
#include "bricks/controls/Buttons.h"
#include "bricks/controls/ValueControls.h"
#include "core/actions/ActionList.h"
#include "bricks/variables/UserDefaultsVariable.h"
#include "core/model/DataModel.h"
#include "core/preview/PreviewData.h"
#include "metadata/attributes/CustomFileManager.h"
#include "platform/files/FileAttributes.h"
#include "platform/layout/AutoLayout.h"
#include "shell/time/DateOperations.h"
#include "support/QtTestHelpers.h"
#include "support/ScriptedAlerts.h"
#include "support/TestSupport.h"
#include "support/UiTestHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QSet>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

using A = ChangeCreationDateAction;

// findChildren walks the whole subtree below the view, so nested controls are found too. The list
// follows the order of the object tree, and the view tests below rely on that when they pick boxes
// and pickers by index.
template <class W> QList<W *> controls(QWidget *view)
{
    return view->findChildren<W *>();
}

// Compares the whole title and returns the first match, or nullptr when no button carries it, so a
// caller has to check the result before clicking.
PushButtonBrick *button(QWidget *view, const QString &title)
{
    for (PushButtonBrick *b : controls<PushButtonBrick>(view))
        if (b->text() == title)
            return b;
    return nullptr;
}

} // namespace

TEST(DateActionsParameters, DefaultsAreTakenWhenAsked)
{
    // Fix the process's first-asked time long before: the defaults must not use it.
    currentTimeAndDateWhenFirstAsked();
    A action;
    const QVariantMap defaults = action.defaultParameters();
    // The clock is read after the defaults were made, so the comparison is with today and not with
    // the time fixed above.
    const DateComponentsSix today = splitIntoComponents(Date::now());
    EXPECT_EQ(defaults.value(A::automaticResolutionKey).toLongLong(), 1);
    EXPECT_EQ(defaults.value(A::changeDateKey), QVariant(true));
    EXPECT_EQ(defaults.value(A::changeTimeKey), QVariant(true));
    EXPECT_EQ(defaults.value(A::yearKey).toLongLong(), today.year);
    EXPECT_EQ(defaults.value(A::monthKey).toLongLong(), today.month);
    EXPECT_EQ(defaults.value(A::dayKey).toLongLong(), today.day);
    EXPECT_FALSE(defaults.contains(BaseAction::activeKey));
    // A QVariantMap returns its keys sorted, so this compares the two sets of parameters whatever
    // order they were inserted in.
    EXPECT_EQ(ChangeModificationDateAction().defaultParameters().keys(), defaults.keys());
    EXPECT_TRUE(RemoveCreationDateAction().defaultParameters().contains(BaseAction::activeKey));
}

// The combined date has no storage of its own to test: it is written through the setter, by name
// through the meta-object and through its key, and after that the separate parts are read back.
TEST(DateActionsParameters, TheCombinedDateAndTheButtons)
{
    TimeZoneScope berlin("Europe/Berlin");
    A action;
    QStringList heard;
    // The observation is declared after the list that its callback captures by reference, so it is
    // destroyed first and cannot write to a list that is gone.
    KeyValueObservation observation = action.observeKey(
        KeyValueObserverList::everyKey(), [&heard](KeyValueObservable *, const QString &key) {
            // Changes of the description are left out, because they would mix into the sequence of
            // date keys compared below.
            if (key != QLatin1String(BaseAction::userDescriptionKey))
                heard << key;
        });
    action.setCombinedDate(localDate(2001, 2, 3, 4, 5, 6));
    // The six parts are announced one by one, day first, and each is followed at once by the date
    // derived from it, which makes twelve entries for one call. An observer of the combined date
    // therefore hears of it six times.
    EXPECT_EQ(heard, QStringList({"day", "combinedDate", "month", "combinedDate", "year", "combinedDate", "hour",
                                  "combinedDate", "minute", "combinedDate", "second", "combinedDate"}));
    EXPECT_EQ(action.combinedDate(), localDate(2001, 2, 3, 4, 5, 6));
    EXPECT_EQ(Date::fromQDateTime(action.value(A::combinedDateKey).toDateTime()), localDate(2001, 2, 3, 4, 5, 6));
    // The info pane's date link reaches the action by name.
    ASSERT_TRUE(QMetaObject::invokeMethod(&action, "setCombinedDate", Qt::DirectConnection,
                                          Q_ARG(QDateTime, localDate(2005, 6, 7, 8, 9, 10).toQDateTime())));
    EXPECT_EQ(action.combinedDate(), localDate(2005, 6, 7, 8, 9, 10));
    // Writing the derived key has to split the value into its parts: this date must leave 2010
    // under the year and 15 under the second.
    action.setValue(localDate(2010, 11, 12, 13, 14, 15).toQDateTime(), A::combinedDateKey);
    EXPECT_EQ(action.getParamInt(A::yearKey, 0), 2010);
    EXPECT_EQ(action.getParamInt(A::secondKey, 0), 15);

    action.zeroSeconds();
    EXPECT_EQ(action.combinedDate(), localDate(2010, 11, 12, 13, 14, 0));
    // The order matters: nowTime fills in the running minute and second, and zeroMinutes then
    // clears both. What remains to compare with the clock is the hour, so the passing of a few
    // seconds does not disturb the test.
    action.nowTime();
    action.zeroMinutes();
    const DateComponentsSix now = splitIntoComponents(Date::now());
    EXPECT_EQ(action.getParamInt(A::hourKey, -1), now.hour);
    EXPECT_EQ(action.getParamInt(A::minuteKey, -1), 0);
    EXPECT_EQ(action.getParamInt(A::secondKey, -1), 0);
    EXPECT_EQ(action.getParamInt(A::yearKey, 0), 2010); // the day is left
    // The counterpart of nowTime: it replaces the year 2010, which the time button had left alone,
    // with the current day.
    action.nowDate();
    EXPECT_EQ(action.getParamInt(A::yearKey, 0), now.year);
    EXPECT_EQ(action.getParamInt(A::dayKey, 0), now.day);
}

// The file gets two different dates, so an action that reads the wrong one is noticed. The action
// for both dates has room for a single combined date and takes the creation date.
TEST(DateActionsParameters, TakesTheDateOfTheActionsKindFromAnItem)
{
    TempDir dir;
    const Date creation = Date::fromUnixSeconds(1500000000);
    const QString path = makeDatedFile(dir, "source", creation, 1600000000);
    A creationAction;
    ChangeModificationDateAction modificationAction;
    ChangeCreationDateAndModificationDateAction bothAction;
    EXPECT_TRUE(creationAction.takeDateFromFile(path));
    EXPECT_TRUE(modificationAction.takeDateFromFile(path));
    EXPECT_TRUE(bothAction.takeDateFromFile(path));
    EXPECT_EQ(creationAction.combinedDate(), creation);
    EXPECT_EQ(bothAction.combinedDate(), creation);
    EXPECT_EQ(modificationAction.combinedDate(), Date::fromUnixSeconds(1600000000));
    // A failed read must leave the parameters as they were, so the date taken from the existing
    // file is kept for comparison.
    const std::optional<Date> before = creationAction.combinedDate();
    EXPECT_FALSE(creationAction.takeDateFromFile(dir.filePath("missing")));
    EXPECT_EQ(creationAction.combinedDate(), before);
}

TEST(DateActionsParameters, ThePreflightCheckWarnsBeforeARunThatCannotOrShouldNotStart)
{
    ScriptedAlerts alerts;
    // This setting belongs to the shared data model and outlives the test, so its value is saved
    // here and written back after the last row.
    UserDefaultsVariable<qint64> &before1972Mode = DataModel::shared().ninteenSeventyTwoMode();
    const qint64 savedMode = before1972Mode.value();
    // The seconds are added before the split, so day, month and year roll over correctly: at 23:30
    // this gives 0:30 of the next day.
    const DateComponentsSix inAnHour = splitIntoComponents(Date::now().addingTimeInterval(3600));
    const DateComponentsSix tomorrow = splitIntoComponents(Date::now().addingTimeInterval(86400));
    // The answer and the warning are separate columns because a refusal can be silent: with both
    // parts off the run does not start, yet no alert is shown.
    struct Row {
        const char *name;
        bool changeDate, changeTime;
        DateComponentsSix entered;
        qint64 before1972Mode;
        bool proceeds;
        const char *alert; // the warning's title, or nullptr
    };
    // Neighbouring rows differ in what decides the answer. The same hour ahead passes when only
    // the time is changed and is refused when the day is changed too. Both 1971 rows enter 23:00
    // on the last day of that year, one hour before the limit, and differ only in the setting, 1
    // or 0.
    const Row rows[] = {
        {"both parts off: nothing to do, nothing shown", false, false, {2020, 1, 1, 0, 0, 0}, 0, false, nullptr},
        {"time only: the day comes from each item, no test", false, true, inAnHour, 0, true, nullptr},
        {"a date in the past", true, true, {2020, 1, 1, 0, 0, 0}, 0, true, nullptr},
        {"an hour ahead", true, true, inAnHour, 0, false, "The date that you have selected is in the future."},
        {"tomorrow, day only: tested at midnight", true, false, tomorrow, 0, false,
         "The date that you have selected is in the future."},
        {"1971 while warned about it", true, true, {1971, 12, 31, 23, 0, 0}, 1, false,
         "The date that you have selected is before the 1st of January 1972."},
        {"1971 without the warning", true, true, {1971, 12, 31, 23, 0, 0}, 0, true, nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        before1972Mode.setValue(row.before1972Mode);
        A action;
        // The components are cast to qint64, the integer type in which the date parameters are
        // stored and read in these tests.
        action.setParameterList({{A::yearKey, qint64(row.entered.year)},
                                 {A::monthKey, qint64(row.entered.month)},
                                 {A::dayKey, qint64(row.entered.day)},
                                 {A::hourKey, qint64(row.entered.hour)},
                                 {A::minuteKey, qint64(row.entered.minute)},
                                 {A::secondKey, qint64(row.entered.second)},
                                 {A::changeDateKey, row.changeDate},
                                 {A::changeTimeKey, row.changeTime}});
        // The alerts add up over the rows, so each row is measured against the count at its own
        // start.
        const int before = alerts.count();
        EXPECT_EQ(action.shouldApplyCurrentSettingsProceedGivenInputControls(), row.proceeds);
        if (row.alert) {
            // The alert may appear after the check has already returned its answer, so the event
            // loop runs until it is counted. The assertion also keeps last() from being called on
            // an empty list.
            ASSERT_TRUE(spinUntil([&] { return alerts.count() == before + 1; }));
            EXPECT_EQ(alerts.titles().last(), row.alert);
        } else {
            // Pending events are handled first, so that an alert still waiting in the queue would
            // be counted and fail the row.
            QCoreApplication::processEvents();
            EXPECT_EQ(alerts.count(), before);
        }
    }
    before1972Mode.setValue(savedMode);
}

TEST(DateActionsPreview, RowsShowTheCurrentDates)
{
    TimeZoneScope berlin("Europe/Berlin");
    TempDir dir;
    // The file manager is shared by the whole process, so what it has cached is dropped before the
    // dates of the new files are read.
    CustomFileManager::instance().invalidateCache();
    const Date creation = localDate(2019, 3, 4, 15, 16, 17);
    const QString dated = makeDatedFile(dir, "dated", creation, std::int64_t(localDate(2020, 6, 1, 10, 0, 0).unixSeconds()));
    // With this creation value the row must report no creation date at all, as the last check in
    // the loop expects.
    const QString undated =
        makeDatedFile(dir, "undated", Date::fromUnixSeconds(-2082844800), std::int64_t(localDate(2020, 6, 1, 10, 0, 0).unixSeconds()));
    // Builds one preview row as a caller would: the action prepares its parameters first, then
    // fills the empty row from a context that holds just the input path.
    const auto row = [](Action &action, const QString &path) {
        QVariantMap row;
        QVariantMap context{{contextkeys::inputPath, path}};
        action.prepareParametersForPreview();
        action.addPreviewDataFor(path, row, context);
        return row;
    };
    const auto dateOf = [](const QVariantMap &row, const char *key) { return Date::fromQDateTime(row.value(key).toDateTime()); };

    A set;
    // The entered year 2021 differs from both dates of the file, so a new date that slipped into
    // the row would fail the comparisons below.
    set.setParameterList({{A::yearKey, qint64(2021)}, {A::monthKey, qint64(1)}, {A::dayKey, qint64(2)},
                          {A::changeTimeKey, false}});
    RemoveCreationDateAction remove;
    RemoveCreationDateAndModificationDateAction removeBoth;
    // The list type is spelled out because the three addresses have different pointer types, from
    // which no common element type can be deduced.
    for (Action *action : std::initializer_list<Action *>{&set, &remove, &removeBoth}) {
        const QVariantMap datedRow = row(*action, dated);
        // The new date is the one the parameter view shows: the rows carry the current dates only.
        EXPECT_EQ(datedRow.keys(), (QStringList{"absolute_path", "creation", "modification", "name"})) << action->actionName().toStdString();
        EXPECT_EQ(datedRow.value("name").toString(), "dated");
        // The path column holds the folder of the file; the file name stands in its own column.
        EXPECT_EQ(datedRow.value("absolute_path").toString(), dir.path());
        EXPECT_EQ(dateOf(datedRow, "creation"), creation);
        EXPECT_EQ(dateOf(datedRow, "modification"), localDate(2020, 6, 1, 10, 0, 0));
        EXPECT_FALSE(action->doubleHeightRows());
        // A file without a creation date: the mark of a missing date, not a made-up one.
        EXPECT_FALSE(row(*action, undated).value("creation").toDateTime().isValid());
    }
}

TEST(DateActionsRegistry, TheActionsAreListedUnderTheirStoredNames)
{
    ActionList &registry = ActionList::sharedActionList();
    // These names are the keys of the registry and also what actionName must return, so changing
    // one breaks the lookup of an action by its stored name.
    const QString names[] = {"creation date", "modification date", "both dates", "remove creation date",
                             "remove creation and modification date"};
    // A factory already registered for a name stays.
    registry.registerActionFactory("both dates", [] { return std::make_shared<ChangeModificationDateAction>(); });
    registerClassicActions();
    // The factory registered above under this name makes a modification date action, so getting
    // that one back proves that the bulk registration did not replace it.
    EXPECT_EQ(registry.newActionBackendForName("both dates")->actionName(), "modification date");
    registry.unregisterActionFactory("both dates");
    // Once the name is free, a second bulk registration fills the gap, and the loop below then
    // finds the proper class under it.
    registerClassicActions();
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(registry.isActionAvailable(name));
        const ActionPtr action = registry.newActionBackendForName(name);
        ASSERT_TRUE(action);
        EXPECT_EQ(action->actionName(), name);
        // The action interface is cast across to QObject to reach the meta-object, whose class
        // name includes the namespace. It must agree with the class name that the registry derives
        // from the action's name.
        EXPECT_EQ(QString::fromLatin1(dynamic_cast<QObject *>(action.get())->metaObject()->className()),
                  "varnelle::" + ActionList::classNameForActionName(name));
    }
    // The registry is shared by the process, so the names are taken out again and later tests do
    // not find these factories.
    for (const QString &name : names)
        registry.unregisterActionFactory(name);
}

TEST(DateActionsView, ControlsAndParametersFollowEachOther)
{
    TimeZoneScope berlin("Europe/Berlin");
    A action;
    action.setCombinedDate(localDate(2001, 2, 3, 4, 5, 6));
    QWidget *view = action.parameterView();
    ASSERT_TRUE(view);
    EXPECT_EQ(action.parameterView(), view); // made once
    // The boxes come in tree order: date, time, automatic resolution. A box inserted between them
    // in the view would shift these indexes.
    const QList<CheckBoxBrick *> boxes = controls<CheckBoxBrick>(view);
    ASSERT_EQ(boxes.size(), 3);
    // The first picker shows the day and the second the time, although both are of the same class.
    const QList<DatePickerBrick *> pickers = controls<DatePickerBrick>(view);
    ASSERT_EQ(pickers.size(), 2);
    CheckBoxBrick *dateBox = boxes[0];
    CheckBoxBrick *timeBox = boxes[1];
    CheckBoxBrick *automaticBox = boxes[2];
    EXPECT_TRUE(dateBox->isChecked());
    EXPECT_TRUE(automaticBox->isChecked());
    EXPECT_EQ(pickers[0]->dateValue(), localDate(2001, 2, 3, 4, 5, 6));

    // The box starts checked, so one click clears it: the parameter becomes 0, and the picker for
    // the part that is no longer changed is disabled.
    timeBox->click();
    EXPECT_EQ(action.getParamInt(A::changeTimeKey, -1), 0);
    EXPECT_FALSE(pickers[1]->isEnabled());
    automaticBox->click();
    EXPECT_FALSE(action.isAutomaticResolution());
    // Changes from outside the view reach it.
    action.setParameterList({{A::changeTimeKey, true}});
    EXPECT_TRUE(timeBox->isChecked());
    EXPECT_TRUE(pickers[1]->isEnabled());

    ASSERT_TRUE(button(view, "Zero minutes"));
    button(view, "Zero minutes")->click();
    // The time was 4:05:06; the button clears the seconds along with the minutes, and the picker
    // follows the parameters.
    EXPECT_EQ(pickers[1]->time(), QTime(4, 0, 0));
    // The user edits the day in its picker.
    pickers[0]->setDate(QDate(2011, 12, 13));
    // Editing the day keeps the time of the other parameters, here the 4:00:00 left by the button.
    EXPECT_EQ(action.combinedDate(), localDate(2011, 12, 13, 4, 0, 0));
    // The view has no parent to delete it, and it goes while the action it is bound to still
    // exists.
    delete view;
}

TEST(DateActionsView, ScreenshotsOfEveryView)
{
    const QString folder = screenshotFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    std::vector<std::shared_ptr<BaseAction>> actions{
        std::make_shared<A>(), std::make_shared<ChangeModificationDateAction>(),
        std::make_shared<ChangeCreationDateAndModificationDateAction>(), std::make_shared<RemoveCreationDateAction>(),
        std::make_shared<RemoveCreationDateAndModificationDateAction>()};
    for (const auto &action : actions) {
        SCOPED_TRACE(action->actionName().toStdString());
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        QWidget *view = action->parameterView();
        ASSERT_TRUE(view);
        layout->addWidget(view);
        // A view with a very small height hint still gets 40 pixels, plus 24 around it, so the
        // picture has at least 64 rows.
        window.resize(720, std::max(view->sizeHint().height(), 40) + 24);
        window.show();
        // The layout has to be settled before the picture is taken and the geometry is checked, or
        // both would show sizes from before the resize.
        layoutSubtreeIfNeeded(view);
        const QImage image = window.grab().toImage();
        const QString path = folder + "/action-" + action->actionName().replace(' ', '-') + ".png";
        ASSERT_TRUE(image.save(path));
        // Every control has room and none overlaps another.
        const QList<QWidget *> children = view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (QWidget *child : children) {
            EXPECT_GT(child->width(), 0) << child->metaObject()->className();
            // A child's geometry is given in the coordinates of its parent, so it is compared with
            // the view's own rect and not with its place in the window.
            EXPECT_TRUE(view->rect().contains(child->geometry())) << child->metaObject()->className();
            for (QWidget *other : children) {
                if (other != child) {
                    // Rectangles that merely touch do not intersect, so controls may sit edge to
                    // edge.
                    EXPECT_FALSE(child->geometry().intersects(other->geometry()))
                        << child->metaObject()->className() << " / " << other->metaObject()->className();
                }
            }
        }
        // Adding the view to the layout made it a child of the window. It is detached first, so
        // that it is deleted here and not by the window.
        view->setParent(nullptr);
        delete view;
    }
}
