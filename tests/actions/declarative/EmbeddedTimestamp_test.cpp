// Embedded timestamps: the written forms they are read from, offsets, the instant in a zone (fixed offsets
// beyond what QTimeZone takes included), and the texts shown and written.

#include "actions/declarative/EmbeddedTimestamp.h"

#include <gtest/gtest.h>

using namespace varnelle;

namespace {

// An empty offset means that none was written, which is a different result from 0, the offset that
// Z gives.
std::optional<int> tsNoOffset()
{
    return std::nullopt;
}

// Rounds to the nearest second instead of cutting off, so an instant one millisecond short, such
// as 1714564799.999, still compares as 1714564800.
qint64 tsUnixSeconds(Date date)
{
    return qint64(std::llround(date.toQDateTime().toMSecsSinceEpoch() / 1000.0));
}

} // namespace

TEST(EmbeddedTimestamp, ParsesTheWrittenFormsAndRefusesTheRest)
{
    struct Row {
        const char *name;
        const char *text;
        bool parses;
        const char *wallClock;
        std::optional<int> offset;
    };
    // A text that parses comes back in one form, with colons in the date and a blank before the
    // time, whichever separators it had. Offsets are signed seconds: -0330 is -(3 * 3600 + 30 *
    // 60) = -12600, and +00:53:28 is 53 * 60 + 28 = 3208.
    const Row rows[] = {
        {"EXIF form without offset", "2024:05:01 10:00:00", true, "2024:05:01 10:00:00", tsNoOffset()},
        {"ISO form with Z", "2024-05-01T10:00:00Z", true, "2024:05:01 10:00:00", 0},
        {"lower-case t and z", "2024-05-01t10:00:00z", true, "2024:05:01 10:00:00", 0},
        {"fraction dropped, offset without colon, blanks around", "  2024:05:01 10:00:00.5 -0330  ", true,
         "2024:05:01 10:00:00", -12600},
        {"offset with colon", "2024:05:01 10:00:00+02:00", true, "2024:05:01 10:00:00", 7200},
        {"local mean time keeps its seconds", "1880:01:01 10:53:28+00:53:28", true, "1880:01:01 10:53:28", 3208},
        {"month 13 is still read", "2024:13:01 10:00:00", true, "2024:13:01 10:00:00", tsNoOffset()},
        {"no seconds", "2024:05:01 10:00", false, "", tsNoOffset()},
        {"date only", "2024:05:01", false, "", tsNoOffset()},
        {"one-digit offset hour", "2024:05:01 10:00:00+5:30", false, "", tsNoOffset()},
        {"a word", "yesterday", false, "", tsNoOffset()},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<EmbeddedTimestamp> parsed = EmbeddedTimestamp::parse(QString::fromUtf8(row.text));
        ASSERT_EQ(parsed.has_value(), row.parses);
        // The rows that must be refused end here, because there is no value to compare.
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->wallClock, QString::fromLatin1(row.wallClock));
        // Compares the optionals themselves, so a missing offset read as 0 would fail.
        EXPECT_EQ(parsed->offsetSeconds, row.offset);
    }
}

TEST(EmbeddedTimestamp, OffsetsReadAndWritten)
{
    // Both spellings give 5 * 3600 + 30 * 60 = 19800. The sign and the two-digit hour are
    // required, as the last two lines of this group show.
    EXPECT_EQ(EmbeddedTimestamp::parseOffset("+05:30"), 19800);
    EXPECT_EQ(EmbeddedTimestamp::parseOffset("+0530"), 19800);
    EXPECT_EQ(EmbeddedTimestamp::parseOffset(" z "), 0);
    EXPECT_EQ(EmbeddedTimestamp::parseOffset("-00:53:28"), -3208);
    EXPECT_EQ(EmbeddedTimestamp::parseOffset("UTC"), std::nullopt);
    EXPECT_EQ(EmbeddedTimestamp::parseOffset("+5:30"), std::nullopt);
    EXPECT_EQ(EmbeddedTimestamp::parseOffset("05:30"), std::nullopt);

    // Seconds are written when they are not zero: 3540 gives +00:59, 3599 gives +00:59:59. The
    // sign survives when hours and minutes are both zero, as for -59. Minutes carry into hours: 99
    // hours and 99 minutes are 362340 seconds, written +100:39.
    const std::pair<qint64, const char *> texts[] = {
        {19800, "+05:30"}, {-12600, "-03:30"}, {0, "+00:00"}, {3599, "+00:59:59"}, {3540, "+00:59"},
        {-59, "-00:00:59"}, {3208, "+00:53:28"}, {99 * 3600 + 99 * 60, "+100:39"},
    };
    for (const auto &[seconds, text] : texts)
        EXPECT_EQ(EmbeddedTimestamp::offsetString(seconds), QString::fromLatin1(text)) << seconds;
}

TEST(EmbeddedTimestamp, InstantInFixedAndNamedZones)
{
    const EmbeddedTimestamp noon{QStringLiteral("2024:05:01 12:00:00"), std::nullopt};
    // 2024-05-01 12:00:00 UTC, the same wall clock as `noon` read with offset zero.
    const qint64 noonUtc = 1714564800;
    struct Row {
        const char *name;
        std::optional<TimestampZone> zone;
        std::optional<qint64> expected;
    };
    // The instant is the wall clock minus the zone's offset. Noon at +02:00 is 10:00 UTC, and noon
    // at -16:30 is 04:30 UTC on the following day.
    const Row rows[] = {
        {"UTC", TimestampZone::utc(), noonUtc},
        {"+02:00", TimestampZone::fixedOffset(7200), noonUtc - 7200},
        // QTimeZone refuses offsets past 14 hours; the arithmetic does not need it.
        {"+15:00", TimestampZone::fixedOffset(15 * 3600), noonUtc - 15 * 3600},
        {"-16:30", TimestampZone::fixedOffset(-(16 * 3600 + 1800)), noonUtc + 16 * 3600 + 1800},
        {"local mean time", TimestampZone::fixedOffset(3208), noonUtc - 3208},
        {"Berlin in summer", TimestampZone::named("Europe/Berlin"), noonUtc - 7200},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(row.zone.has_value());
        const std::optional<Date> at = noon.instant(*row.zone);
        ASSERT_TRUE(at.has_value());
        EXPECT_EQ(tsUnixSeconds(*at), *row.expected);
    }
    // Offsets have a limit of their own: -16:30 is accepted above, while one minute past 18 hours
    // gives no zone.
    EXPECT_FALSE(TimestampZone::fixedOffset(18 * 3600 + 60).has_value());
    EXPECT_FALSE(TimestampZone::named("Atlantis/Capital").has_value());
    // Parsing keeps month 13 as text, so it is here, when an instant is asked for, that the
    // impossible date yields nothing.
    EXPECT_FALSE((EmbeddedTimestamp{QStringLiteral("2024:13:01 10:00:00"), 0}.instant(TimestampZone::utc())));

    const TimestampZone berlin = *TimestampZone::named("Europe/Berlin");
    const Date winter = Date::fromUnixSeconds(1704110400); // 2024-01-01 12:00 UTC
    // Berlin is one hour ahead in January and two in May, so the offset has to be looked up for
    // the given instant and cannot be kept once per zone.
    EXPECT_EQ(berlin.offsetAt(winter), 3600);
    EXPECT_EQ(berlin.wallClockAt(winter), "2024:01:01 13:00:00");
    // Sixteen hours before noon on 1 January falls on the previous day, so the year changes too.
    EXPECT_EQ(TimestampZone::fixedOffset(-(16 * 3600))->wallClockAt(winter), "2023:12:31 20:00:00");
}

TEST(EmbeddedTimestamp, PreviewShowsTheStoredWallClock)
{
    // Whatever zone the computer is in, the wall clock shows as stored.
    const EmbeddedTimestamp withOffset{QStringLiteral("2024:05:01 10:00:00"), -3600};
    // The argument is the word shown in brackets when a timestamp has no offset; here there is an
    // offset, so it goes unused.
    EXPECT_EQ(withOffset.displayString("none"), QStringLiteral("1 May 2024\n10:00:00 -01:00"));
    const EmbeddedTimestamp withoutOffset{QStringLiteral("2024:05:01 10:00:00"), std::nullopt};
    EXPECT_EQ(withoutOffset.displayString("none"), QStringLiteral("1 May 2024\n10:00:00 (none)"));
    const EmbeddedTimestamp impossible{QStringLiteral("2024:13:01 10:00:00"), 7200};
    // A wall clock that is no real date is shown as its raw text with the offset straight after
    // it. Without an offset the raw text stands alone and the bracketed word is left out.
    EXPECT_EQ(impossible.displayString("none"), QStringLiteral("2024:13:01 10:00:00+02:00"));
    EXPECT_EQ((EmbeddedTimestamp{QStringLiteral("2024:13:01 10:00:00"), std::nullopt}.displayString("none")),
              QStringLiteral("2024:13:01 10:00:00"));
}
