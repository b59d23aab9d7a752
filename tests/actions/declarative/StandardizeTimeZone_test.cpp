// "standardize time zone" on real photos and movies made here, checked with exiftool: the moment is kept,
// the offset becomes the target's in every date the file had, dates without an offset follow the chosen
// reading, files already in the target are not written, and file-system dates never change.

#include "ActionItemRun.h"

#include "actions/declarative/StandardizeTimeZoneAction.h"
#include "metadata/attributes/CustomFileManager.h"
#include "platform/FilePath.h"
#include "platform/files/FileAttributes.h"

#include <fcntl.h>
#include <sys/stat.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

using TzMode = StandardizeTimeZoneAction::TargetZoneMode;

// The assignments of a photo taken at `wallClock` in a zone `offset` away from UTC, in every place a
// camera, a phone or an editor puts the two dates.
QStringList tzPhotoDates(const QString &wallClock, const QString &offset)
{
    return {"-DateTimeOriginal=" + wallClock,
            "-CreateDate=" + wallClock,
            "-OffsetTimeOriginal=" + offset,
            "-OffsetTimeDigitized=" + offset,
            "-XMP-exif:DateTimeOriginal=" + wallClock + offset,
            "-XMP-exif:DateTimeDigitized=" + wallClock + offset,
            "-XMP-xmp:CreateDate=" + wallClock + offset,
            "-XMP-photoshop:DateCreated=" + wallClock + offset};
}

// Gives the file known dates, so that a change to them shows.
void tzPinFileDates(const QString &path)
{
    const struct timespec times[2] = {{1600000000, 0}, {1600000000, 123456789}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, nativePath(path).constData(), times, AT_SYMLINK_NOFOLLOW));
    ASSERT_TRUE(FileAttributes::setCreationDate(path, Date::fromUnixSeconds(1500000000)));
}

void tzExpectFileDatesPinned(const QString &path)
{
    const std::optional<FileAttributeSet> attributes = FileAttributes::read(path);
    ASSERT_TRUE(attributes.has_value());
    EXPECT_EQ(attributes->modificationDate.seconds, 1600000000);
    EXPECT_EQ(attributes->modificationDate.nanoseconds, 123456789);
    ASSERT_TRUE(attributes->creationDate.has_value());
    EXPECT_EQ(attributes->creationDate->seconds, 1500000000);
}

std::unique_ptr<StandardizeTimeZoneAction> tzAction(const QVariantMap &parameters)
{
    auto action = std::make_unique<StandardizeTimeZoneAction>();
    action->setParameterList(parameters);
    return action;
}

QVariantMap tzPreview(StandardizeTimeZoneAction &action, const QString &path)
{
    QVariantMap row;
    action.addPreviewDataFor(path, row);
    return row;
}

// The file is read afresh: what this program filed about it is forgotten.
void tzForget()
{
    CustomFileManager::instance().invalidateCache();
}

} // namespace

TEST(StandardizeTimeZone, APhotoAtPlusTwoReadsUtcInEveryDateItHad)
{
    TempDir dir;
    const QString path = makeTaggedPicture(dir.filePath("trip.jpg"), tzPhotoDates("2024:05:01 10:00:00", "+02:00"));
    tzPinFileDates(path);
    auto action = tzAction({{"targetMode", qint64(TzMode::utc)}});

    const QVariantMap row = tzPreview(*action, path);
    EXPECT_EQ(row.value("supported").toString(), "yes");
    EXPECT_EQ(row.value("timeZoneOffset").toString(), "+02:00");
    EXPECT_EQ(row.value("new_timeZoneOffset").toString(), "+00:00");
    EXPECT_EQ(row.value("dateTimeOriginal").toString(), "1 May 2024\n10:00:00 +02:00");
    EXPECT_EQ(row.value("new_dateTimeOriginal").toString(), "1 May 2024\n08:00:00 +00:00");
    EXPECT_EQ(row.value("new_dateTimeDigitized").toString(), "1 May 2024\n08:00:00 +00:00");

    const ItemRun run = runActionItem(*action, path);
    ASSERT_TRUE(run.proceeded());
    EXPECT_TRUE(run.output.isEmpty()) << run.errorTitle().toStdString();

    const QMap<QString, QString> tags = exiftoolTagsOf(path, {"-time:all"});
    const QMap<QString, QString> expected{
        {"ExifIFD:DateTimeOriginal", "2024:05:01 08:00:00"},
        {"ExifIFD:CreateDate", "2024:05:01 08:00:00"},
        {"ExifIFD:OffsetTimeOriginal", "+00:00"},
        {"ExifIFD:OffsetTimeDigitized", "+00:00"},
        {"XMP-exif:DateTimeOriginal", "2024:05:01 08:00:00+00:00"},
        {"XMP-exif:DateTimeDigitized", "2024:05:01 08:00:00+00:00"},
        {"XMP-xmp:CreateDate", "2024:05:01 08:00:00+00:00"},
        {"XMP-photoshop:DateCreated", "2024:05:01 08:00:00+00:00"},
    };
    EXPECT_EQ(tags, expected);
    tzExpectFileDatesPinned(path);

    // Now in the target: a second run writes nothing, and the preview repeats the values.
    tzForget();
    const QByteArray standardized = fileBytes(path);
    EXPECT_TRUE(runActionItem(*action, path).output.isEmpty());
    EXPECT_EQ(fileBytes(path), standardized);
    const QVariantMap again = tzPreview(*action, path);
    EXPECT_EQ(again.value("new_dateTimeOriginal"), again.value("dateTimeOriginal"));
    EXPECT_EQ(again.value("new_timeZoneOffset").toString(), "+00:00");
}

// Editors keep the two dates in IPTC too, as a date and a time with its offset. Those copies are given the
// same moment and offset; an IPTC date that is not a copy (another moment) is left as it was.
TEST(StandardizeTimeZone, IptcCopiesFollowTheirDates)
{
    TempDir dir;
    QStringList assignments = tzPhotoDates("2024:07:02 01:30:00", "+02:00");
    assignments << "-IPTC:DateCreated=2024:07:02" << "-IPTC:TimeCreated=01:30:00+02:00"
                << "-IPTC:DigitalCreationDate=2024:07:02" << "-IPTC:DigitalCreationTime=01:30:00+02:00";
    const QString copies = makeTaggedPicture(dir.filePath("copies.jpg"), assignments);
    const QString other = makeTaggedPicture(dir.filePath("other.jpg"),
                                            {"-DateTimeOriginal=2024:07:02 01:30:00", "-OffsetTimeOriginal=+02:00",
                                             "-IPTC:DateCreated=2020:01:01", "-IPTC:TimeCreated=12:00:00+00:00"});
    tzPinFileDates(copies);
    auto action = tzAction({{"targetMode", qint64(TzMode::fixedOffset)}, {"targetOffsetMinutes", -300}});

    EXPECT_TRUE(runActionItem(*action, copies).output.isEmpty());
    const QMap<QString, QString> tags = exiftoolTagsOf(copies, {"-time:all"});
    EXPECT_EQ(tags.value("ExifIFD:DateTimeOriginal"), "2024:07:01 18:30:00");
    EXPECT_EQ(tags.value("ExifIFD:OffsetTimeOriginal"), "-05:00");
    EXPECT_EQ(tags.value("IPTC:DateCreated"), "2024:07:01");
    EXPECT_EQ(tags.value("IPTC:TimeCreated"), "18:30:00-05:00");
    EXPECT_EQ(tags.value("IPTC:DigitalCreationDate"), "2024:07:01");
    EXPECT_EQ(tags.value("IPTC:DigitalCreationTime"), "18:30:00-05:00");
    tzExpectFileDatesPinned(copies);

    EXPECT_TRUE(runActionItem(*action, other).output.isEmpty());
    const QMap<QString, QString> kept = exiftoolTagsOf(other, {"-time:all"});
    EXPECT_EQ(kept.value("ExifIFD:DateTimeOriginal"), "2024:07:01 18:30:00");
    EXPECT_EQ(kept.value("IPTC:DateCreated"), "2020:01:01");
    EXPECT_EQ(kept.value("IPTC:TimeCreated"), "12:00:00+00:00");
}

TEST(StandardizeTimeZone, AZoneWithSummerTimeGivesEachDateItsOwnOffset)
{
    TempDir dir;
    struct Row {
        const char *name;
        const char *taken;
        const char *expected;
        const char *offset;
    };
    const Row rows[] = {{"summer", "2024:07:01 12:00:00", "2024:07:01 14:00:00", "+02:00"},
                        {"winter", "2024:01:15 12:00:00", "2024:01:15 13:00:00", "+01:00"}};
    auto action = tzAction({{"targetMode", qint64(TzMode::otherZone)}, {"targetZoneIdentifier", "Europe/Berlin"}});
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = makeTaggedPicture(dir.filePath(QString::fromLatin1(row.name) + ".jpg"),
                                               {QStringLiteral("-DateTimeOriginal=") + row.taken,
                                                QStringLiteral("-CreateDate=") + row.taken,
                                                "-OffsetTimeOriginal=+00:00", "-OffsetTimeDigitized=+00:00"});
        EXPECT_TRUE(runActionItem(*action, path).output.isEmpty());
        const QMap<QString, QString> tags = exiftoolTagsOf(path, {"-time:all"});
        EXPECT_EQ(tags.value("ExifIFD:DateTimeOriginal"), row.expected);
        EXPECT_EQ(tags.value("ExifIFD:CreateDate"), row.expected);
        EXPECT_EQ(tags.value("ExifIFD:OffsetTimeOriginal"), row.offset);
        EXPECT_EQ(tags.value("ExifIFD:OffsetTimeDigitized"), row.offset);
    }
}

TEST(StandardizeTimeZone, AMovieMadeByFfmpegKeepsItsMomentInEveryCreationDate)
{
    TempDir dir;
    const QString path = dir.filePath("clip.mp4");
    ASSERT_EQ(runProgram("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=16x16:d=0.2", "-c:v",
                                    "libx264", "-movflags", "use_metadata_tags", "-metadata",
                                    "com.apple.quicktime.creationdate=2024-05-01T10:00:00+0200", "-metadata",
                                    "creation_time=2024-05-01T08:00:00Z", path}),
              0);
    tzPinFileDates(path);
    const QMap<QString, QString> before = exiftoolTagsOf(path, {"-time:all"});
    ASSERT_EQ(before.value("Keys:CreationDate"), "2024:05:01 10:00:00+02:00");
    auto action = tzAction({{"targetMode", qint64(TzMode::utc)}});

    const QVariantMap row = tzPreview(*action, path);
    EXPECT_EQ(row.value("contentCreationDate").toString(), "1 May 2024\n10:00:00 +02:00");
    EXPECT_EQ(row.value("new_contentCreationDate").toString(), "1 May 2024\n08:00:00 +00:00");
    EXPECT_NE(row.value("new_dateTimeDigitized").typeId(), QMetaType::QString) << "movies have no digitization date";

    const ItemRun run = runActionItem(*action, path);
    ASSERT_TRUE(run.proceeded());
    EXPECT_TRUE(run.output.isEmpty()) << run.errorTitle().toStdString();
    QMap<QString, QString> expected = before;
    expected.insert("Keys:CreationDate", "2024:05:01 08:00:00+00:00");
    expected.insert("ItemList:ContentCreateDate", "2024:05:01 08:00:00+00:00");
    // The movie and track headers held the instant in UTC already.
    EXPECT_EQ(exiftoolTagsOf(path, {"-time:all"}), expected);
    tzExpectFileDatesPinned(path);
}

TEST(StandardizeTimeZone, DatesWithoutOffsetFollowTheChosenReading)
{
    TempDir dir;
    using TzMissing = StandardizeTimeZoneAction::MissingOffsetMode;
    struct Row {
        const char *name;
        QVariantMap parameters;
        const char *expected; // nullptr: the file is not written
        const char *offset;
    };
    const Row rows[] = {
        {"assumed UTC, to +01:00",
         {{"missingOffsetMode", qint64(TzMissing::assumeUTC)}, {"targetMode", qint64(TzMode::fixedOffset)},
          {"targetOffsetMinutes", 60}},
         "2024:05:01 11:00:00", "+01:00"},
        {"assumed -05:00, to UTC",
         {{"missingOffsetMode", qint64(TzMissing::assumeFixedOffset)}, {"missingOffsetMinutes", -300},
          {"targetMode", qint64(TzMode::utc)}},
         "2024:05:01 15:00:00", "+00:00"},
        {"left alone", {{"missingOffsetMode", qint64(TzMissing::leaveUnchanged)}, {"targetMode", qint64(TzMode::utc)}},
         nullptr, nullptr},
    };
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = makeTaggedPicture(dir.filePath(QStringLiteral("camera%1.jpg").arg(n++)),
                                               {"-DateTimeOriginal=2024:05:01 10:00:00", "-CreateDate=2024:05:01 10:00:00"});
        tzPinFileDates(path);
        const QByteArray original = fileBytes(path);
        auto action = tzAction(row.parameters);
        const QVariantMap preview = tzPreview(*action, path);
        EXPECT_EQ(preview.value("timeZoneOffset").toString(), "none");
        EXPECT_EQ(preview.value("new_timeZoneOffset").toString(), row.offset ? row.offset : "none");

        EXPECT_TRUE(runActionItem(*action, path).output.isEmpty());
        if (!row.expected) {
            EXPECT_EQ(fileBytes(path), original);
            continue;
        }
        const QMap<QString, QString> tags = exiftoolTagsOf(path, {"-time:all"});
        EXPECT_EQ(tags.value("ExifIFD:DateTimeOriginal"), row.expected);
        EXPECT_EQ(tags.value("ExifIFD:OffsetTimeOriginal"), row.offset);
        EXPECT_EQ(tags.value("ExifIFD:OffsetTimeDigitized"), row.offset);
        tzExpectFileDatesPinned(path);
    }
}

TEST(StandardizeTimeZone, AnAvifIsStandardizedAsAnImage)
{
    TempDir dir;
    const QString path = dir.filePath("still.avif");
    if (runProgram("convert", {"-size", "16x16", "xc:red", path}) != 0) {
        GTEST_SKIP() << "ImageMagick cannot write AVIF here";
    }
    ASSERT_EQ(runProgram("exiftool", {"-q", "-overwrite_original", "-DateTimeOriginal=2024:05:01 10:00:00",
                                      "-CreateDate=2024:05:01 10:00:00", "-OffsetTimeOriginal=+02:00",
                                      "-OffsetTimeDigitized=+02:00", path}),
              0);
    auto action = tzAction({{"targetMode", qint64(TzMode::utc)}});
    EXPECT_EQ(tzPreview(*action, path).value("new_dateTimeOriginal").toString(), "1 May 2024\n08:00:00 +00:00");
    EXPECT_TRUE(runActionItem(*action, path).output.isEmpty());
    const QMap<QString, QString> tags = exiftoolTagsOf(path, {"-time:all"});
    EXPECT_EQ(tags.value("ExifIFD:DateTimeOriginal"), "2024:05:01 08:00:00");
    EXPECT_EQ(tags.value("ExifIFD:OffsetTimeOriginal"), "+00:00");
    EXPECT_EQ(tags.value("ExifIFD:CreateDate"), "2024:05:01 08:00:00");
}

TEST(StandardizeTimeZone, LocalMeanTimeIsExactAndRefusedRatherThanRounded)
{
    TempDir dir;
    // Berlin kept its local mean time, 53 minutes 28 seconds east of Greenwich, until 1893.
    const QString path = makeTaggedPicture(dir.filePath("1880.jpg"), {"-DateTimeOriginal=1880:01:01 12:00:00",
                                                                       "-OffsetTimeOriginal=+00:00"});
    auto action = tzAction({{"targetMode", qint64(TzMode::otherZone)}, {"targetZoneIdentifier", "Europe/Berlin"}});
    const std::vector<StandardizeTimeZoneAction::FieldPlan> plans = action->plans(path);
    ASSERT_EQ(plans.size(), 1u);
    ASSERT_TRUE(plans[0].newValue.has_value());
    if (*plans[0].newValue == "1880:01:01 13:00:00+01:00") {
        GTEST_SKIP() << "this time-zone database has no local mean time";
    }
    EXPECT_EQ(*plans[0].newValue, "1880:01:01 12:53:28+00:53:28");

    const QByteArray original = fileBytes(path);
    const ItemRun run = runActionItem(*action, path);
    EXPECT_EQ(run.errorTitle(), "Could not change the embedded timestamp(s) of file '1880.jpg' at '" + dir.path() + "'.");
    EXPECT_TRUE(run.output.value("error message").toString().contains("+00:53:28"));
    EXPECT_EQ(fileBytes(path), original);
}

// A moment that the target zone shows in a year embedded dates cannot hold (after 9999, before 1) is not
// written, and the item fails with the embedded-timestamp error saying why, at either end; nothing is asked
// of the writer.
TEST(StandardizeTimeZone, AMomentOutsideTheYearsEmbeddedDatesHoldFailsTheItem)
{
    struct Row {
        const char *name;
        const char *wallClock;
        const char *offset;
    } const rows[] = {
        {"pushed past 9999", "9999:12:31 23:00:00", "-05:00"},
        {"pushed before the year 1", "0001:01:01 00:30:00", "+01:00"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const QString path = makeTaggedPicture(dir.filePath("edge.jpg"),
                                               {QStringLiteral("-DateTimeOriginal=") + row.wallClock,
                                                QStringLiteral("-OffsetTimeOriginal=") + row.offset});
        auto action = tzAction({{"targetMode", qint64(TzMode::utc)}});
        const QByteArray original = fileBytes(path);
        const ItemRun run = runActionItem(*action, path);
        ASSERT_TRUE(run.proceeded());
        EXPECT_EQ(run.errorTitle(), "Could not change the embedded timestamp(s) of file 'edge.jpg' at '" + dir.path() + "'.");
        EXPECT_EQ(run.output.value("error path").toString(), path);
        const QString message = run.output.value("error message").toString();
        EXPECT_TRUE(message.contains("outside the years 1 to 9999") && message.contains(row.wallClock))
            << message.toStdString();
        EXPECT_EQ(fileBytes(path), original);
        tzForget();
    }
}

TEST(StandardizeTimeZone, WhereTheCurrentDateAndItsOffsetAreFound)
{
    TempDir dir;
    struct Row {
        const char *name;
        QStringList assignments;
        const char *mode;      // the first plan's writer mode
        const char *newValue;  // nullptr: none
    };
    const Row rows[] = {
        {"the offset of an XMP copy with the same wall clock",
         {"-DateTimeOriginal=2024:05:01 10:00:00", "-XMP-exif:DateTimeOriginal=2024:05:01 10:00:00-05:00"},
         "original", "2024:05:01 15:00:00+00:00"},
        {"an XMP copy of another wall clock is passed over for the assumed zone",
         {"-DateTimeOriginal=2024:05:01 10:00:00", "-XMP-exif:DateTimeOriginal=2024:05:01 11:00:00-05:00"},
         "original", "2024:05:01 10:00:00+00:00"},
        {"no EXIF date: the Photoshop date stands in",
         {"-XMP-photoshop:DateCreated=2024:05:01 10:00:00+02:00"}, "original", "2024:05:01 08:00:00+00:00"},
        {"an offset beyond what QTimeZone takes", {"-XMP-exif:DateTimeDigitized=2024:05:01 10:00:00+15:00"},
         "digitized", "2024:04:30 19:00:00+00:00"},
    };
    auto action = tzAction({{"targetMode", qint64(TzMode::utc)}, {"missingOffsetMode", 1}});
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = makeTaggedPicture(dir.filePath(QStringLiteral("found%1.jpg").arg(n++)), row.assignments);
        const std::vector<StandardizeTimeZoneAction::FieldPlan> plans = action->plans(path);
        ASSERT_FALSE(plans.empty());
        EXPECT_EQ(plans[0].field->setMode, row.mode);
        EXPECT_EQ(plans[0].newValue.value_or(QString()), row.newValue);
    }
}

TEST(StandardizeTimeZone, StoredParametersOutOfRangeReadAsDefaults)
{
    StandardizeTimeZoneAction action;
    action.setParameterList({{"targetMode", 7}, {"targetZoneIdentifier", "Atlantis/Capital"}});
    EXPECT_EQ(action.pTargetMode()->value(), TzMode::currentZone);
    EXPECT_EQ(action.zoneIndexVariable()->value().rawValue, 0);
    const qint64 berlin = StandardizeTimeZoneAction::zoneIdentifiers().indexOf("Europe/Berlin");
    ASSERT_GE(berlin, 0);
    action.zoneIndexVariable()->setValue({berlin});
    EXPECT_EQ(action.parameterValueForKey("targetZoneIdentifier").toString(), "Europe/Berlin");
    action.zoneIndexVariable()->setValue({-1});
    EXPECT_EQ(action.parameterValueForKey("targetZoneIdentifier").toString(), "Europe/Berlin");

    // A fixed target beyond 18 hours is no zone: the computer's own is used.
    action.setParameterList({{"targetMode", qint64(TzMode::fixedOffset)}, {"targetOffsetMinutes", 19 * 60}});
    const Date now = Date::now();
    EXPECT_EQ(action.targetZone().offsetAt(now), TimestampZone::system().offsetAt(now));
    EXPECT_EQ(StandardizeTimeZoneAction::offsetChoices().size(), 56u);

    EXPECT_EQ(action.prepareWithInputContext({{"inputPath", "/nowhere/notes.txt"}}), "doesNotApply");
    EXPECT_EQ(action.prepareWithInputContext({{"inputPath", "/nowhere/clip.mov"}}), "proceed");
}
