/*
 * Checks how a date is read out of a file name by a pattern such as "YYYY-MM-DD hh_mm_ss". Each
 * test builds an EmbeddedDateExtractor from a pattern, its modes, a static time and a list of
 * month names, looks at valid and then calls extract, which gives a date or nothing. The tables
 * cover loose digits, 12-hour markers, impossible dates, literal pattern text and composed or
 * decomposed letters. Later tests cover group numbers, times skipped by a clock change and very
 * long names. Expected dates are mostly built in local time, so they follow the time zone of the
 * process.
 */
#include "metadata/names/EmbeddedDateExtractor.h"

#include "support/QtTestHelpers.h"
#include "support/TestSupport.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <chrono>

using namespace varnelle;
using varnelle::test::localDate;

namespace {

constexpr auto dateAndTime = EmbeddedDatePatternMode::dateAndTime;
constexpr auto dateOnly = EmbeddedDatePatternMode::dateOnly;
constexpr auto numeric = EmbeddedDateMonthsMode::numeric;
constexpr auto names = EmbeddedDateMonthsMode::listOfNames;
constexpr auto clock24 = EmbeddedDateTimeMode::clock24;
constexpr auto clock12 = EmbeddedDateTimeMode::clock12;

// The position in the list gives the month number: July is the seventh name, so "4th July 2023" is
// month 7.
const char *const englishMonths =
    "January,February,March,April,May,June,July,August,September,October,November,December";
// The two escaped bytes are the UTF-8 form of the composed a-umlaut. A hex escape runs on through
// any hex digits, so the letter after it must not be one; the "r" here ends it.
const char *const germanMonths =
    "Januar,Februar,M\xc3\xa4rz,April,Mai,Juni,Juli,August,September,Oktober,November,Dezember";


// 14:25:36 local time on some day: only its time of day matters.
Date staticTime()
{
    // A date-only pattern takes its time from here: "x 2021-12-31.png" becomes 2021-12-31
    // 14:25:36. The unusual seconds make it visible when a result used the static time instead of
    // zero.
    return localDate(2020, 1, 1, 14, 25, 36);
}

// One extractor setup with one file name to read, and the date that should come out.
struct Case {
    const char *name;
    const char *pattern;
    EmbeddedDatePatternMode patternMode;
    EmbeddedDateMonthsMode monthsMode;
    EmbeddedDateTimeMode timeMode;
    const char *fileName;
    // nullopt means that the pattern is usable but this name must give no date.
    std::optional<Date> expected;
    // It stands last with a default so that rows can leave it out; the month names are spelled out
    // just where a row depends on them.
    const char *months = englishMonths;
};

} // namespace

// The strict expression wants fixed digit counts, so "2023-7-4 9_5_30" can be read just through
// the tolerant one. A time without seconds gets second 0.
TEST(EmbeddedDateExtractor, readsDatesFromNames)
{
    // Two-digit years turn at 50: 49 is 2049 and 50 is 1950. On the 12-hour clock 12 am is hour 0,
    // 12 pm stays 12 and 3 pm is 15, while 13 pm is refused. The first free-standing marker after
    // the time decides: "09_15 am sample pm" is 9:15, but "09_15 Amsterdam pm" is 21:15 because
    // the "Am" belongs to a word.
    const Case table[] = {
        {"default date and time", "YYYY-MM-DD hh_mm_ss", dateAndTime, numeric, clock24, "2023-07-04 09_05_30 beach.jpg",
         localDate(2023, 7, 4, 9, 5, 30)},
        {"single digits through the tolerant expression", "YYYY-MM-DD hh_mm_ss", dateAndTime, numeric, clock24,
         "2023-7-4 9_5_30.jpg", localDate(2023, 7, 4, 9, 5, 30)},
        {"date only takes the static time", "YYYY-MM-DD", dateOnly, numeric, clock24, "x 2021-12-31.png",
         localDate(2021, 12, 31, 14, 25, 36)},
        {"month names with an ordinal day", "DD MM YYYY hh mm", dateAndTime, names, clock24, "4th July 2023 10 30",
         localDate(2023, 7, 4, 10, 30, 0)},
        {"two-digit year 23", "YY-MM-DD", dateOnly, numeric, clock24, "23-01-02", localDate(2023, 1, 2, 14, 25, 36)},
        {"two-digit year 49", "YY-MM-DD", dateOnly, numeric, clock24, "49-01-02", localDate(2049, 1, 2, 14, 25, 36)},
        {"two-digit year 50 is 1950", "YY-MM-DD", dateOnly, numeric, clock24, "50-01-02", localDate(1950, 1, 2, 14, 25, 36)},
        {"two-digit year 99 is 1999", "YY-MM-DD", dateOnly, numeric, clock24, "99-12-31", localDate(1999, 12, 31, 14, 25, 36)},
        {"12-hour pm", "YYYY_MM_DD hh_mm", dateAndTime, numeric, clock12, "2023_07_04 03_15 pm", localDate(2023, 7, 4, 15, 15, 0)},
        {"12 am is midnight", "YYYY_MM_DD hh_mm", dateAndTime, numeric, clock12, "2023_07_04 12_00 am", localDate(2023, 7, 4, 0, 0, 0)},
        {"12 pm is noon", "YYYY_MM_DD hh_mm", dateAndTime, numeric, clock12, "2023_07_04 12_30 pm", localDate(2023, 7, 4, 12, 30, 0)},
        {"marker without separator", "YYYY_MM_DD hh_mm", dateAndTime, numeric, clock12, "2023_07_04 03_15pm", localDate(2023, 7, 4, 15, 15, 0)},
        {"12-hour with seconds", "YYYY_MM_DD hh_mm_ss", dateAndTime, numeric, clock12, "2023_07_04 03_15_09 PM", localDate(2023, 7, 4, 15, 15, 9)},
        {"the marker right after the time counts, not a later am", "YYYY_MM_DD hh_mm", dateAndTime, numeric, clock12,
         "2023_07_04 09_15 pm Amsterdam.jpg", localDate(2023, 7, 4, 21, 15, 0)},
        {"a later pm does not count", "YYYY_MM_DD hh_mm", dateAndTime, numeric, clock12, "2023_07_04 09_15 am sample pm.jpg",
         localDate(2023, 7, 4, 9, 15, 0)},
        {"am inside a word is no marker", "YYYY_MM_DD hh_mm", dateAndTime, numeric, clock12,
         "2023_07_04 09_15 Amsterdam pm.jpg", localDate(2023, 7, 4, 21, 15, 0)},
        {"tolerant expression with a later am", "YYYY_MM_DD hh_mm", dateAndTime, numeric, clock12,
         "2023_7_4 9_15 pm Amsterdam.jpg", localDate(2023, 7, 4, 21, 15, 0)},
        {"hour above 12 with pm is no date", "YYYY_MM_DD hh_mm", dateAndTime, numeric, clock12, "2023_07_04 13_00 pm", std::nullopt},
        {"month 13", "YYYY-MM-DD", dateOnly, numeric, clock24, "2023-13-01", std::nullopt},
        {"day 0", "YYYY-MM-DD", dateOnly, numeric, clock24, "2023-12-00", std::nullopt},
        {"31 April", "YYYY-MM-DD", dateOnly, numeric, clock24, "2023-04-31", std::nullopt},
        {"hour 24", "YYYY-MM-DD hh_mm", dateAndTime, numeric, clock24, "2023-04-01 24_00", std::nullopt},
        {"minute 60", "YYYY-MM-DD hh_mm", dateAndTime, numeric, clock24, "2023-04-01 23_60", std::nullopt},
        {"second 60", "YYYY-MM-DD hh_mm_ss", dateAndTime, numeric, clock24, "2023-04-01 23_59_60", std::nullopt},
        {"year out of range", "YYYY-MM-DD", dateOnly, numeric, clock24, "2101-04-01", std::nullopt},
        {"repeated token never gives a date", "YYYY-MM-DD DD", dateOnly, numeric, clock24, "2023-04-01 01", std::nullopt},
        // The user's text is literal: a dot is a dot, parentheses are parentheses.
        {"dot is literal", "YYYY.MM.DD", dateOnly, numeric, clock24, "2023x04x01", std::nullopt},
        {"dot matches a dot", "YYYY.MM.DD", dateOnly, numeric, clock24, "IMG 2023.04.01", localDate(2023, 4, 1, 14, 25, 36)},
        {"parentheses are literal", "(YYYY-MM-DD)", dateOnly, numeric, clock24, "trip (2023-04-01).jpg", localDate(2023, 4, 1, 14, 25, 36)},
        {"regex syntax in the pattern", "[YYYY]+MM*DD", dateOnly, numeric, clock24, "[2023]+04*01", localDate(2023, 4, 1, 14, 25, 36)},
        {"a lower-case non-token before the year is text", "yy YYYY-MM-DD", dateOnly, numeric, clock24, "yy 2023-04-01",
         localDate(2023, 4, 1, 14, 25, 36)},
        {"month names are literal text", "DD MM YYYY", dateOnly, names, clock24, "01 May 2023", std::nullopt,
         "Jan,Feb,Mar,Apr,M.y,Jun,Jul,Aug,Sep,Oct,Nov,Dec"},
        {"month name with a dot", "DD MM YYYY", dateOnly, names, clock24, "01 M.Y 2023", localDate(2023, 5, 1, 14, 25, 36),
         "Jan,Feb,Mar,Apr,M.y,Jun,Jul,Aug,Sep,Oct,Nov,Dec"},
        {"pattern beyond ASCII", "Foto·YYYY–MM–DD", dateOnly, numeric, clock24, "Foto·2023–04–01", localDate(2023, 4, 1, 14, 25, 36)},
        // Names from a Mac come decomposed ("a" and a combining diaeresis); what is typed here comes composed.
        {"decomposed name, composed month names", "DD MM YYYY", dateOnly, names, clock24, "4 Ma\xcc\x88rz 2023",
         localDate(2023, 3, 4, 14, 25, 36), germanMonths},
        {"composed name, decomposed month names", "DD MM YYYY", dateOnly, names, clock24, "4 M\xc3\xa4rz 2023",
         localDate(2023, 3, 4, 14, 25, 36), "Januar,Februar,Ma\xcc\x88rz,April,Mai,Juni,Juli,August,September,Oktober,November,Dezember"},
        {"decomposed name, composed text of the pattern", "Geb\xc3\xa4ude YYYY-MM-DD", dateOnly, numeric, clock24,
         "Geba\xcc\x88ude 2023-04-01", localDate(2023, 4, 1, 14, 25, 36)},
    };
    // The month names are compared without regard to case and as plain text, so "M.y" finds "M.Y"
    // but not "May". Text in composed and decomposed form must match in both directions, whether
    // the difference lies in the name, the month list or the pattern.
    for (const Case &row : table) {
        SCOPED_TRACE(row.name);
        const EmbeddedDateExtractor extractor(QString::fromUtf8(row.pattern), row.patternMode, row.monthsMode,
                                              row.timeMode, staticTime(), QString::fromUtf8(row.months));
        // An unusable pattern also extracts nothing, so without this check the rows that expect no
        // date could pass for the wrong reason.
        ASSERT_TRUE(extractor.valid());
        const std::optional<Date> date = extractor.extract(QString::fromUtf8(row.fileName));
        // Stops before the dereference below and prints the strict expression, which shows how the
        // pattern was translated.
        ASSERT_EQ(date.has_value(), row.expected.has_value())
            << "strict: " << extractor.internalStrictPattern().toStdString();
        if (date) {
            EXPECT_EQ(date->toQDateTime(), row.expected->toQDateTime());
        }
    }
}

TEST(EmbeddedDateExtractor, unusablePatternsAreInvalid)
{
    // There is no expected column, because each row must be refused. The month names matter just
    // in the last two rows.
    struct Row {
        const char *name;
        const char *pattern;
        EmbeddedDatePatternMode patternMode;
        EmbeddedDateMonthsMode monthsMode;
        const char *months;
    };
    // A usable pattern has year, month and day tokens in their exact case. Date only allows no
    // time token, and date and time needs both hours and minutes. A list of month names must hold
    // twelve names that are not blank: the last row has twelve entries, but the twelfth is a
    // single space.
    const Row table[] = {
        {"no day token", "YYYY-MM hh_mm", dateAndTime, numeric, ""},
        {"lower-case year token", "yyyy-MM-DD hh_mm", dateAndTime, numeric, ""},
        {"date only with minutes", "YYYY-MM-DD mm", dateOnly, numeric, ""},
        {"date and time without minutes", "YYYY-MM-DD hh", dateAndTime, numeric, ""},
        {"no tokens", "photo", dateOnly, numeric, ""},
        {"eleven month names", "DD MM YYYY", dateOnly, names, "a,b,c,d,e,f,g,h,i,j,k"},
        {"an empty month name", "DD MM YYYY", dateOnly, names, "a,b,c,d,e,f,g,h,i,j,k, "},
    };
    for (const Row &row : table) {
        SCOPED_TRACE(row.name);
        const EmbeddedDateExtractor extractor(QString::fromUtf8(row.pattern), row.patternMode, row.monthsMode, clock24,
                                              staticTime(), QString::fromUtf8(row.months));
        EXPECT_FALSE(extractor.valid());
        // An invalid extractor answers with nothing, even for a name that holds a full date and
        // time, so calling extract without asking valid first is defined.
        EXPECT_FALSE(extractor.extract(QStringLiteral("2023-04-01 10_00")));
    }
}

TEST(EmbeddedDateExtractor, groupNumbersFollowThePattern)
{
    // The day stands first in this pattern, so a fixed year-month-day order of groups would show
    // up at once. Group 0 is the whole match, hence the count from 1. With no seconds token, the
    // am/pm marker follows the minutes directly as group 6.
    const EmbeddedDateExtractor extractor(QStringLiteral("DD.MM.YYYY hh-mm"), dateAndTime, numeric, clock12,
                                          staticTime(), QString());
    ASSERT_TRUE(extractor.valid());
    EXPECT_TRUE(extractor.noSeconds());
    EXPECT_EQ(extractor.dayCaptureGroupIndex(), 1);
    EXPECT_EQ(extractor.monthCaptureGroupIndex(), 2);
    EXPECT_EQ(extractor.yearCaptureGroupIndex(), 3);
    EXPECT_EQ(extractor.hourCaptureGroupIndex(), 4);
    EXPECT_EQ(extractor.minuteCaptureGroupIndex(), 5);
    EXPECT_EQ(extractor.amPmCaptureGroupIndex(), 6);
    EXPECT_EQ(extractor.totalCaptureGroups(), 6);
    // Dots, blanks and hyphens of the pattern are escaped. The lazy part takes at least one
    // character before the marker, so "03_15pm" fits just the tolerant expression. The checks for
    // letters on both sides refuse a marker inside a word, such as the "am" in "Amsterdam".
    EXPECT_EQ(extractor.internalStrictPattern(), QStringLiteral("(\\d\\d)\\.(\\d\\d)\\.(\\d\\d\\d\\d)\\ (\\d\\d)\\-(\\d\\d).+?(?<!\\p{L})(pm|am|noon)(?!\\p{L})"));
}

// Clocks that skip an hour in spring leave wall-clock times that name no moment.
TEST(EmbeddedDateExtractor, aSkippedWallClockTimeIsNoDate)
{
    // In this zone the clocks went from 02:00 straight to 03:00 on 26 March 2023, so 02:30 does
    // not exist on that day. The zone must be set before the table is built, because the dates in
    // it are made from local time.
    test::TimeZoneScope zone("Europe/Berlin");
    // The third row has no time in its name; the static time of 02:30 is what puts it into the
    // gap. In the last row 03:30 is summer time, two hours ahead of UTC, and is therefore expected
    // as 01:30 UTC. Writing it in UTC keeps the expectation independent of local conversion.
    const struct {
        const char *name;
        const char *pattern;
        EmbeddedDatePatternMode patternMode;
        EmbeddedDateTimeMode timeMode;
        const char *fileName;
        Date staticTime;
        std::optional<Date> expected;
    } table[] = {
        {"24-hour time in the gap", "YYYY-MM-DD hh_mm", dateAndTime, clock24, "2023-03-26 02_30", staticTime(), std::nullopt},
        {"12-hour time in the gap", "YYYY_MM_DD hh_mm", dateAndTime, clock12, "2023_03_26 02_30 am", staticTime(), std::nullopt},
        {"static time in the gap", "YYYY-MM-DD", dateOnly, clock24, "2023-03-26", localDate(2020, 1, 1, 2, 30, 0), std::nullopt},
        {"the hour after the gap", "YYYY-MM-DD hh_mm", dateAndTime, clock24, "2023-03-26 03_30", staticTime(),
         Date::fromQDateTime(QDateTime::fromString(QStringLiteral("2023-03-26T01:30:00Z"), Qt::ISODate))},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        const EmbeddedDateExtractor extractor(QString::fromUtf8(row.pattern), row.patternMode, numeric, row.timeMode,
                                              row.staticTime, QString());
        ASSERT_TRUE(extractor.valid());
        const std::optional<Date> date = extractor.extract(QString::fromUtf8(row.fileName));
        ASSERT_EQ(date.has_value(), row.expected.has_value());
        if (date) {
            EXPECT_EQ(*date, *row.expected);
        }
    }
}

// A long name made to make the expressions backtrack must still be answered promptly: the work of one
// match is bounded by the name-length limit and the shape of the expressions (no nested repetition).
TEST(EmbeddedDateExtractor, adversarialNamesAreAnsweredWithoutFreezing)
{
    const EmbeddedDateExtractor extractor(QStringLiteral("YYYY_MM_DD hh_mm"), dateAndTime, numeric, clock12,
                                          staticTime(), QString());
    ASSERT_TRUE(extractor.valid());
    // The date and time fit, but no marker follows, so the search runs through all 1000 letters
    // before it can fail.
    const QString nearMiss = QStringLiteral("2023_07_04 03_15 ") + QString(1000, u'x');
    EXPECT_FALSE(extractor.extract(nearMiss));
    // Digits alone offer a possible start at each position and no separator anywhere.
    EXPECT_FALSE(extractor.extract(QString(100000, u'1')));
    QString digits;
    // Each copy ends one digit short and borrows the "2" of the next, giving "03_12". The 68
    // copies make 1020 characters with 67 complete dates, each of which starts its own search for
    // a marker. No time is measured; runaway matching would show as a test that does not finish.
    for (int i = 0; i < 68; ++i)
        digits += QStringLiteral("2023_07_04 03_1");
    EXPECT_FALSE(extractor.extract(digits));
}
