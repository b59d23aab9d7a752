// The 26 parameters: their stored form, loading with fallbacks, the round trip through the settings and a
// droplet's settings file, and what a change sets off.

#include "AdvancedTestSupport.h"

#include "actions/advanced/AdvancedActions.h"
#include "core/actions/ActionList.h"
#include "core/actions/CompositeAction.h"
#include "core/model/DataModel.h"
#include "droplet/DropletSettings.h"
#include "platform/defaults/UserDefaults.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// A value for every parameter that is neither its default nor its fallback, in the stored form.
QVariantMap parametersBusyValues()
{
    // Numbers are held as qint64 and dates as QDateTime in whole seconds, so nothing is lost to
    // rounding on the way through a file. Some values sit near a limit: sort order 17 is accepted
    // where 18 falls back, and negative hours and months are allowed.
    return {
        {QStringLiteral("sourceMode"), qint64(13)},
        {QStringLiteral("changeMode"), qint64(2)},
        {QStringLiteral("overwriteCreationDate"), true},
        {QStringLiteral("overwriteModificationDate"), true},
        {QStringLiteral("hours"), qint64(-5)},
        {QStringLiteral("minutes"), qint64(7)},
        {QStringLiteral("seconds"), qint64(59)},
        {QStringLiteral("days"), qint64(400)},
        {QStringLiteral("months"), qint64(-13)},
        {QStringLiteral("years"), qint64(3)},
        {QStringLiteral("firstSortOrder"), qint64(17)},
        {QStringLiteral("secondSortOrder"), qint64(9)},
        {QStringLiteral("specificDate"), utc(1999, 12, 31, 23, 59, 58).toQDateTime()},
        {QStringLiteral("embeddedPatternMode"), qint64(1)},
        {QStringLiteral("embeddedDateOnlyPattern"), QStringLiteral("DD.MM.YY")},
        {QStringLiteral("embeddedDateAndTimePattern"), QStringLiteral("YYYYMMDD_hhmmss")},
        {QStringLiteral("embeddedMonthsMode"), qint64(1)},
        {QStringLiteral("embeddedMonthsList"), QStringLiteral("jan,feb")},
        {QStringLiteral("embeddedTimeMode"), qint64(1)},
        {QStringLiteral("embeddedStaticTime"), utc(2010, 2, 3, 4, 5, 6).toQDateTime()},
        {QStringLiteral("imageMode"), qint64(2)},
        {QStringLiteral("movieMode"), qint64(8)},
        {QStringLiteral("dateTakenSourcePath"), QStringLiteral("/srv/archive")},
        {QStringLiteral("dateTakenFromDifferentHierarchyExtractionMode"), qint64(7)},
        {QStringLiteral("dateTakenFromExtensionMode"), qint64(1)},
        {QStringLiteral("dateTakenFileExtensions"), QStringLiteral("heic, .jpg")},
    };
}

// Every value with the type the stored form gives it.
void parametersExpectStoredTypes(const QVariantMap &stored)
{
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        // A key that is not among the busy values gives an invalid variant and stops the check.
        const QVariant expected = parametersBusyValues().value(it.key());
        ASSERT_TRUE(expected.isValid());
        // The type is compared by itself because QVariant treats numbers of different types as
        // equal: an int 3 equals a qint64 3, and a changed stored type would go unnoticed.
        EXPECT_EQ(it.value().typeId(), expected.typeId()) << it.value().typeName();
        EXPECT_EQ(it.value(), expected);
    }
}

} // namespace

TEST(AdvancedDateTimeParameters, ANewActionListsTheTwentySixDefaults)
{
    // Read before the action is made, since the default specific date is the moment of its making
    // and has to lie between this reading and a later one.
    const Date before = Date::now();
    AdvancedDateTimeAction action;
    const QVariantMap stored = action.parameterList();
    EXPECT_EQ(stored.keys().size(), 26);
    // Compared as sets, because the map sorts its keys while the list has an order of its own.
    EXPECT_EQ(QSet<QString>(stored.keyBegin(), stored.keyEnd()),
              QSet<QString>(advancedParameterKeys().cbegin(), advancedParameterKeys().cend()));
    // The specific date is left out here, as it has no fixed value, and is checked by its limits
    // below.
    const QVariantMap expected{
        {QStringLiteral("sourceMode"), qint64(0)}, {QStringLiteral("changeMode"), qint64(0)},
        {QStringLiteral("overwriteCreationDate"), true}, {QStringLiteral("overwriteModificationDate"), true},
        {QStringLiteral("hours"), qint64(0)}, {QStringLiteral("years"), qint64(0)},
        {QStringLiteral("firstSortOrder"), qint64(4)}, {QStringLiteral("secondSortOrder"), qint64(6)},
        {QStringLiteral("embeddedPatternMode"), qint64(0)},
        {QStringLiteral("embeddedDateOnlyPattern"), QStringLiteral("YYYY-MM-DD")},
        {QStringLiteral("embeddedDateAndTimePattern"), QStringLiteral("YYYY-MM-DD hh_mm_ss")},
        {QStringLiteral("embeddedMonthsList"),
         QStringLiteral("January,February,March,April,May,June,July,August,September,October,November,December")},
        {QStringLiteral("embeddedStaticTime"), localDate(2000, 1, 1, 12, 0, 0).toQDateTime()},
        {QStringLiteral("imageMode"), qint64(0)}, {QStringLiteral("movieMode"), qint64(6)},
        {QStringLiteral("dateTakenSourcePath"), QString()}, {QStringLiteral("dateTakenFileExtensions"), QString()},
    };
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(stored.value(it.key()), it.value()) << it.key().toStdString();
    const Date specific = Date::fromQDateTime(stored.value(QStringLiteral("specificDate")).toDateTime());
    // Stored dates hold milliseconds, so a value may lie up to one millisecond outside the two
    // clock readings.
    EXPECT_GE(specific.secondsSinceReferenceDate, before.secondsSinceReferenceDate - 0.001);
    EXPECT_LE(specific.secondsSinceReferenceDate, Date::now().secondsSinceReferenceDate + 0.001);
}

TEST(AdvancedDateTimeParameters, TheyRoundTripThroughTheSettingsWithTheirTypes)
{
    AdvancedDateTimeAction saved;
    saved.setParameterList(parametersBusyValues());
    // Checked before saving too, so a wrong type can be traced either to the action or to the
    // settings.
    parametersExpectStoredTypes(saved.parameterList());
    ActionList::sharedActionList().saveActionParametersToPreferences(saved);

    // The raw settings are read here without the action, which would turn a wrong type into a
    // fallback and hide it. If nothing was saved, the map is empty.
    const QVariantMap all = UserDefaults::standard().dictionary(QStringLiteral("actions")).value_or(QVariantMap());
    parametersExpectStoredTypes(all.value(QStringLiteral("advanced date time")).toMap());

    // Starts from the defaults, so equality with the saved action can only come from the loading.
    AdvancedDateTimeAction loaded;
    ActionList::sharedActionList().loadActionParametersFromPreferences(loaded);
    EXPECT_EQ(loaded.parameters().settings(), saved.parameters().settings());
}

TEST(AdvancedDateTimeParameters, TheyRoundTripThroughADropletSettingsFile)
{
    // The action has to be registered before the list can find it by name.
    registerAdvancedActions();
    const int index = ActionList::sharedActionList().popUpMenuIndexForName(QStringLiteral("advanced date time"));
    // A negative index means that the name was not found.
    ASSERT_GE(index, 0);
    CompositeAction composite;
    composite.setSavesParametersOnSwitch(false);
    composite.setPopupIndex(index);
    // The cast gives null if the index chose another kind of action, hence the check before it is
    // used.
    const auto current = std::dynamic_pointer_cast<AdvancedDateTimeAction>(composite.getCurrentAction());
    ASSERT_TRUE(current);
    current->setParameterList(parametersBusyValues());

    TempDir dir;
    const QString settingsPath = dir.filePath(QStringLiteral("Settings.plist"));
    // The writer returns its error text, so an empty string means success.
    ASSERT_EQ(droplet::writeDropletSettings(droplet::makeDropletSettings(composite.getFlatParameterList(), {}, QString(), QString()),
                                   settingsPath),
              QString());
    const droplet::ReadSettings read = droplet::readDropletSettings(settingsPath);
    ASSERT_TRUE(read.settings) << read.error.toStdString();
    // The parameters lie several levels deep: host settings, then the composite action, then its
    // array of actions, and in each entry the parameter list. The types are checked on this raw
    // form before an action reads it.
    const QVariant flat = read.settings->value(QString::fromLatin1(droplet::hostApplicationSettingsKey))
                              .toMap()
                              .value(QString::fromLatin1(droplet::compositeActionKey));
    const QVariantList entries = flat.toMap().value(QString::fromLatin1(CompositeAction::compositeActionsArrayKey)).toList();
    // One action was chosen, so one entry is expected; the check also guards the index below.
    ASSERT_EQ(entries.size(), 1);
    parametersExpectStoredTypes(
        entries[0].toMap().value(QString::fromLatin1(CompositeAction::actionParameterListKey)).toMap());

    // A second composite is filled from what the file gave back and shares no state with the
    // first, so equal settings prove the whole way through the file.
    CompositeAction running;
    running.setSavesParametersOnSwitch(false);
    running.setFlatParameterList(flat);
    const auto restored = std::dynamic_pointer_cast<AdvancedDateTimeAction>(running.getCurrentAction());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->parameters().settings(), current->parameters().settings());
}

// Hand-edited settings and droplets: a value of the wrong type, or a number that names nothing, takes the
// key's stored fallback; an image mode is migrated. Every other parameter keeps its value.
TEST(AdvancedDateTimeParameters, StoredValuesOfTheWrongTypeOrOutOfRangeFallBack)
{
    // The fallback of the specific date is the zero of the Date type, not the current moment. The
    // static time differs and falls back to the moment of loading.
    const QDateTime reference = Date(0).toQDateTime();
    // Types are taken strictly: the text "13" is no number, the number 1 no truth value and true
    // no number. A double passes if it is whole and in range, so 3.0 becomes 3, while 3.5 and
    // 1e300 fall back. A fallback need not be the default of a new action: the second sort order
    // starts at 6 but falls back to 0, and the month list starts with twelve names but falls back
    // to empty text.
    struct Row {
        const char *name;
        const char *key;
        QVariant stored;
        QVariant expected; // invalid: the moment of loading
    } table[] = {
        {"source mode as text", "sourceMode", QStringLiteral("13"), qint64(0)},
        {"source mode 20", "sourceMode", qint64(20), qint64(0)},
        {"source mode as a fraction", "sourceMode", 3.5, qint64(0)},
        {"source mode as a whole double", "sourceMode", 3.0, qint64(3)},
        {"change mode 4", "changeMode", qint64(4), qint64(0)},
        {"change mode as truth value", "changeMode", true, qint64(0)},
        {"creation switch as text", "overwriteCreationDate", QStringLiteral("YES"), false},
        {"modification switch as number", "overwriteModificationDate", qint64(1), false},
        {"hours as text", "hours", QStringLiteral("5"), qint64(0)},
        {"minutes as fraction", "minutes", 1.5, qint64(0)},
        {"seconds as list", "seconds", QVariantList{1}, qint64(0)},
        {"days as date", "days", reference, qint64(0)},
        {"months as text", "months", QStringLiteral("x"), qint64(0)},
        {"years beyond a double's whole numbers", "years", 1e300, qint64(0)},
        {"first sort order 18", "firstSortOrder", qint64(18), qint64(0)},
        {"second sort order as text", "secondSortOrder", QStringLiteral("6"), qint64(0)},
        {"specific date as number", "specificDate", qint64(12345), reference},
        {"pattern mode 2", "embeddedPatternMode", qint64(2), qint64(0)},
        {"date-only pattern as number", "embeddedDateOnlyPattern", qint64(3), QStringLiteral("YYYY-MM-DD")},
        {"date-and-time pattern as number", "embeddedDateAndTimePattern", qint64(3), QStringLiteral("YYYY-MM-DD hh_mm_ss")},
        {"months mode -1", "embeddedMonthsMode", qint64(-1), qint64(0)},
        {"month list as number", "embeddedMonthsList", qint64(7), QString()},
        {"time mode 5", "embeddedTimeMode", qint64(5), qint64(0)},
        {"static time as text", "embeddedStaticTime", QStringLiteral("noon"), QVariant()},
        {"image mode 4 (retired) migrates", "imageMode", qint64(4), qint64(1)},
        {"image mode 7", "imageMode", qint64(7), qint64(0)},
        {"image mode as text", "imageMode", QStringLiteral("2"), qint64(0)},
        {"movie mode 10", "movieMode", qint64(10), qint64(0)},
        {"movie mode as text", "movieMode", QStringLiteral("6"), qint64(0)},
        {"source path as list", "dateTakenSourcePath", QVariantList{QStringLiteral("/a")}, QString()},
        {"lifting mode 9", "dateTakenFromDifferentHierarchyExtractionMode", qint64(9), qint64(0)},
        {"extension mode 2", "dateTakenFromExtensionMode", qint64(2), qint64(0)},
        {"extensions as truth value", "dateTakenFileExtensions", true, QString()},
    };
    for (const Row &row : table) {
        SCOPED_TRACE(row.name);
        AdvancedDateTimeAction action;
        // Loaded first, so that a fallback has something to replace: hours go from -5 to 0. On a
        // new action, a rejected value that was merely skipped would leave 0 as well.
        action.setParameterList(parametersBusyValues());
        const QString key = QString::fromLatin1(row.key);
        const Date before = Date::now();
        // The second load holds a single known key, so the other parameters have to keep their
        // values. The unknown key must leave no trace.
        action.setParameterList({{key, row.stored}, {QStringLiteral("not a parameter"), qint64(1)}});
        QVariantMap stored = action.parameterList();
        // An invalid expectation stands for the static time, whose result can only be held between
        // two clock readings.
        if (row.expected.isValid()) {
            EXPECT_EQ(stored.value(key), row.expected);
        } else {
            const Date loaded = Date::fromQDateTime(stored.value(key).toDateTime());
            EXPECT_GE(loaded.secondsSinceReferenceDate, before.secondsSinceReferenceDate - 0.001);
            // Stored dates hold milliseconds, rounded.
            EXPECT_LE(loaded.secondsSinceReferenceDate, Date::now().secondsSinceReferenceDate + 0.001);
        }
        // With the tested key removed from both maps, the rest has to match exactly. This also
        // shows that the unknown key was not taken in.
        stored.remove(key);
        QVariantMap others = parametersBusyValues();
        others.remove(key);
        EXPECT_EQ(stored, others);
    }
}

// Preview requests and the hand-over of the sort orders to the data model.
TEST(AdvancedDateTimeParameters, ChangesAskForAPreviewAndTheIncrementModeSortsTheList)
{
    // The model is shared by the whole program, so its sort orders are put back first and do not
    // depend on the tests that ran before.
    DataModel &model = DataModel::shared();
    model.resetSortingOrderToDefaultValues();
    AdvancedDateTimeAction action;
    AdvancedDateTimeParameters &p = action.parameters();
    QStringList requests;
    p.minutes->setValue(3); // before anyone listens: nothing
    // Declared after the list that the callback refers to, and therefore destroyed before it.
    const auto observations = action.registerObserverForAllValues(
        [&requests](KeyValueObservable *, const QString &key) { requests << key; });

    p.changeMode->setValue(ChangeModeType::addTime);
    p.firstSortOrder->setValue(SortingOrderType::bySizeDescending);
    p.secondSortOrder->setValue(SortingOrderType::byNameAscending);
    // One request for three changes: outside the increment mode the sort orders have no effect on
    // the dates, so they ask for no preview and leave the model's order alone.
    EXPECT_EQ(requests, QStringList{QStringLiteral("changeMode")});
    EXPECT_EQ(model.firstSortOrderMode.value(), DataModel::defaultFirstSortMode);

    // Entering the mode hands over both orders, including the values that were chosen while it was
    // off.
    p.changeMode->setValue(ChangeModeType::incrementBySortOrder);
    EXPECT_EQ(model.firstSortOrderMode.value(), qint64(SortingOrderType::bySizeDescending));
    EXPECT_EQ(model.secondSortOrderMode.value(), qint64(SortingOrderType::byNameAscending));
    // While the mode is on, a change of an order reaches the model directly.
    p.secondSortOrder->setValue(SortingOrderType::byFullPathDescending);
    EXPECT_EQ(model.secondSortOrderMode.value(), qint64(SortingOrderType::byFullPathDescending));

    // Leaving the mode gives the list its default order back, although the action keeps its own
    // two values.
    p.changeMode->setValue(ChangeModeType::same);
    EXPECT_EQ(model.firstSortOrderMode.value(), DataModel::defaultFirstSortMode);
    EXPECT_EQ(model.secondSortOrderMode.value(), DataModel::defaultSecondSortMode);

    // Loading asks again for every key it holds, also for values that did not change.
    requests.clear();
    // Both values equal what the action already holds, so these requests come from the loading and
    // not from a change.
    action.setParameterList({{QStringLiteral("hours"), qint64(0)}, {QStringLiteral("dateTakenFileExtensions"), QString()}});
    // Sorted because the order of the requests is not part of what is promised.
    requests.sort();
    EXPECT_EQ(requests, (QStringList{QStringLiteral("dateTakenFileExtensions"), QStringLiteral("hours")}));
}
