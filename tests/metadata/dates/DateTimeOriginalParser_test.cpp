#include "metadata/dates/DateTimeOriginalParser.h"

#include "support/QtTestHelpers.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

using namespace varnelle;
using varnelle::test::utc;

namespace {
// Berlin is two hours ahead of UTC on 1 June, so local and UTC readings differ.
const QTimeZone berlin("Europe/Berlin");

} // namespace

TEST(DateTimeOriginalParser, ReadsTheEmbeddedForms)
{
    ASSERT_TRUE(berlin.isValid());
    const DateTimeOriginalParser parser(berlin);
    const struct {
        const char *text;
        std::optional<Date> expected;
    } rows[] = {
        {"2021:06:01 10:20:30", utc(2021, 6, 1, 8, 20, 30)},
        {"2021:06:01 10:20", utc(2021, 6, 1, 8, 20, 0)},
        {"2021-06-01 10:20:30", utc(2021, 6, 1, 8, 20, 30)},
        {"2021-06-01T10:20:30", utc(2021, 6, 1, 8, 20, 30)},
        {"2021-06-01t10:20:30", utc(2021, 6, 1, 8, 20, 30)},
        {"2021:06:01 10:20:30+02:00", utc(2021, 6, 1, 8, 20, 30)},
        {"2021-06-01T10:20:30+02:00", utc(2021, 6, 1, 8, 20, 30)},
        {"2021-06-01T10:20:30-05:30", utc(2021, 6, 1, 15, 50, 30)},
        // "Z" is UTC, not wall-clock time.
        {"2021-06-01T10:20:30Z", utc(2021, 6, 1, 10, 20, 30)},
        {"2021:06:01 10:20:30z", utc(2021, 6, 1, 10, 20, 30)},
        {"2021-06-01T10:20:30.25Z", utc(2021, 6, 1, 10, 20, 30.25)},
        {"2021:06:01 10:20:30.5", utc(2021, 6, 1, 8, 20, 30.5)},
        {"2021-06-01T10:20:30.125+01:00", utc(2021, 6, 1, 9, 20, 30.125)},
        {"2021-01-15 10:20:30", utc(2021, 1, 15, 9, 20, 30)}, // winter time
        {"2021:03:28 02:30:00", utc(2021, 3, 28, 1, 30, 0)},  // skipped by the clock change: kept, not lost
        {"", std::nullopt},
        {"abcdef", std::nullopt},
        {"0000:00:00 00:00:00", std::nullopt},
        {"2021:13:01 10:20:30", std::nullopt},
        {"2021:02:30 10:20:30", std::nullopt},
        {"2021:06:01 10:20:30 trailing", std::nullopt},
        {"2021:06:01", std::nullopt},
        {"2021-06-01T10:20:30+02:00Z", std::nullopt},
        {"2021:06:01 25:00:00", std::nullopt},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(parser.parseISO8601(QString::fromLatin1(row.text)), row.expected);
    }
}

TEST(DateTimeOriginalParser, AddsSubSecondDigits)
{
    const DateTimeOriginalParser parser(QTimeZone::utc());
    const Date base(100.0);
    EXPECT_EQ(parser.add(QStringLiteral("25"), base), Date(100.25));
    EXPECT_EQ(parser.add(QStringLiteral("5"), base), Date(100.5));
    EXPECT_EQ(parser.add(QStringLiteral("45"), base), Date(100.45));
    // Not digits: unchanged (an exponent must not move the date by hours).
    for (const char *bad : {"", "ab", "1e5", " 5", "-5", "5."})
        EXPECT_EQ(parser.add(QString::fromLatin1(bad), base), base) << bad;
}

TEST(DateTimeOriginalParser, SharedFromManyThreads)
{
    const DateTimeOriginalParser &parser = DateTimeOriginalParser::sharedInstance();
    const std::optional<Date> expected = parser.parseISO8601(QStringLiteral("2020-02-03T04:05:06Z"));
    ASSERT_TRUE(expected);
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i)
                if (parser.parseISO8601(QStringLiteral("2020-02-03T04:05:06Z")) != expected)
                    ++mismatches;
        });
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// The writers form local dates in the time zone of the moment; a parser made before the zone changed
// (the user travelled) reads zone-less dates in the new zone too, or a shift would be off by the change.
TEST(DateTimeOriginalParser, WithoutAZoneOfItsOwnReadsInTheZoneOfTheMoment)
{
    std::optional<test::TimeZoneScope> zone;
    zone.emplace("Europe/Berlin");
    const DateTimeOriginalParser parser;
    zone.emplace("Asia/Tokyo");
    const std::optional<Date> read = parser.parseISO8601(QStringLiteral("2021:03:31 10:00:00"));
    ASSERT_TRUE(read);
    EXPECT_EQ(QDateTime(QDate(2021, 3, 31), QTime(1, 0), QTimeZone::utc()).toSecsSinceEpoch(), qint64(read->unixSeconds()));
}
