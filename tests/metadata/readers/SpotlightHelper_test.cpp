#include "ReaderFixtures.h"

#include "metadata/readers/SpotlightHelper.h"
#include "metadata/store/MetadataStorage.h"
#include "platform/FilePath.h"
#include "platform/files/FileAttributes.h"
#include "shell/time/DurationFormatting.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <sys/xattr.h>

using namespace varnelle;
using namespace varnelle::test;


TEST(SpotlightHelper, imageAttributesAgreeWithExifTool)
{
    const QString path = ReaderFixtures::shared().jpeg();
    const auto values = valueMap(SpotlightHelper::shared().valuesFor(path));
    EXPECT_EQ(values.value(QStringLiteral("pixelwidth")).toString(), exiftoolValue(path, QStringLiteral("-ImageWidth")));
    EXPECT_EQ(values.value(QStringLiteral("pixelheight")).toString(), exiftoolValue(path, QStringLiteral("-ImageHeight")));
    EXPECT_EQ(values.value(QStringLiteral("pixelcount")).toString(), QStringLiteral("3072"));
    EXPECT_EQ(values.value(QStringLiteral("isospeed")).toString(), exiftoolValue(path, QStringLiteral("-ISO")));
    EXPECT_DOUBLE_EQ(number(values.value(QStringLiteral("fnumber")).toString()), number(exiftoolValue(path, QStringLiteral("-FNumber"))));
    EXPECT_DOUBLE_EQ(number(values.value(QStringLiteral("exposuretimeseconds")).toString()),
                     number(exiftoolValue(path, QStringLiteral("-ExposureTime"))));
    // Signed decimal degrees, as exiftool's composite position.
    EXPECT_NEAR(number(values.value(QStringLiteral("latitude")).toString()),
                number(exiftoolValue(path, QStringLiteral("-Composite:GPSLatitude"))), 1e-9);
    EXPECT_NEAR(number(values.value(QStringLiteral("longitude")).toString()),
                number(exiftoolValue(path, QStringLiteral("-Composite:GPSLongitude"))), 1e-9);
    EXPECT_NEAR(number(values.value(QStringLiteral("altitude")).toString()),
                number(exiftoolValue(path, QStringLiteral("-Composite:GPSAltitude"))), 1e-9);
    EXPECT_EQ(values.value(QStringLiteral("keywords")).toString(), exiftoolValue(path, QStringLiteral("-IPTC:Keywords")));
    EXPECT_EQ(values.value(QStringLiteral("title")).toString(), QStringLiteral("Opera House"));
    EXPECT_EQ(values.value(QStringLiteral("copyright")).toString(), exiftoolValue(path, QStringLiteral("-Copyright")));
    EXPECT_EQ(values.value(QStringLiteral("make")).toString(), QStringLiteral("Canon"));
    EXPECT_EQ(values.value(QStringLiteral("resolutionwidthdpi")).toString(), QStringLiteral("300"));
    EXPECT_EQ(values.value(QStringLiteral("colorspace")).toString(), QStringLiteral("RGB"));
    EXPECT_EQ(values.value(QStringLiteral("contenttype")).toString(), QStringLiteral("image/jpeg"));
    EXPECT_EQ(values.value(QStringLiteral("exifgpsversion")).toString(),
              exiftoolValue(path, QStringLiteral("-GPSVersionID")).replace(u' ', u'.'));
    // The capture date, read in the system's time zone.
    const QDateTime created = values.value(QStringLiteral("contentcreationdate")).value<Date>().toQDateTime().toLocalTime();
    EXPECT_EQ(created.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")), exiftoolValue(path, QStringLiteral("-DateTimeOriginal")));
    // What no Linux source has stays absent.
    for (const char *absent : {"dateadded", "downloadDate", "namedlocation", "version", "layernames"})
        EXPECT_FALSE(values.contains(QString::fromLatin1(absent))) << absent;
    EXPECT_EQ(SpotlightHelper::shared().getItemCopyright(path), exiftoolValue(path, QStringLiteral("-Copyright")));
}

TEST(SpotlightHelper, mediaAttributesAgreeWithExifTool)
{
    const ReaderFixtures &f = ReaderFixtures::shared();
    const auto movie = valueMap(SpotlightHelper::shared().valuesFor(f.mp4()));
    EXPECT_NEAR(number(movie.value(QStringLiteral("duration")).toString()), number(exiftoolValue(f.mp4(), QStringLiteral("-Duration"))), 0.1);
    EXPECT_EQ(movie.value(QStringLiteral("pixelwidth")).toString(), exiftoolValue(f.mp4(), QStringLiteral("-ImageWidth")));
    EXPECT_EQ(movie.value(QStringLiteral("mediatypes")).toString(), QStringLiteral("Video, Sound"));
    EXPECT_EQ(movie.value(QStringLiteral("codecs")).toString(), QStringLiteral("mpeg4, aac"));
    EXPECT_EQ(movie.value(QStringLiteral("human_readable_duration")).toString(),
              formatAsDaysAndHoursAndMinutes(number(movie.value(QStringLiteral("duration")).toString())));
    // The container's creation time, in UTC as exiftool reads it.
    const QDateTime created = movie.value(QStringLiteral("contentcreationdate")).value<Date>().toQDateTime().toUTC();
    EXPECT_EQ(created.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")), exiftoolValue(f.mp4(), QStringLiteral("-QuickTime:CreateDate")));
    EXPECT_EQ(SpotlightHelper::shared().getContentCreateDate(f.mp4()).toQDateTime(), created);

    const auto located = valueMap(SpotlightHelper::shared().valuesFor(f.mov()));
    EXPECT_NEAR(number(located.value(QStringLiteral("latitude")).toString()), 48.8577, 1e-9);
    EXPECT_NEAR(number(located.value(QStringLiteral("longitude")).toString()), 2.295, 1e-9);

    const auto song = valueMap(SpotlightHelper::shared().valuesFor(f.mp3()));
    // exiftool estimates an MP3's length from its bit rate; libavformat from its frames.
    EXPECT_NEAR(number(song.value(QStringLiteral("duration")).toString()), number(exiftoolValue(f.mp3(), QStringLiteral("-Duration"))), 0.6);
    EXPECT_EQ(song.value(QStringLiteral("title")).toString(), QStringLiteral("Song"));
    EXPECT_EQ(song.value(QStringLiteral("authors")).toString(), QStringLiteral("Band"));
    EXPECT_EQ(song.value(QStringLiteral("album")).toString(), QStringLiteral("Album"));
    EXPECT_EQ(song.value(QStringLiteral("mediatypes")).toString(), QStringLiteral("Sound"));
}

TEST(SpotlightHelper, numberTexts)
{
    using P = SpotlightHelper::RoundingPolicy;
    struct Row {
        double value;
        P policy;
        const char *text;
    };
    const Row rows[] = {
        {90.56, P::roundToOneDecimal, "90.6"}, {120, P::roundToOneDecimal, "120"}, {89.96, P::roundToOneDecimal, "90"},
        {48.5, P::dontRound, "48.5"},          {4032, P::dontRound, "4032"},      {0.004, P::dontRound, "0.004"},
        {1e-05, P::dontRound, "1e-05"},        {-33.856783, P::dontRound, "-33.856783"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(SpotlightHelper::numberText(row.value, row.policy), QString::fromLatin1(row.text)) << row.value;
}

TEST(SpotlightHelper, plainFilesAndMissingFiles)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("hello\n");
    file.close();
    const struct timeval times[2] = {{1600000000, 0}, {1600000000, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
    const auto values = valueMap(SpotlightHelper::shared().valuesFor(path));
    EXPECT_EQ(values.value(QStringLiteral("contenttype")).toString(), QStringLiteral("text/plain"));
    EXPECT_EQ(values.value(QStringLiteral("contentmodificationdate")).value<Date>(), Date::fromUnixSeconds(1600000000));
    EXPECT_FALSE(values.contains(QStringLiteral("pixelwidth")));
    EXPECT_FALSE(values.contains(QStringLiteral("duration")));

    const QString missing = dir.filePath(QStringLiteral("missing.jpg"));
    EXPECT_TRUE(SpotlightHelper::shared().valuesFor(missing).empty());
    EXPECT_EQ(SpotlightHelper::shared().getContentCreateDate(missing), Date::distantPast());
    EXPECT_FALSE(SpotlightHelper::shared().getItemCopyright(missing));
    EXPECT_FALSE(SpotlightHelper::shared().getItemCopyright(path));

    SpotlightHelper::shared().retrieveAndStoreAllTagsFor(path);
    EXPECT_EQ(MetadataStorage::shared().getStringValue(path, QStringLiteral("contenttype"), MetadataSource::spotlight),
              QStringLiteral("text/plain"));
}

TEST(SpotlightHelper, downloadOriginsAreFiledAsOneList)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("download.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("hello\n");
    file.close();
    const QByteArray name = nativePath(path);
    const QByteArray origin("https://user:secret@example.com/download.txt");
    const QByteArray referrer("https://example.com/page");
    ASSERT_EQ(::lsetxattr(name.constData(), "user.xdg.origin.url", origin.constData(), size_t(origin.size()), 0), 0);
    ASSERT_EQ(::lsetxattr(name.constData(), "user.xdg.referrer.url", referrer.constData(), size_t(referrer.size()), 0), 0);

    const auto values = valueMap(SpotlightHelper::shared().valuesFor(path));
    EXPECT_EQ(values.value(QStringLiteral("wherefroms")).toString(),
              QStringLiteral("https://example.com/download.txt, https://example.com/page"));
    SpotlightHelper::shared().retrieveAndStoreAllTagsFor(path);
    EXPECT_EQ(MetadataStorage::shared().getStringValue(path, QStringLiteral("wherefroms"), MetadataSource::spotlight),
              QStringLiteral("https://example.com/download.txt, https://example.com/page"));
}
