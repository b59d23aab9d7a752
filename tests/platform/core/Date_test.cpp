/*
 * Converts dates between Date, QDateTime and FileTime and back, with distant past as the value
 * that stands for no date.
 */
#include "platform/Date.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace varnelle;

TEST(Date, DistantPastIsTheOneAbsenceValue)
{
    EXPECT_TRUE(Date().isDistantPast());
    EXPECT_TRUE(Date::distantPast().isDistantPast());
    // Zero is a real moment, 2001-01-01 UTC, so it must not pass for absence.
    EXPECT_FALSE(Date(0).isDistantPast());
    // 1 January of year 1 in the Julian calendar, two days before the proleptic Gregorian one.
    EXPECT_EQ(Date::distantPast().toQDateTime().date(), QDate(1, 1, 1).addDays(-2));
}

TEST(Date, ConvertsToAndFromQDateTime)
{
    EXPECT_EQ(Date(0).toQDateTime().toString(Qt::ISODate), QStringLiteral("2001-01-01T00:00:00Z"));
    const QDateTime dt = QDateTime::fromString(QStringLiteral("2024-02-29T13:05:09Z"), Qt::ISODate);
    EXPECT_EQ(Date::fromQDateTime(dt).toQDateTime(), dt);
    EXPECT_TRUE(Date::fromQDateTime(QDateTime()).isDistantPast());
}

TEST(FileTime, KeepsNanosecondsThroughDate)
{
    const FileTime t{1700000000, 123456789};
    const FileTime back = FileTime::fromDate(t.toDate());
    EXPECT_EQ(back.seconds, t.seconds);
    EXPECT_NEAR(back.nanoseconds, t.nanoseconds, 1000); // a double holds about a microsecond here
    // -1.5 s rounds down to -2 whole seconds and leaves 0.5 s, so the nanoseconds stay positive
    // before 1970 too.
    EXPECT_EQ(FileTime::fromDate(Date::fromUnixSeconds(-1.5)), (FileTime{-2, 500000000}));
}
