// The planning model on its own: the calendar change, the targets, the writer's requests, the preview
// fields and the memo of an item's timestamps.

#include "AdvancedTestSupport.h"

#include "actions/advanced/DateMutationPlanner.h"

#include "support/MediaFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// The zone is explicit so that no row depends on the zone of the machine running the test. Paris
// has summer time, which the daylight row needs: from noon on 25 March 2023 to noon on 26 March
// only 23 hours pass.
const QTimeZone plannerParis("Europe/Paris");

// Reads the six numbers as Paris wall clock time. Sources and expected values go through the same
// conversion, so a row states what a person would see on a calendar there.
Date plannerParisDate(int y, int mo, int d, int h, int mi, int s)
{
    return Date::fromQDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s), plannerParis));
}

using W = TimestampWriteAction;
using K = TimestampKind;
using F = ExifToolWriteFlag;

} // namespace

// Each row hands one source date, adjustment and place in the list to the planner and compares the
// whole optional, so a refused change has to give no date at all, not a clamped or partly shifted
// one.
TEST(AdvancedDateTimePlanner, TheChangeModesShiftTheSourceDateInTheCalendar)
{
    // As the yearly and the per-second amount of an increment at rank 2, this would have to be
    // doubled, which a signed 64-bit number cannot hold.
    const qint64 huge = std::numeric_limits<qint64>::max();
    struct Row {
        const char *name;
        // The amounts follow the mode from largest to smallest: years, months, days, hours,
        // minutes, seconds. 31 January plus one month is cut to 28 February, and the extra day
        // gives 1 March; carrying the surplus days over into March would give 4 March instead.
        DateAdjustment adjustment;
        // The zero-based place in the sorted list, which multiplies the amounts in increment mode:
        // five minutes at rank 4 make 20 minutes, and at rank 0 nothing. A rank of -3 is treated
        // as 0, so the date does not move backwards.
        qint64 rank;
        Date source;
        // Empty where the calendar cannot hold the result. A 64-bit count of milliseconds reaches
        // about 292 million years either way, so 300 million years are too many, and so are 999999
        // days times 200000, roughly 547 million years.
        std::optional<Date> expected;
    } table[] = {
        {"same ignores the amounts", {ChangeModeType::same, 1, 1, 1, 1, 1, 1}, 3, plannerParisDate(2023, 1, 31, 10, 0, 0),
         plannerParisDate(2023, 1, 31, 10, 0, 0)},
        {"a month then a day from 31 January", {ChangeModeType::addTime, 0, 1, 1, 0, 0, 0}, 0,
         plannerParisDate(2023, 1, 31, 10, 0, 0), plannerParisDate(2023, 3, 1, 10, 0, 0)},
        {"a year taken away", {ChangeModeType::removeTime, 1, 0, 0, 0, 0, 0}, 0, plannerParisDate(2024, 2, 28, 8, 0, 0),
         plannerParisDate(2023, 2, 28, 8, 0, 0)},
        {"a day keeps the time across the change to summer time", {ChangeModeType::addTime, 0, 0, 1, 0, 0, 0}, 0,
         plannerParisDate(2023, 3, 25, 12, 0, 0), plannerParisDate(2023, 3, 26, 12, 0, 0)},
        {"increment: the first item keeps the date", {ChangeModeType::incrementBySortOrder, 0, 0, 0, 0, 5, 0}, 0,
         plannerParisDate(2020, 1, 1, 0, 0, 0), plannerParisDate(2020, 1, 1, 0, 0, 0)},
        {"increment: the fifth item", {ChangeModeType::incrementBySortOrder, 0, 0, 0, 0, 5, 0}, 4,
         plannerParisDate(2020, 1, 1, 0, 0, 0), plannerParisDate(2020, 1, 1, 0, 20, 0)},
        {"increment: a negative place counts as the first", {ChangeModeType::incrementBySortOrder, 0, 0, 0, 0, 5, 0}, -3,
         plannerParisDate(2020, 1, 1, 0, 0, 0), plannerParisDate(2020, 1, 1, 0, 0, 0)},
        // Without the amount that cannot be applied the date would be one nobody asked for: there is none.
        {"an amount that does not fit gives no date", {ChangeModeType::incrementBySortOrder, huge, 0, 0, 0, 1, huge}, 2,
         plannerParisDate(2020, 1, 1, 0, 0, 0), std::nullopt},
        {"years beyond the calendar added give no date", {ChangeModeType::addTime, 300000000, 0, 0, 0, 0, 0}, 0,
         plannerParisDate(2022, 5, 1, 10, 0, 0), std::nullopt},
        {"years beyond the calendar taken away give no date", {ChangeModeType::removeTime, 300000000, 0, 0, 0, 0, 0}, 0,
         plannerParisDate(2022, 5, 1, 10, 0, 0), std::nullopt},
        {"days beyond the calendar in increment mode give no date",
         {ChangeModeType::incrementBySortOrder, 0, 0, 999999, 0, 0, 0}, 200000, plannerParisDate(2022, 5, 1, 10, 0, 0),
         std::nullopt},
        {"what lies below a millisecond stays", {ChangeModeType::addTime, 0, 0, 0, 1, 0, 0}, 0, Date(0.0004),
         Date(3600.0004)},
    };
    for (const Row &row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DateMutationPlanner::transformedDate(row.source, row.adjustment, row.rank, plannerParis), row.expected);
    }
    // With no source there is nothing to shift, so even a real amount, here one year, gives no
    // date.
    EXPECT_FALSE(DateMutationPlanner::transformedDate(std::nullopt, {ChangeModeType::addTime, 1}, 0, plannerParis));
}

// The expected lists are compared as vectors, so the order of the targets counts as well as their
// presence: file dates first, then the image mode's targets, then the movie mode's.
TEST(AdvancedDateTimePlanner, TargetsFollowTheSwitchesTheModesAndWhatTheItemTakes)
{
    using I = ImageDestinationDateMode;
    using M = MovieDestinationDateMode;
    const PlannedWriteTarget creation{K::creationDate, W::fileCreationDate()};
    const PlannedWriteTarget modification{K::modificationDate, W::fileModificationDate()};
    // Both the image and the movie mode can ask for this target. In the row where they both do, it
    // is expected once, at the place the image mode gives it.
    const PlannedWriteTarget original{K::dateTimeOriginal, W::exifTool(F::dateTimeOriginal)};
    struct Row {
        const char *name;
        // The photo row has the second flag off, and its movie mode yields nothing although it is
        // set. With both flags on, the movie row gets the targets of both modes.
        AdvancedDateTimePathTraits traits;
        // One value feeds both file date switches below, so the creation and modification targets
        // appear together or not at all.
        bool fileDates;
        I image;
        M movie;
        std::vector<PlannedWriteTarget> expected;
    } table[] = {
        {"a photo", {true, false}, true, I::setDTOriginal, M::setContentCreationAndMediaCreate,
         {creation, modification, original}},
        {"a movie that takes EXIF dates too", {true, true}, true, I::setDTOriginal, M::setContentCreationAndMediaCreate,
         {creation, modification, original, {K::contentCreationDate, W::exifTool(F::contentCreationDate)},
          {K::mediaCreateDate, W::exifTool(F::mediaCreateDate)}}},
        {"DateTimeOriginal of both modes once", {true, true}, false, I::setDTOriginalAndDTDigitized, M::setDTOriginal,
         {original, {K::dateTimeDigitized, W::exifTool(F::dateTimeDigitized)}}},
        {"brute force", {false, true}, false, I::doNotChange, M::setQuickTimeCreateBruteForce,
         {{K::quickTimeCreateDate, W::exifTool(F::bruteForceQuickTime)}}},
        {"nothing", {true, true}, false, I::doNotChange, M::doNotChange, {}},
    };
    for (const Row &row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AdvancedDateTimeTargetPlanner::selectedWriteTargets(row.traits, row.fileDates, row.fileDates, row.image,
                                                                       row.movie),
                  row.expected);
    }
    // The preview kinds are asked for without an item's traits. Brute force is a different writer
    // flag but the same kind, so it is expected under the QuickTime create date.
    EXPECT_EQ(AdvancedDateTimeTargetPlanner::previewKinds(false, false, I::doNotChange, M::setQuickTimeCreateBruteForce),
              std::vector<TimestampKind>{K::quickTimeCreateDate});
    EXPECT_TRUE(AdvancedDateTimeTargetPlanner::previewKinds(false, false, I::doNotChange, M::doNotChange).empty());
}

// Of seven writes four requests remain. The file creation date is no embedded write and the write
// without a new value has nothing to send. The two EXIF dates share one request, while content
// creation and media create stay apart although they carry the same date.
TEST(AdvancedDateTimePlanner, EmbeddedWritesBecomeOneWriterCallPerDateAndFlag)
{
    const Date a = utc(2020, 1, 1, 0, 0, 0);
    const Date b = utc(2021, 1, 1, 0, 0, 0);
    // The third member, the value before the write, stays empty: the requests are expected to
    // depend on the action and the new value alone.
    const auto write = [](K kind, W action, std::optional<Date> next) { return PlannedWrite{kind, action, std::nullopt, next}; };
    // The input order differs from the expected one: digitized stands before original and media
    // create before content creation. The requests therefore have to follow an order of their own.
    const std::vector<PlannedWrite> writes{
        write(K::creationDate, W::fileCreationDate(), a),
        write(K::mediaCreateDate, W::exifTool(F::mediaCreateDate), a),
        write(K::dateTimeDigitized, W::exifTool(F::dateTimeDigitized), a),
        write(K::contentCreationDate, W::exifTool(F::contentCreationDate), a),
        write(K::dateTimeOriginal, W::exifTool(F::dateTimeOriginal), a),
        write(K::quickTimeCreateDate, W::exifTool(F::quickTimeCreateDate), std::nullopt),
        write(K::quickTimeCreationDate, W::exifTool(F::quickTimeCreationDate), b),
    };
    // A request carries its time as plain seconds since the reference date, not as a Date.
    const double ta = a.secondsSinceReferenceDate;
    const double tb = b.secondsSinceReferenceDate;
    const std::vector<ExifToolWriteRequest> expected{{ta, {F::dateTimeOriginal, F::dateTimeDigitized}},
                                                     {ta, {F::contentCreationDate}},
                                                     {ta, {F::mediaCreateDate}},
                                                     {tb, {F::quickTimeCreationDate}}};
    EXPECT_EQ(ExifToolWritePlanner::requests(writes), expected);
}

TEST(AdvancedDateTimePlanner, PreviewFieldsComeInTheTablesColumnOrder)
{
    TempDir dir;
    const QString movie = copyFixture(QStringLiteral("movie.mov"), dir);
    const TimestampDefinitions definitions = makeTimestampDefinitions();
    // Every call gets a new cache over the same movie, so no value read for one plan can turn up
    // in the next. The adjustment is left at its defaults and the rank at 0.
    const auto plan = [&](const DateSource &source, const std::vector<PlannedWriteTarget> &targets) {
        TimestampReadContext context;
        context.path = movie;
        TimestampValueCache cache(definitions, context);
        return DateMutationPlanner::buildPlan(definitions, cache, source, {}, 0, targets, {});
    };
    const auto kinds = [](const DateMutationPlan &p) {
        std::vector<TimestampKind> result;
        for (const PreviewFieldPlan &field : p.previewFields)
            result.push_back(field.kind);
        return result;
    };
    // The source kind is shown although nothing writes to it, and DateTimeOriginal comes before
    // the creation date although the targets name them the other way round. The modification date
    // appears too, named by neither source nor target; the two plans below, which have no file
    // date target, do not show it.
    const DateMutationPlan modify = plan(DateSource::existingTimestamp(K::quickTimeModifyDate),
                                         {{K::creationDate, W::fileCreationDate()},
                                          {K::dateTimeOriginal, W::exifTool(F::dateTimeOriginal)}});
    EXPECT_EQ(kinds(modify), (std::vector<TimestampKind>{K::quickTimeModifyDate, K::dateTimeOriginal, K::creationDate,
                                                          K::modificationDate}));
    // The enclosing folder is a source that no column shows.
    EXPECT_TRUE(kinds(plan(DateSource::existingTimestamp(K::enclosingFolderCreationDate), {})).empty());
    // The QuickTime creation date is written without a new value shown.
    const DateMutationPlan creation = plan(DateSource::specific(utc(2020, 1, 1, 0, 0, 0)),
                                           {{K::quickTimeCreationDate, W::exifTool(F::quickTimeCreationDate)}});
    // Fatal on purpose of the index: the next two lines read element 0, which must exist.
    ASSERT_EQ(creation.previewFields.size(), 1u);
    EXPECT_FALSE(creation.previewFields[0].newValueKey);
    EXPECT_FALSE(creation.previewFields[0].newValue);
}

TEST(AdvancedDateTimePlanner, EachTimestampOfAnItemIsReadOnceAlsoWhenAbsent)
{
    // Counted inside the reader itself, so a second read shows up even if it returns the same
    // answer.
    int reads = 0;
    TimestampDefinitions definitions;
    // The table holds this single row, so any other kind has no reader to call. The reader ignores
    // its context, which is why the cache can be given an empty one.
    definitions.emplace(K::dateTimeOriginal,
                        TimestampDefinition(K::dateTimeOriginal, SourceModeType::existingDateTimeOriginalDate,
                                            PreviewColumnId::dateTimeOriginal, PreviewNewValueKey::newDateTimeOriginal, {},
                                            [&reads](const TimestampReadContext &) -> std::optional<Date> {
                                                ++reads;
                                                return std::nullopt;
                                            }));
    TimestampValueCache cache(definitions, {});
    // The same kind is named three times here, as source, as target and in the closing list, and
    // each of these could cause a read of its own.
    const DateMutationPlan plan = DateMutationPlanner::buildPlan(
        definitions, cache, DateSource::existingTimestamp(K::dateTimeOriginal), {}, 0,
        {{K::dateTimeOriginal, W::exifTool(F::dateTimeOriginal)}}, {K::dateTimeOriginal});
    EXPECT_EQ(reads, 1);
    EXPECT_FALSE(plan.transformedDate);
    // The write stays in the plan even though it has no new value; it is the step that builds the
    // writer's requests that leaves such writes out.
    ASSERT_EQ(plan.writes.size(), 1u);
    EXPECT_FALSE(plan.writes[0].newValue);
    // A kind without a row is absent, and remembered as such.
    EXPECT_FALSE(cache.value(K::spotlightAdded));
    EXPECT_FALSE(cache.value(K::dateTimeOriginal));
    // Still one after asking the cache directly: an absent value has to be stored as a known
    // result, or each question would start another read.
    EXPECT_EQ(reads, 1);
}
