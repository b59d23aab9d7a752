/*
 * Checks which values AVKitHelper files for movies and audio files, mostly by asking exiftool
 * about the same file. valuesFor reads a file and returns its values, extract does the mapping
 * from MediaFacts built in memory, and retrieveAndStoreAllTagsFor puts the result into
 * MetadataStorage. Most tests turn the values into a map and look up store keys beginning with av_
 * or id3_. The reader, the fixtures and the storage are shared instances, and several tests create
 * small audio files with ffmpeg.
 */
#include "ReaderFixtures.h"

#include "metadata/filetypes/FileFormat.h"
#include "metadata/readers/AVKitHelper.h"
#include "metadata/readers/MediaFacts.h"
#include "metadata/store/MetadataStorage.h"
#include "platform/Log.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QTimeZone>
#include <QFile>

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// exiftool's QuickTime dates are UTC: "2023:07:04 09:05:30" -> "2023-07-04 09:05:30 +0000".
QString asUtcDescription(const QString &exiftoolDate)
{
    // The text carries no zone, so parsing takes it as local time. The next line then relabels the
    // same clock reading as UTC; a conversion with toUTC would shift the hours by the offset of
    // the machine.
    QDateTime dateTime = QDateTime::fromString(exiftoolDate, QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    dateTime.setTimeSpec(Qt::UTC);
    return dateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

} // namespace

TEST(AVKitHelper, keyTables)
{
    const AVKitHelper &reader = AVKitHelper::shared();
    // The movie reader takes the rows of the format table that name it (FileFormat_test checks which), each once.
    EXPECT_EQ(reader.supportedFileExtensions().size(),
              fileFormatExtensions([](const FileFormat &format) { return format.readBy(movieReader); }).size());
    // More items than store keys, because different items can lead to the same key: TT2 and TIT2,
    // the ID3 2.2 and 2.3 names of the title frame, both give id3_title_description. A change to
    // the tables must be matched in both counts.
    EXPECT_EQ(reader.stringValueKeys().size(), 162);
    QSet<QString> storeKeys;
    // A range loop over a Qt map walks its values, so these are the store keys and not the item
    // names; the set drops the repeated ones.
    for (const QString &key : reader.stringValueKeys())
        storeKeys.insert(key);
    EXPECT_EQ(storeKeys.size(), 105);
    struct Row {
        const char *item;
        const char *storeKey;
    };
    const Row rows[] = {
        {"artist", "av_artist"},          {"albumName", "av_album"},          {"TT2", "id3_title_description"},
        {"TIT2", "id3_title_description"}, {"ETCO", "id3_event_timing_codes"}, {"TPOS", "id3_part_of_a_set"},
        {"MCDI", "id3_music_cd_indentifier"}, {"TBPM", "id3_bpm"},           {"WORS", "id3_internet_radio_station_homepage"},
        {"TIPL", "id3_involved_people_list"}, {"TSRC", "id3_international_standard_recording_code"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(reader.stringValueKeys().value(QString::fromLatin1(row.item)), QString::fromLatin1(row.storeKey)) << row.item;
    // Each capital starts a word, even when two stand side by side, so the single letter A becomes
    // a word of its own.
    EXPECT_EQ(snakeCaseWords(QStringLiteral("PartOfASet")), QStringLiteral("part_of_a_set"));
}

TEST(AVKitHelper, moviesAgreeWithExifTool)
{
    const ReaderFixtures &f = ReaderFixtures::shared();
    const auto mp4 = valueMap(AVKitHelper::shared().valuesFor(f.mp4()));
    EXPECT_EQ(mp4.value(QStringLiteral("av_creation_date")).toString(),
              asUtcDescription(exiftoolValue(f.mp4(), QStringLiteral("-QuickTime:CreateDate"))));
    EXPECT_EQ(mp4.value(QStringLiteral("av_title")).toString(), exiftoolValue(f.mp4(), QStringLiteral("-Title")));
    EXPECT_EQ(mp4.value(QStringLiteral("av_artist")).toString(), exiftoolValue(f.mp4(), QStringLiteral("-Artist")));
    // No debugging prefixes reach the values.
    for (auto it = mp4.cbegin(); it != mp4.cend(); ++it)
        EXPECT_FALSE(it.value().toString().contains(u'!')) << it.key().toStdString();
    // The key has to be missing altogether; a key with an empty value would fail here.
    EXPECT_FALSE(mp4.contains(QStringLiteral("av_lyrics")));

    const auto mov = valueMap(AVKitHelper::shared().valuesFor(f.mov()));
    EXPECT_EQ(mov.value(QStringLiteral("av_creation_date")).toString(),
              asUtcDescription(exiftoolValue(f.mov(), QStringLiteral("-QuickTime:CreateDate"))));
    EXPECT_EQ(mov.value(QStringLiteral("av_make")).toString(), QStringLiteral("Apple"));
    // The location is one text with a signed latitude followed by a signed longitude. The second
    // plus shows that the latitude ends after four decimals and that an eastern longitude follows.
    EXPECT_TRUE(mov.value(QStringLiteral("av_location")).toString().startsWith(QStringLiteral("+48.8577+")))
        << mov.value(QStringLiteral("av_location")).toString().toStdString();
}

TEST(AVKitHelper, readsAMovieWhoseNameIsNotUtf8)
{
    const ReaderFixtures &f = ReaderFixtures::shared();
    TempDir dir;
    // The byte ff cannot occur in UTF-8, so this name is lost if it is decoded and encoded again
    // on the way to the file. An empty path means that the copy failed.
    const QString path = copyUnderRawName(f.mp4(), dir, QByteArray("clip-\xe9\xff.mp4"));
    ASSERT_FALSE(path.isEmpty());
    const auto values = valueMap(AVKitHelper::shared().valuesFor(path));
    EXPECT_EQ(values.value(QStringLiteral("av_title")).toString(), exiftoolValue(f.mp4(), QStringLiteral("-Title")));
    // The content is the same, so the whole map must be, whatever the file is called. Equality
    // would also hold for two empty maps, which is why the title is compared with exiftool first.
    EXPECT_EQ(values, valueMap(AVKitHelper::shared().valuesFor(f.mp4())));
}

TEST(AVKitHelper, id3FramesAgreeWithExifTool)
{
    const ReaderFixtures &f = ReaderFixtures::shared();
    const auto mp3 = valueMap(AVKitHelper::shared().valuesFor(f.mp3()));
    struct Row {
        const char *storeKey;
        const char *exiftoolTag;
    };
    // One frame can be filed under two keys: the title appears as id3_title_description and again
    // as av_title, and both must agree with the same exiftool tag.
    const Row rows[] = {
        {"id3_title_description", "-ID3:Title"}, {"id3_lead_performer", "-ID3:Artist"},
        {"id3_album_title", "-ID3:Album"},       {"id3_track_number", "-ID3:Track"},
        {"id3_part_of_a_set", "-ID3:PartOfSet"}, {"id3_bpm", "-ID3:BeatsPerMinute"},
        {"av_title", "-ID3:Title"},              {"av_artist", "-ID3:Artist"},
        {"av_album", "-ID3:Album"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(mp3.value(QString::fromLatin1(row.storeKey)).toString(), exiftoolValue(f.mp3(), QString::fromLatin1(row.exiftoolTag)))
            << row.storeKey;
    // Track number and total stay together as text; the value is not cut down to 3.
    EXPECT_EQ(mp3.value(QStringLiteral("id3_track_number")).toString(), QStringLiteral("3/12"));

    const auto v24 = valueMap(AVKitHelper::shared().valuesFor(f.mp3v24()));
    EXPECT_EQ(v24.value(QStringLiteral("id3_title_description")).toString(), QStringLiteral("Four"));
    EXPECT_EQ(v24.value(QStringLiteral("id3_recording_time")).toString(), exiftoolValue(f.mp3v24(), QStringLiteral("-ID3:RecordingTime")));
}

// libavformat merges the year, date and time frames of ID3 2.3 into one date; each store key still gets
// its own frame's text.
TEST(AVKitHelper, id3v23YearDateAndTimeKeepTheirFrames)
{
    TempDir dir;
    // Each row adds one more frame, because the merged date changes its form with the frames
    // present.
    const struct {
        const char *name;
        QStringList frames;
    } rows[] = {
        {"year only", {QStringLiteral("TYER=2019")}},
        {"year and date", {QStringLiteral("TYER=2019"), QStringLiteral("TDAT=1205")}},
        {"year, date and time", {QStringLiteral("TYER=2019"), QStringLiteral("TDAT=1205"), QStringLiteral("TIME=1020")}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = dir.filePath(QString::fromLatin1(row.name) + QStringLiteral(".mp3"));
        // The lavfi source generates a tenth of a second of sound, so no input file is needed.
        QStringList arguments{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                              QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=d=0.1")};
        for (const QString &frame : row.frames)
            arguments << QStringLiteral("-metadata") << frame;
        // ffmpeg writes ID3 2.4 unless told otherwise, and that version replaced these three
        // frames with a single recording time. The option must stand before the path, since ffmpeg
        // applies options to the file that follows them.
        arguments << QStringLiteral("-id3v2_version") << QStringLiteral("3") << path;
        ASSERT_EQ(runProgram(QStringLiteral("ffmpeg"), arguments), 0);
        const auto values = valueMap(AVKitHelper::shared().valuesFor(path));
        EXPECT_EQ(values.value(QStringLiteral("id3_year")).toString(), QStringLiteral("2019"));
        // With the year alone there is no date frame; the lookup then gives an empty text, and
        // exiftool must report none either.
        EXPECT_EQ(values.value(QStringLiteral("id3_date")).toString(), exiftoolValue(path, QStringLiteral("-ID3:Date")));
        EXPECT_EQ(values.value(QStringLiteral("id3_time")).toString(), exiftoolValue(path, QStringLiteral("-ID3:Time")));
    }
}

// A tag that begins with a byte order mark keeps it: it is the value's first character.
TEST(AVKitHelper, aTagThatBeginsWithAByteOrderMarkKeepsIt)
{
    TempDir dir;
    // QString::fromUtf8 skips a leading byte order mark, so text decoded that way would come back
    // as "Marked", six characters instead of seven.
    const QString title = QStringLiteral("\uFEFFMarked");
    const QString path = dir.filePath(QStringLiteral("marked.mp3"));
    ASSERT_EQ(runProgram(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                                    QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                    QStringLiteral("sine=d=0.1"), QStringLiteral("-metadata"),
                                                    QStringLiteral("title=") + title, path}),
              0);
    EXPECT_EQ(valueMap(AVKitHelper::shared().valuesFor(path)).value(QStringLiteral("av_title")).toString(), title);
}

// An ID3 frame the tables do not know files nothing and prints nothing on standard output: the
// diagnostic goes to the log, and only while logging is on.
TEST(AVKitHelper, unknownFramesStaySilent)
{
    // The facts are filled in by hand, so no file or demuxer takes part. The ID3 version lets the
    // plain "title" item reach the ID3 key as well as the general one.
    MediaFacts facts;
    facts.id3Version = 3;
    facts.metadata = {{QStringLiteral("XYZW"), QStringLiteral("value")}, {QStringLiteral("title"), QStringLiteral("T")}};
    testing::internal::CaptureStdout();
    // Logging is switched on so that the diagnostic for XYZW is really produced while standard
    // output is captured. The old state is put back because the switch outlasts this test.
    const bool wasOn = loggerIsOn();
    setLoggerIsOn(true);
    const auto values = valueMap(AVKitHelper::shared().extract(facts));
    setLoggerIsOn(wasOn);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string());
    // XYZW adds nothing, and the title counts twice.
    EXPECT_EQ(values.size(), 2); // av_title and id3_title_description
    EXPECT_EQ(values.value(QStringLiteral("id3_title_description")).toString(), QStringLiteral("T"));

    // Two items for the same key: the later one stays.
    MediaFacts twoArtists;
    twoArtists.metadata = {{QStringLiteral("artist"), QStringLiteral("First")}, {QStringLiteral("artist"), QStringLiteral("Second")}};
    EXPECT_EQ(textOf(AVKitHelper::shared().extract(twoArtists), QStringLiteral("av_artist")), QStringLiteral("Second"));
}

// The reader files whole files only through its own demuxer list and never writes to the standard
// streams, whatever the file holds.
TEST(AVKitHelper, extensionsAndSilentReading)
{
    const ReaderFixtures &f = ReaderFixtures::shared();
    TempDir dir;
    const QString upper = dir.filePath(QStringLiteral("CLIP.MOV"));
    // The extension in capitals must be accepted just like the lower-case one.
    ASSERT_TRUE(QFile::copy(f.mov(), upper));
    const QString mkv = dir.filePath(QStringLiteral("clip.mkv"));
    // The bytes are the same movie as above; the unsupported extension alone makes the reader
    // return nothing.
    ASSERT_TRUE(QFile::copy(f.mov(), mkv));
    testing::internal::CaptureStdout();
    // libavformat reports problems on standard error by default, so that stream is watched as
    // well.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(AVKitHelper::shared().valuesFor(upper).empty());
    EXPECT_TRUE(AVKitHelper::shared().valuesFor(mkv).empty());
    QFile broken(dir.filePath(QStringLiteral("broken.mp4")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    QFile source(f.mp4());
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    // One third of a movie is cut off in the middle of its data, which gives the demuxer something
    // to complain about.
    broken.write(source.read(source.size() / 3));
    // Closing writes out what is still buffered; the reader opens the file by name and would
    // otherwise see less of it.
    broken.close();
    // The result does not matter here: the call has to return and leave both streams empty.
    AVKitHelper::shared().valuesFor(broken.fileName());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string());

    // This goes one step further than valuesFor: the values are filed under the path, and the
    // lookup names the same path, key and source to find them again.
    AVKitHelper::shared().retrieveAndStoreAllTagsFor(upper);
    EXPECT_EQ(MetadataStorage::shared().getStringValue(upper, QStringLiteral("av_make"), MetadataSource::avKit),
              QStringLiteral("Apple"));
}
