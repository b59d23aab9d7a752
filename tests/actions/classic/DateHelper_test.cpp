// The calendar helper in a zone with daylight saving: month ends, the spring gap, carries, and the two
// operations that combine a day with a time of day.

#include "ClassicTestSupport.h"
#include "actions/classic/DateHelper.h"
#include "shell/time/DateOperations.h"
#include "support/QtTestHelpers.h"

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

struct AddCase {
    const char *name;
    Date from;
    int years, months, days, hours, minutes, seconds;
    int y, mo, d, h, mi, s; // expected local result
    double elapsedHours;    // expected elapsed time, or NaN when not checked
};

} // namespace

TEST(DateHelper, AddsInOneStepInTheUsersCalendar)
{
    test::TimeZoneScope berlin("Europe/Berlin");
    const double unchecked = std::nan("");
    const AddCase cases[] = {
        {"31 March minus one month is the last day of February", localDate(2021, 3, 31, 10, 0, 0), 0, -1, 0, 0, 0, 0,
         2021, 2, 28, 10, 0, 0, unchecked},
        {"in a leap year", localDate(2024, 3, 31, 10, 0, 0), 0, -1, 0, 0, 0, 0, 2024, 2, 29, 10, 0, 0, unchecked},
        {"29 February plus one year", localDate(2024, 2, 29, 8, 0, 0), 1, 0, 0, 0, 0, 0, 2025, 2, 28, 8, 0, 0, unchecked},
        {"a day across the spring change keeps the wall clock (23 hours)", localDate(2024, 3, 30, 12, 0, 0), 0, 0, 1, 0, 0,
         0, 2024, 3, 31, 12, 0, 0, 23},
        {"a day across the autumn change keeps the wall clock (25 hours)", localDate(2024, 10, 26, 12, 0, 0), 0, 0, 1, 0, 0,
         0, 2024, 10, 27, 12, 0, 0, 25},
        {"an hour across the spring gap is one elapsed hour", localDate(2024, 3, 31, 1, 30, 0), 0, 0, 0, 1, 0, 0, 2024, 3,
         31, 3, 30, 0, 1},
        {"a day onto a time the gap skips moves forward by the gap", localDate(2024, 3, 30, 2, 30, 0), 0, 0, 1, 0, 0, 0,
         2024, 3, 31, 3, 30, 0, unchecked},
        {"seconds carry into minutes, hours and days", localDate(2021, 12, 31, 23, 59, 30), 0, 0, 0, 0, 0, 45, 2022, 1, 1,
         0, 0, 15, unchecked},
        {"negative amounts together", localDate(2021, 1, 1, 0, 0, 0), -1, -1, -1, -1, -1, -1, 2019, 11, 29, 22, 58, 59,
         unchecked},
    };
    for (const AddCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Date result = DateHelper::shared().addWithYears(c.years, c.months, c.days, c.hours, c.minutes,
                                                              c.seconds, c.from);
        EXPECT_EQ(splitIntoComponents(result), (DateComponentsSix{c.y, c.mo, c.d, c.h, c.mi, c.s}));
        if (!std::isnan(c.elapsedHours)) {
            EXPECT_DOUBLE_EQ(result.timeIntervalSince(c.from), c.elapsedHours * 3600);
        }
    }
}

TEST(DateHelper, NothingAddedIsTheSameInstantAndAMissingDateStaysMissing)
{
    test::TimeZoneScope berlin("Europe/Berlin");
    const Date withFraction = localDate(2024, 3, 31, 3, 0, 0).addingTimeInterval(0.25);
    EXPECT_EQ(DateHelper::shared().addWithYears(0, 0, 0, 0, 0, 0, withFraction), withFraction);
    // A day change keeps the fraction of a second too.
    EXPECT_EQ(DateHelper::shared().addWithYears(0, 0, 1, 0, 0, 0, withFraction).timeIntervalSince(withFraction),
              24 * 3600.0);
    EXPECT_EQ(DateHelper::shared().addWithYears(0, 1, 0, 0, 0, 0, Date::distantPast()), Date::distantPast());
}

// An amount that moves the date beyond the years the calendar counts gives no sum (the helper's plain form
// gives the date back unchanged), never the first second of 1970.
TEST(DateHelper, AnAmountBeyondTheCalendarGivesNoSum)
{
    test::TimeZoneScope berlin("Europe/Berlin");
    const Date from = localDate(2022, 6, 7, 8, 9, 10);
    for (const int years : {300000000, -300000000}) {
        SCOPED_TRACE(years);
        EXPECT_FALSE(DateHelper::shared().added(years, 0, 0, 0, 0, 0, from));
        EXPECT_EQ(DateHelper::shared().addWithYears(years, 0, 0, 0, 0, 0, from), from);
    }
    // Far, but within the calendar: a sum.
    const std::optional<Date> far = DateHelper::shared().added(10000, 0, 0, 0, 0, 0, from);
    ASSERT_TRUE(far);
    EXPECT_EQ(splitIntoComponents(*far), (DateComponentsSix{12022, 6, 7, 8, 9, 10}));
}

TEST(DateHelper, CombinesTheDayOfOneDateWithTheTimeOfAnother)
{
    test::TimeZoneScope berlin("Europe/Berlin");
    const Date a = localDate(2001, 2, 3, 4, 5, 6);
    const Date b = localDate(2010, 11, 12, 13, 14, 15);
    EXPECT_EQ(DateHelper::shared().applyOnlyTimeFrom(a, b), localDate(2010, 11, 12, 4, 5, 6));
    EXPECT_EQ(DateHelper::shared().applyOnlyDateFrom(a, b), localDate(2001, 2, 3, 13, 14, 15));
    // 02:30 on the day of the spring change does not exist: it is read as 03:30.
    EXPECT_EQ(splitIntoComponents(DateHelper::shared().applyOnlyTimeFrom(localDate(2024, 1, 1, 2, 30, 0),
                                                                          localDate(2024, 3, 31, 12, 0, 0))),
              (DateComponentsSix{2024, 3, 31, 3, 30, 0}));
    // A missing date lends no zeros: B comes back unchanged.
    EXPECT_EQ(DateHelper::shared().applyOnlyTimeFrom(Date::distantPast(), b), b);
    EXPECT_EQ(DateHelper::shared().applyOnlyDateFrom(Date::distantPast(), b), b);
    EXPECT_EQ(DateHelper::shared().applyOnlyTimeFrom(a, Date::distantPast()), Date::distantPast());
}
