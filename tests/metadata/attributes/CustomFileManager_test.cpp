/*
 * Runs the manager's date, attribute and preview functions against two kinds of input: media files
 * made on the spot with command-line tools, and tag values written straight into the metadata
 * store. One store is shared by the extraction, the helper and the manager, so a reader finds a
 * value filed by a test just as it finds an extracted one. The extraction's request and start
 * counters show whether a file was really sent out or answered from what was already held. Manager
 * answers can outlive the data behind them, so several tests change a value, check the old answer,
 * then call invalidateCache and check again.
 */
#include "metadata/attributes/CustomFileManager.h"
#include "metadata/dates/DateTimeOriginalParser.h"
#include "metadata/extraction/ExifToolHelper.h"
#include "metadata/extraction/ModernExifExtracation.h"
#include "metadata/readers/SpotlightHelper.h"
#include "metadata/store/MetadataStorage.h"
#include "platform/files/FileAttributes.h"

#include "support/QtTestHelpers.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace varnelle;
using varnelle::test::localDate;

namespace {

// Key of the per-file flag that says the exiftool values of a path are already in the store.
// fileValues sets it, and the test with the text file looks for its absence to show that nothing
// was extracted.
const QString retrieved = QStringLiteral("retrieved");

using test::runChecked;

// Writes tags into a file in place. -m lets exiftool go on past minor errors and
// -overwrite_original keeps it from leaving a backup copy in the test directory. The assignments
// must stand before the double dash, because what follows it is taken as a file name.
bool exiftoolWrite(const QString &path, const QStringList &assignments)
{
    return runChecked(QStringLiteral("exiftool"),
               QStringList{QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("-overwrite_original")} + assignments
                   + QStringList{QStringLiteral("--"), path});
}

// exiftool's own text for a tag, turned into a date without our parser: a text without a zone is
// local wall-clock time, a text with an offset is that instant.
Date dateFromExiftool(const QString &path, const QString &tag)
{
    QString text = test::exiftoolValue(path, tag);
    // "2021:06:01 10:20:30" has 19 characters. A shorter text, such as the empty one for a missing
    // tag, gives distantPast, and the check also keeps the index writes below inside the string.
    if (text.size() < 19)
        return Date::distantPast();
    // Qt's ISO parser wants dashes in the date and a T before the time, so "2021:06:01
    // 09:00:00+02:00" becomes "2021-06-01T09:00:00+02:00". Fixed positions are used because the
    // colons of the time and of the offset have to stay.
    text[4] = QLatin1Char('-');
    text[7] = QLatin1Char('-');
    text[10] = QLatin1Char('T');
    return Date::fromQDateTime(QDateTime::fromString(text, Qt::ISODate));
}

} // namespace

class FileManager : public ::testing::Test {
protected:
    // The members are declared in the order they depend on each other: the extraction points to
    // the storage, the helper to both, the manager to the helper and the storage. C++ builds them
    // from top to bottom and destroys them in reverse, so moving one above what it points to would
    // break that.
    test::TempDir dir;
    MetadataStorage storage;
    ModernExifExtracation extraction{{}, &storage};
    ExifToolHelper helper{&extraction, &storage};
    CustomFileManager manager{&helper, &storage};

    // Values filed as the extraction would, for a path that is never extracted.
    void fileValues(const QString &path, std::initializer_list<std::pair<const char *, const char *>> values)
    {
        // With this flag set, a reader takes the path as already extracted and uses what is in the
        // store. Without it the values below could be mixed with, or replaced by, those of a real
        // extraction.
        storage.store(path, MetadataSource::exifTool, retrieved, true);
        for (const auto &[key, value] : values)
            storage.store(path, MetadataSource::exifTool, QString::fromLatin1(key), QString::fromLatin1(value));
    }
};

namespace {

using Reader = Date (CustomFileManager::*)(const QString &);

} // namespace

// The expected dates are not written down but asked from exiftool for one exact group and tag,
// then compared with what the manager's reader picks by itself.
TEST_F(FileManager, RealFilesGiveTheDatesExiftoolReportsForTheSameGroups)
{
    const QString jpeg = dir.filePath(QStringLiteral("photo.jpg"));
    const QString tiff = dir.filePath(QStringLiteral("scan.tif"));
    const QString png = dir.filePath(QStringLiteral("image.png"));
    const QString heic = dir.filePath(QStringLiteral("phone.heic"));
    const QString mp4 = dir.filePath(QStringLiteral("clip.mp4"));
    const QString mov = dir.filePath(QStringLiteral("clip.mov"));
    const QString source = dir.filePath(QStringLiteral("source.png"));

    // One small grey image is the source of all the still formats, so the files differ in
    // container and in the tags written afterwards.
    ASSERT_TRUE(runChecked(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("16x16"), QStringLiteral("xc:gray"), source}));
    for (const QString &image : {jpeg, tiff, png})
        ASSERT_TRUE(runChecked(QStringLiteral("convert"), {source, image}));
    ASSERT_TRUE(runChecked(QStringLiteral("heif-enc"), {source, QStringLiteral("-o"), heic}));
    // creation_time fills the movie and track header dates of both clips, which the QuickTime and
    // Media rows below read back.
    for (const QString &movie : {mp4, mov})
        ASSERT_TRUE(runChecked(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                                   QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                   QStringLiteral("color=c=black:s=16x16:d=0.1"), QStringLiteral("-metadata"),
                                                   QStringLiteral("creation_time=2020-05-06T07:08:09Z"), movie}));
    // The four dates all differ, the first two by a single second (10:20:30 and 10:20:31), so a
    // reader that took a neighbouring tag would fail its row.
    ASSERT_TRUE(exiftoolWrite(jpeg, {QStringLiteral("-ExifIFD:DateTimeOriginal=2021:06:01 10:20:30"),
                                     QStringLiteral("-ExifIFD:CreateDate=2021:06:01 10:20:31"),
                                     QStringLiteral("-IFD0:ModifyDate=2021:06:02 11:00:00"),
                                     QStringLiteral("-XMP-photoshop:DateCreated=2021:06:01 09:00:00+02:00")}));
    ASSERT_TRUE(exiftoolWrite(tiff, {QStringLiteral("-ExifIFD:DateTimeOriginal=2018:03:04 05:06:07"),
                                     QStringLiteral("-ExifIFD:CreateDate=2018:03:04 05:06:08")}));
    ASSERT_TRUE(exiftoolWrite(png, {QStringLiteral("-XMP-exif:DateTimeOriginal=2017:07:07 07:07:07")}));
    ASSERT_TRUE(exiftoolWrite(heic, {QStringLiteral("-ExifIFD:DateTimeOriginal=2016:06:16 16:16:16")}));
    ASSERT_TRUE(exiftoolWrite(mp4, {QStringLiteral("-ItemList:ContentCreateDate=2020:05:06 09:08:09+02:00")}));
    // 09:08:09-04:00 is 13:08:09 UTC in 2019, while the header date of the same clip lies in 2020.
    // The composite row for this file therefore shows that the Keys date is preferred to the
    // header date.
    ASSERT_TRUE(exiftoolWrite(mov, {QStringLiteral("-Keys:CreationDate=2019:05:06 09:08:09-04:00")}));

    // Each row pairs a reader with the tag whose value it must return for that file. The same
    // reader may use another group in another format: fileDateTimeOriginal reads ExifIFD in the
    // JPEG and XMP-exif in the PNG, and fileQuickTimeModifyDate gives IFD0:ModifyDate for a JPEG.
    const struct {
        QString path;
        Reader reader;
        const char *tag;
    } rows[] = {
        {jpeg, &CustomFileManager::fileDateTimeOriginal, "-ExifIFD:DateTimeOriginal"},
        {jpeg, &CustomFileManager::fileDateTimeDigitized, "-ExifIFD:CreateDate"},
        {jpeg, &CustomFileManager::fileQuickTimeModifyDate, "-IFD0:ModifyDate"},
        {jpeg, &CustomFileManager::fileXMPDateCreated, "-XMP-photoshop:DateCreated"},
        {jpeg, &CustomFileManager::fileCompositeContentCreationDate, "-ExifIFD:DateTimeOriginal"},
        {tiff, &CustomFileManager::fileDateTimeOriginal, "-ExifIFD:DateTimeOriginal"},
        {tiff, &CustomFileManager::fileDateTimeDigitized, "-ExifIFD:CreateDate"},
        {png, &CustomFileManager::fileDateTimeOriginal, "-XMP-exif:DateTimeOriginal"},
        {png, &CustomFileManager::fileCompositeContentCreationDate, "-XMP-exif:DateTimeOriginal"},
        {heic, &CustomFileManager::fileDateTimeOriginal, "-ExifIFD:DateTimeOriginal"},
        {mp4, &CustomFileManager::fileQuickTimeCreateDate, "-QuickTime:CreateDate"},
        {mp4, &CustomFileManager::fileQuickTimeModifyDate, "-QuickTime:ModifyDate"},
        {mp4, &CustomFileManager::fileMediaCreateDate, "-Track1:MediaCreateDate"},
        {mp4, &CustomFileManager::fileContentCreationDate, "-ItemList:ContentCreateDate"},
        {mp4, &CustomFileManager::fileCompositeContentCreationDate, "-ItemList:ContentCreateDate"},
        {mov, &CustomFileManager::fileQuickTimeCreationDate, "-Keys:CreationDate"},
        {mov, &CustomFileManager::fileQuickTimeCreateDate, "-QuickTime:CreateDate"},
        {mov, &CustomFileManager::fileCompositeContentCreationDate, "-Keys:CreationDate"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.path.toStdString() + " " + row.tag);
        const Date expected = dateFromExiftool(row.path, QString::fromLatin1(row.tag));
        // Without this check a tag that was never written would give distantPast on both sides,
        // and the comparison below would pass without testing anything.
        ASSERT_FALSE(expected.isDistantPast()) << "the fixture lacks the tag";
        EXPECT_EQ((manager.*row.reader)(row.path), expected);
    }
    EXPECT_EQ(manager.exifVersion(jpeg), test::exiftoolValue(jpeg, QStringLiteral("-ExifIFD:ExifVersion")));
    // The six are jpeg, tiff, png, heic, mp4 and mov. The 18 rows and the exifVersion call above
    // share those six requests through the store.
    EXPECT_EQ(extraction.requestCount(), 6); // each file once, however many readers asked
}

// After every damaged file an intact one is read, so a failure that leaves the extraction process
// dead, or its answers shifted by one file, shows up in the row that caused it.
TEST_F(FileManager, DamagedFilesGiveNoDatesAndTheNextFileIsStillRead)
{
    const QString good = dir.filePath(QStringLiteral("good.jpg"));
    ASSERT_TRUE(runChecked(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("16x16"), QStringLiteral("xc:gray"), good}));
    ASSERT_TRUE(exiftoolWrite(good, {QStringLiteral("-DateTimeOriginal=2021:06:01 10:20:30")}));
    QFile goodFile(good);
    ASSERT_TRUE(goodFile.open(QIODevice::ReadOnly));
    const QByteArray goodBytes = goodFile.readAll();

    QByteArray randomBytes(4096, 0);
    // The fixed seed gives the same 4096 bytes in each run, so a failure can be repeated.
    QRandomGenerator generator(42);
    for (char &c : randomBytes)
        c = char(generator.bounded(256));
    // A little-endian TIFF whose first IFD lies far beyond the end, and one whose IFD claims 65535
    // entries pointing anywhere.
    QByteArray farIfd("II*\0\xf0\xff\xff\x7f", 8);
    // The bytes f0 ff ff 7f are the little-endian offset 0x7ffffff0, close to 2 GiB, while this
    // filler makes the file just 72 bytes long. The lengths given to the QByteArray constructors
    // are needed because the literals contain zero bytes, at which a plain C string would end.
    farIfd += QByteArray(64, '\xee');
    QByteArray hugeIfd("II*\0\x08\0\0\0\xff\xff", 10);
    // Sixteen entries of 12 bytes after the 10-byte start make a file of 202 bytes, far short of
    // the 65535 entries it announces. Each entry claims 20 characters of text at offset
    // 0x0fffffff.
    for (int i = 0; i < 16; ++i)
        hugeIfd += QByteArray("\x32\x01\x02\0\x14\0\0\0\xff\xff\xff\x0f", 12); // DateTime pointing nowhere
    // The MOV row declares a box of 0x14, or 20, bytes but holds 12. Its literal is split after
    // \x14 because the f of "ftyp" would otherwise be read as another hex digit of the escape.
    const struct {
        const char *name;
        QByteArray bytes;
    } rows[] = {
        {"truncated.jpg", goodBytes.left(30)},
        {"random.jpg", randomBytes},
        {"empty.jpg", QByteArray()},
        {"far-ifd.tif", farIfd},
        {"huge-ifd.tif", hugeIfd},
        {"random.mp4", randomBytes},
        {"truncated.mov", QByteArray("\0\0\0\x14" "ftypqt  ", 12)},
    };
    int count = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = dir.filePath(QString::fromLatin1(row.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(row.bytes);
        // Closing writes out the buffered bytes, so the extraction process sees the whole content
        // when the next line asks for the date.
        file.close();
        EXPECT_TRUE(manager.fileCompositeContentCreationDate(path).isDistantPast());
        EXPECT_TRUE(manager.fileQuickTimeModifyDate(path).isDistantPast());
        // The process still answers, with the right file's values.
        const QString next = dir.filePath(QStringLiteral("next-%1.jpg").arg(++count));
        // QFile::copy refuses to overwrite, and a path read before could be answered from the
        // store. The counter gives each row a new name, so this read has to go to the process.
        ASSERT_TRUE(QFile::copy(good, next));
        EXPECT_EQ(manager.fileDateTimeOriginal(next), localDate(2021, 6, 1, 10, 20, 30));
    }
    // One start for all fourteen files, seven damaged and seven intact: the process was neither
    // lost nor restarted on the way.
    EXPECT_EQ(extraction.startCount(), 1);
}

TEST_F(FileManager, PicksUsableValuesByGroupOrder)
{
    const QString photo = dir.filePath(QStringLiteral("zeros.jpg"));
    // An all-zero date counts as unset, so the preferred ExifIFD group is passed over and the XMP
    // value is used.
    fileValues(photo, {{"ExifIFD:DateTimeOriginal#", "0000:00:00 00:00:00"}, {"XMP-exif:DateTimeOriginal#", "2020:01:02 03:04:05"}});
    EXPECT_EQ(manager.fileDateTimeOriginal(photo), localDate(2020, 1, 2, 3, 4, 5));

    const QString other = dir.filePath(QStringLiteral("other-groups.jpg"));
    fileValues(other, {{"ZZ:DateTimeOriginal#", "2001:01:01 00:00:00"}, {"AA:DateTimeOriginal#", "2002:02:02 00:00:00"},
                       {"AA:DateTimeOriginalX#", "2003:03:03 00:00:00"}, {"MM:DateTimeOriginal#", ""}});
    // When none of the preferred groups has the tag, the other groups are tried. AA wins although
    // ZZ was filed first, AA:DateTimeOriginalX must not match just because it begins with the
    // tag's name, and the empty MM value counts for nothing.
    EXPECT_EQ(manager.fileDateTimeOriginal(other), localDate(2002, 2, 2, 0, 0, 0));
    // With false as the third argument the lookup stays within the listed groups: ZZ gives its own
    // text although AA would come first, and QQ gives nothing although other groups hold the tag.
    EXPECT_EQ(manager.exifToolRawValueForTag(QStringLiteral("DateTimeOriginal"), {QStringLiteral("ZZ")}, false, other),
              QStringLiteral("2001:01:01 00:00:00"));
    EXPECT_FALSE(manager.exifToolRawValueForTag(QStringLiteral("DateTimeOriginal"), {QStringLiteral("QQ")}, false, other));
    EXPECT_FALSE(manager.exifToolDateForTag(QStringLiteral("DateTimeOriginal"), {QStringLiteral("MM")}, false, other));

    // QuickTime's zero date is no date; an EXIF date in 1904 is a date.
    const QString movie = dir.filePath(QStringLiteral("old.mov"));
    fileValues(movie, {{"QuickTime:CreateDate#", "1904:01:01 00:00:00"}, {"ExifIFD:DateTimeOriginal#", "1904:05:06 07:08:09"}});
    EXPECT_TRUE(manager.fileQuickTimeCreateDate(movie).isDistantPast());
    EXPECT_EQ(manager.fileDateTimeOriginal(movie), localDate(1904, 5, 6, 7, 8, 9));

    // A photo with both: the composite date is DateTimeOriginal.
    const QString both = dir.filePath(QStringLiteral("both.mov"));
    fileValues(both, {{"Keys:CreationDate#", "2019:01:01 00:00:00+00:00"}, {"ExifIFD:DateTimeOriginal#", "2018:01:01 00:00:00"}});
    EXPECT_EQ(manager.fileCompositeContentCreationDate(both), localDate(2018, 1, 1, 0, 0, 0));
}

// A blank EXIF date ("    :  :     :  :  ", as some cameras write it) or one that is no date at all is
// as good as none: the next group's date is used.
TEST_F(FileManager, ABlankOrUnreadableDateGivesWayToTheNextGroup)
{
    const QString photo = dir.filePath(QStringLiteral("blank.jpg"));
    ASSERT_TRUE(runChecked(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("8x8"), QStringLiteral("xc:gray"), photo}));
    // -n turns off exiftool's print conversion, so the blank text is written as it stands instead
    // of being checked as a date.
    ASSERT_TRUE(exiftoolWrite(photo, {QStringLiteral("-n"), QStringLiteral("-ExifIFD:DateTimeOriginal=    :  :     :  :  "),
                                      QStringLiteral("-ExifIFD:CreateDate=    :  :     :  :  "),
                                      QStringLiteral("-XMP-exif:DateTimeOriginal=2020:01:02 03:04:05"),
                                      QStringLiteral("-IFD0:CreateDate=2019:01:01 01:01:01")}));
    // Makes sure the blank text really reached the file. Had exiftool dropped it, the fallbacks
    // below would succeed without a blank date ever being met.
    ASSERT_EQ(test::exiftoolValue(photo, QStringLiteral("-ExifIFD:DateTimeOriginal")).trimmed(), QStringLiteral(":  :     :  :"));
    EXPECT_EQ(manager.fileDateTimeOriginal(photo), localDate(2020, 1, 2, 3, 4, 5));
    // The digitized date falls back within EXIF, from the blank ExifIFD:CreateDate to
    // IFD0:CreateDate.
    EXPECT_EQ(manager.fileDateTimeDigitized(photo), localDate(2019, 1, 1, 1, 1, 1));
    EXPECT_EQ(manager.fileCompositeContentCreationDate(photo), localDate(2020, 1, 2, 3, 4, 5));

    // The same in the pass over every group.
    const QString other = dir.filePath(QStringLiteral("unreadable.jpg"));
    fileValues(other, {{"AA:DateTimeOriginal#", "unknown"}, {"BB:DateTimeOriginal#", "2002:02:02 00:00:00"}});
    EXPECT_EQ(manager.fileDateTimeOriginal(other), localDate(2002, 2, 2, 0, 0, 0));
    // The raw lookup does not judge the text: it returns AA's "unknown", where the date reader
    // above moved on to BB. The empty list together with true makes it search all groups.
    EXPECT_EQ(manager.exifToolRawValueForTag(QStringLiteral("DateTimeOriginal"), {}, true, other), QStringLiteral("unknown"));
}

// QuickTime movie and track header dates are UTC: every reader gives the same instant in any time zone,
// and the zero date (never set) stays no date where UTC's 1904 is local 1903.
TEST(FileManagerMovieDates, HeaderDatesAreReadAsUtcInEveryZone)
{
    // The clips are made once, outside the zone loop, so both zones read the very same bytes. The
    // fixture is not used because its members would be built before the zone is set.
    test::TempDir dir;
    const QString clip = dir.filePath(QStringLiteral("phone.mp4"));
    const QString unset = dir.filePath(QStringLiteral("no-date.mp4"));
    const QString zoned = dir.filePath(QStringLiteral("zoned.mov"));
    const auto ffmpeg = [](const QString &path, const QStringList &metadata) {
        QStringList arguments{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                              QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("color=c=black:s=16x16:d=0.1")};
        // Each item needs its own -metadata flag. With an empty list no creation time is passed,
        // which leaves the header dates of the clip at zero.
        for (const QString &item : metadata)
            arguments << QStringLiteral("-metadata") << item;
        return runChecked(QStringLiteral("ffmpeg"), arguments << path);
    };
    ASSERT_TRUE(ffmpeg(clip, {QStringLiteral("creation_time=2023-07-04T09:15:00Z")}));
    ASSERT_TRUE(ffmpeg(unset, {}));
    ASSERT_TRUE(ffmpeg(zoned, {}));
    ASSERT_TRUE(exiftoolWrite(zoned, {QStringLiteral("-Keys:CreationDate=2019:05:06 09:08:09-04:00")}));
    const Date utc = Date::fromQDateTime(QDateTime(QDate(2023, 7, 4), QTime(9, 15), Qt::UTC));
    // 09:08:09 at four hours behind UTC is 13:08:09 UTC.
    const Date keysInstant = Date::fromQDateTime(QDateTime(QDate(2019, 5, 6), QTime(13, 8, 9), Qt::UTC));

    // The zones lie on either side of UTC. If the header's 09:15 were taken as local time, Berlin
    // in July would give 07:15 UTC and New York 13:15 UTC, so neither error could hide.
    for (const char *zone : {"Europe/Berlin", "America/New_York"}) {
        SCOPED_TRACE(zone);
        // Declared first in the loop body, so it is destroyed last and the zone stays set for as
        // long as the objects below exist.
        test::TimeZoneScope scope(zone);
        // Everything that captures the zone is made inside it, the extraction child included.
        MetadataStorage storage;
        ModernExifExtracation extraction{{}, &storage};
        ExifToolHelper helper{&extraction, &storage};
        // The manager keeps to this parser, which has its zone named outright, so it is declared
        // before the manager and outlives it.
        const DateTimeOriginalParser parser{QTimeZone(QByteArray(zone))};
        CustomFileManager manager{&helper, &storage, &parser};
        const struct {
            const char *name;
            QString path;
            Reader reader;
            Date expected;
        } rows[] = {
            {"movie header creation", clip, &CustomFileManager::fileQuickTimeCreateDate, utc},
            {"movie header modification", clip, &CustomFileManager::fileQuickTimeModifyDate, utc},
            {"media header creation", clip, &CustomFileManager::fileMediaCreateDate, utc},
            {"composite", clip, &CustomFileManager::fileCompositeContentCreationDate, utc},
            {"unset movie header", unset, &CustomFileManager::fileQuickTimeCreateDate, Date::distantPast()},
            {"unset media header", unset, &CustomFileManager::fileMediaCreateDate, Date::distantPast()},
            {"unset composite", unset, &CustomFileManager::fileCompositeContentCreationDate, Date::distantPast()},
            {"Keys keep their offset", zoned, &CustomFileManager::fileQuickTimeCreationDate, keysInstant},
        };
        for (const auto &row : rows) {
            SCOPED_TRACE(row.name);
            EXPECT_EQ((manager.*row.reader)(row.path).unixSeconds(), row.expected.unixSeconds());
        }
        // The index stand-in reads the same field as the same instant.
        EXPECT_EQ(SpotlightHelper::shared().getContentCreateDate(clip).unixSeconds(), utc.unixSeconds());
    }
}

TEST_F(FileManager, DigitizedDateSourceDependsOnTheFileType)
{
    // Both names get the same three values, so the extension alone decides the answer. Each value
    // has its own year, which tells which group was used: 2011 from ExifIFD for the JPEG, 2012
    // from XMP-exif for the movie.
    for (const char *name : {"still.jpg", "movie.mov"}) {
        fileValues(dir.filePath(QString::fromLatin1(name)),
                   {{"ExifIFD:CreateDate#", "2011:01:01 00:00:00"}, {"XMP-exif:DateTimeDigitized#", "2012:02:02 00:00:00"},
                    {"XMP-xmp:CreateDate#", "2013:03:03 00:00:00"}});
    }
    EXPECT_EQ(manager.fileDateTimeDigitized(dir.filePath(QStringLiteral("still.jpg"))), localDate(2011, 1, 1, 0, 0, 0));
    EXPECT_EQ(manager.fileDateTimeDigitized(dir.filePath(QStringLiteral("movie.mov"))), localDate(2012, 2, 2, 0, 0, 0));
    const QString onlyXmp = dir.filePath(QStringLiteral("xmp.jpg"));
    // With neither of the first two sources present, a still image takes the XMP-xmp date and not
    // the QuickTime one.
    fileValues(onlyXmp, {{"XMP-xmp:CreateDate#", "2013:03:03 00:00:00"}, {"QuickTime:CreateDate#", "2014:01:01 00:00:00"}});
    EXPECT_EQ(manager.fileDateTimeDigitized(onlyXmp), localDate(2013, 3, 3, 0, 0, 0));
}

TEST_F(FileManager, MovieReadersSkipOtherFilesWithoutExtracting)
{
    const QString notes = dir.filePath(QStringLiteral("notes.txt"));
    // The file has to exist, so that the missing extraction is due to its type and not to a
    // missing path.
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(manager.fileContentCreationDate(notes).isDistantPast());
    EXPECT_FALSE(storage.boolValueExistsAndIsTrue(notes, retrieved, MetadataSource::exifTool));

    const QString avi = dir.filePath(QStringLiteral("old.avi"));
    fileValues(avi, {{"UserData:ContentCreateDate#", "2009:09:09 09:09:09"}});
    EXPECT_EQ(manager.fileContentCreationDate(avi), localDate(2009, 9, 9, 9, 9, 9));
    // The text file was skipped because of its type, and the AVI was answered from the values
    // filed for it.
    EXPECT_EQ(extraction.requestCount(), 0);
}

TEST_F(FileManager, CompositeDateIsCachedOnlyOnceFoundAndUntilInvalidated)
{
    const QString photo = dir.filePath(QStringLiteral("later.jpg"));
    QFile file(photo); // a regular file: only those are sent for extraction
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The empty list sets the retrieved flag and nothing else: the file counts as extracted but
    // has no dates.
    fileValues(photo, {});
    EXPECT_TRUE(manager.fileCompositeContentCreationDate(photo).isDistantPast());
    // The empty result above was not cached, so a date that arrives later is found.
    storage.store(photo, MetadataSource::exifTool, QStringLiteral("XMP-photoshop:DateCreated#"), QStringLiteral("2015:05:05 05:05:05"));
    EXPECT_EQ(manager.fileCompositeContentCreationDate(photo), localDate(2015, 5, 5, 5, 5, 5));
    // DateTimeOriginal would win over DateCreated in a fresh lookup, yet the next call still gives
    // 2015, because a date once found is kept.
    storage.store(photo, MetadataSource::exifTool, QStringLiteral("ExifIFD:DateTimeOriginal#"), QStringLiteral("2016:06:06 06:06:06"));
    EXPECT_EQ(manager.fileCompositeContentCreationDate(photo), localDate(2015, 5, 5, 5, 5, 5));
    manager.invalidateCache();
    // The store went with the caches: the file (empty) is extracted anew and has no date.
    EXPECT_TRUE(manager.fileCompositeContentCreationDate(photo).isDistantPast());
    // The single request comes after the invalidation, which also removed the retrieved flag. The
    // earlier calls used the filed values.
    EXPECT_EQ(extraction.requestCount(), 1);
}

TEST_F(FileManager, AttributesAreCachedUntilInvalidated)
{
    const QString path = dir.filePath(QStringLiteral("item.jpg"));
    // The file does not exist yet. The attribute set is empty, while the text readers fall back to
    // "Not Locked" and "Shown" instead of reporting an error.
    EXPECT_FALSE(manager.attributesFor(path));
    EXPECT_FALSE(manager.isDirectory(path));
    EXPECT_EQ(manager.lockedFor(path), QStringLiteral("Not Locked"));
    EXPECT_EQ(manager.extensionVisibleFor(path), QStringLiteral("Shown"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12345");
    file.close();
    ASSERT_TRUE(manager.fileModificationDate(path)); // a failed read is not cached
    EXPECT_EQ(manager.attributesFor(path)->size, 5);
    EXPECT_EQ(manager.fileCreationDate(path), FileAttributes::read(path)->creationDateValue());
    EXPECT_TRUE(manager.isDirectory(dir.path()));

    const FileTime modified{1600000000, 123456789};
    // The date and the hidden flag are set before the lock, since a locked file may refuse such
    // changes.
    ASSERT_TRUE(FileAttributes::setModificationDate(path, modified));
    ASSERT_TRUE(FileAttributes::setExtensionHidden(path, true));
    ASSERT_TRUE(manager.lockFile(path));
    // These answers were cached earlier and stay as they were. Even lockFile, which goes through
    // the manager itself, does not refresh the lock text, so a caller has to invalidate the cache
    // to see the change.
    EXPECT_EQ(manager.lockedFor(path), QStringLiteral("Not Locked"));
    EXPECT_EQ(manager.extensionVisibleFor(path), QStringLiteral("Shown"));
    EXPECT_NE(manager.fileModificationDate(path), modified.toDate());
    // The full set is read anew each time.
    EXPECT_TRUE(manager.attributesFor(path)->immutable);
    manager.invalidateCache();
    EXPECT_EQ(manager.lockedFor(path), QStringLiteral("Locked"));
    EXPECT_EQ(manager.extensionVisibleFor(path), QStringLiteral("Hidden"));
    EXPECT_EQ(manager.fileModificationDate(path), modified.toDate());
    EXPECT_EQ(manager.fileEnclosingDirectoryModificationDate(path), FileAttributes::read(dir.path())->modificationDateValue());
    EXPECT_EQ(manager.fileEnclosingDirectoryCreationDate(path), FileAttributes::read(dir.path())->creationDateValue());
    EXPECT_TRUE(manager.fileCreationDate(path));
    EXPECT_TRUE(manager.unlockFile(path));
    EXPECT_TRUE(manager.forceFinderUpdateFor(path));
}

TEST(CustomFileManagerPreview, FormatsDatesForThePreview)
{
    const CustomFileManager &manager = CustomFileManager::instance();
    const Date macZero = Date::fromQDateTime(QDateTime(QDate(1904, 1, 1), QTime(0, 0), QTimeZone::utc()));
    const Date unixZero = Date::fromUnixSeconds(0);
    // Three dates stand for "no date" in the preview: distantPast, the QuickTime zero of 1904 and
    // the Unix zero of 1970.
    EXPECT_EQ(manager.formatDateForPreview(Date::distantPast()), QStringLiteral("----"));
    EXPECT_EQ(manager.formatDateForPreview(macZero), QStringLiteral("----"));
    EXPECT_EQ(manager.formatDateForPreview(unixZero), QStringLiteral("----"));
    // One second later is a date again (shown in local time, whatever zone the test runs in).
    const QDateTime oneLater = QDateTime::fromSecsSinceEpoch(1).toLocalTime();
    // One second after the Unix zero is 1 Jan 1970 or 31 Dec 1969, depending on the local zone, so
    // these two months are enough.
    const QString month = oneLater.date().month() == 1 ? QStringLiteral("Jan") : QStringLiteral("Dec");
    EXPECT_EQ(manager.formatDateForPreview(unixZero.addingTimeInterval(1)),
              QStringLiteral("%1 %2 %3 %4").arg(oneLater.date().day()).arg(month).arg(oneLater.date().year())
                  .arg(oneLater.time().toString(QStringLiteral("HH:mm:ss"))));
    // The day has no leading zero, while hours, minutes and seconds have two digits.
    EXPECT_EQ(manager.formatDateForPreview(localDate(2021, 3, 5, 14, 5, 9)), QStringLiteral("5 Mar 2021 14:05:09"));
    // Fractions of a second are cut off, not rounded: 0.9 s after midnight still shows 00:00:00.
    EXPECT_EQ(manager.formatDateForPreview(localDate(2021, 12, 25, 0, 0, 0).addingTimeInterval(0.9)),
              QStringLiteral("25 Dec 2021 00:00:00"));
}
