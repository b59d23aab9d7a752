/*
 * Checks the values the image reader files against exiftool's reading of the same file, or against
 * fixed values where the text form itself matters. Most tests build a tiny picture with convert,
 * change its tags with exiftool, then turn the reader's list into a map and look up single keys.
 * Some run the index reader on the same file too, because the two must agree on resolution but
 * treat a recorded time offset differently. The last tests assemble an ICC profile and a TIFF byte
 * by byte, so their offsets depend on the order in which the parts are appended.
 */
#include "ReaderFixtures.h"

#include "metadata/readers/ImageFacts.h"
#include "metadata/readers/ImageIOHelper.h"
#include "metadata/readers/SpotlightHelper.h"
#include "metadata/store/MetadataStorage.h"
#include "support/QtTestHelpers.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

#include <bit>

using namespace varnelle;
using namespace varnelle::test;

namespace {

QString localExifText(const QVariant &value)
{
    // The stored moment is turned back into local time and written with EXIF's colons, so it can
    // be compared as text with what exiftool prints. This works because the reader took the tag as
    // local time in the first place.
    return value.value<Date>().toQDateTime().toLocalTime().toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"));
}

} // namespace

// What the reader files agrees with what exiftool reads from the same file.
TEST(ImageIOHelper, agreesWithExifToolOnAJpeg)
{
    const QString path = ReaderFixtures::shared().jpeg();
    const auto values = valueMap(ImageIOHelper::shared().valuesFor(path));
    EXPECT_EQ(values.value(QStringLiteral("image_pixel_width")).toString(), exiftoolValue(path, QStringLiteral("-ImageWidth")));
    EXPECT_EQ(values.value(QStringLiteral("image_pixel_height")).toString(), exiftoolValue(path, QStringLiteral("-ImageHeight")));
    EXPECT_EQ(values.value(QStringLiteral("image_dpi_width")).toString(), QStringLiteral("300"));
    EXPECT_EQ(values.value(QStringLiteral("image_depth")).toString(), QStringLiteral("8"));
    EXPECT_EQ(values.value(QStringLiteral("image_has_alpha")).toString(), QStringLiteral("0"));
    // Compared as numbers, since the two programs may write the same value differently. The check
    // after it pins the reader's own text.
    EXPECT_DOUBLE_EQ(number(values.value(QStringLiteral("exif_f_number")).toString()),
                     number(exiftoolValue(path, QStringLiteral("-FNumber"))));
    EXPECT_EQ(values.value(QStringLiteral("exif_f_number")).toString(), QStringLiteral("2.8"));
    EXPECT_DOUBLE_EQ(number(values.value(QStringLiteral("exif_exposure_time")).toString()),
                     number(exiftoolValue(path, QStringLiteral("-ExposureTime"))));
    EXPECT_EQ(values.value(QStringLiteral("exif_focal_length")).toString(), QStringLiteral("50"));
    EXPECT_EQ(values.value(QStringLiteral("exif_exposure_program")).toString(), QStringLiteral("2"));
    EXPECT_EQ(values.value(QStringLiteral("exif_user_comment")).toString(), exiftoolValue(path, QStringLiteral("-UserComment")));
    EXPECT_EQ(values.value(QStringLiteral("exif_lens_model")).toString(), QStringLiteral("EF50mm f/1.8"));
    // Dates are read in the system's time zone, as the camera wrote them.
    EXPECT_EQ(localExifText(values.value(QStringLiteral("exif_date_time_original"))),
              exiftoolValue(path, QStringLiteral("-DateTimeOriginal")));
    EXPECT_EQ(localExifText(values.value(QStringLiteral("exif_date_time_digitized"))),
              exiftoolValue(path, QStringLiteral("-CreateDate")));
    // Lists of numbers are not filed.
    EXPECT_FALSE(values.contains(QStringLiteral("exif_iso_speed_ratings")));
    EXPECT_FALSE(values.contains(QStringLiteral("exif_version")));
    EXPECT_FALSE(values.contains(QStringLiteral("gps_version")));
    // GPS: unsigned degrees with their reference, as exiftool reads the EXIF tags.
    EXPECT_NEAR(number(values.value(QStringLiteral("gps_latitude")).toString()),
                number(exiftoolValue(path, QStringLiteral("-EXIF:GPSLatitude"))), 1e-9);
    EXPECT_NEAR(number(values.value(QStringLiteral("gps_longitude")).toString()),
                number(exiftoolValue(path, QStringLiteral("-EXIF:GPSLongitude"))), 1e-9);
    EXPECT_EQ(values.value(QStringLiteral("gps_latitude_ref")).toString(), QStringLiteral("S"));
    EXPECT_EQ(values.value(QStringLiteral("gps_altitude")).toString(), QStringLiteral("12.5"));
    // Reference 1 means below sea level, so the altitude itself stays a positive 12.5 and the sign
    // is carried here alone.
    EXPECT_EQ(values.value(QStringLiteral("gps_altitude_ref")).toString(), QStringLiteral("1"));
    EXPECT_EQ(values.value(QStringLiteral("gps_time_stamp")).toString(), exiftoolValue(path, QStringLiteral("-GPSTimeStamp")));
    EXPECT_EQ(values.value(QStringLiteral("gps_date_stamp")).toString(), exiftoolValue(path, QStringLiteral("-GPSDateStamp")));
    // IPTC keywords are one text joined by ", ", like exiftool's list.
    EXPECT_EQ(values.value(QStringLiteral("iptc_keywords")).toString(), exiftoolValue(path, QStringLiteral("-IPTC:Keywords")));
    EXPECT_EQ(values.value(QStringLiteral("iptc_city")).toString(), QStringLiteral("Sydney"));
    EXPECT_EQ(values.value(QStringLiteral("iptc_headline")).toString(), QStringLiteral("Harbour"));
    EXPECT_EQ(values.value(QStringLiteral("iptc_object_name")).toString(), QStringLiteral("Opera House"));
    EXPECT_EQ(values.value(QStringLiteral("tiff_make")).toString(), exiftoolValue(path, QStringLiteral("-Make")));
    EXPECT_EQ(values.value(QStringLiteral("tiff_model")).toString(), exiftoolValue(path, QStringLiteral("-Model")));
}

TEST(ImageIOHelper, otherFormats)
{
    const ReaderFixtures &f = ReaderFixtures::shared();
    struct Row {
        const char *name;
        QString path;
        // Says whether camera values are expected. Where it is false, the f-number must be missing
        // and not merely empty.
        bool hasExif;
    };
    const Row rows[] = {
        {"tiff", f.tiff(), true},
        {"png", f.png(), false},
        {"heic", f.heic(), true},
        {"webp", f.webp(), true},
        {"xmp only", f.xmpOnlyJpeg(), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const auto values = valueMap(ImageIOHelper::shared().valuesFor(row.path));
        EXPECT_EQ(values.value(QStringLiteral("image_pixel_width")).toString(), exiftoolValue(row.path, QStringLiteral("-ImageWidth")));
        EXPECT_EQ(values.value(QStringLiteral("image_pixel_height")).toString(), exiftoolValue(row.path, QStringLiteral("-ImageHeight")));
        if (row.hasExif) {
            EXPECT_DOUBLE_EQ(number(values.value(QStringLiteral("exif_f_number")).toString()),
                             number(exiftoolValue(row.path, QStringLiteral("-FNumber"))));
            EXPECT_EQ(localExifText(values.value(QStringLiteral("exif_date_time_original"))),
                      exiftoolValue(row.path, QStringLiteral("-DateTimeOriginal")));
            EXPECT_EQ(values.value(QStringLiteral("tiff_make")).toString(), exiftoolValue(row.path, QStringLiteral("-Make")));
        } else {
            EXPECT_FALSE(values.contains(QStringLiteral("exif_f_number")));
        }
    }
    const auto png = valueMap(ImageIOHelper::shared().valuesFor(f.png()));
    // The counterpart of the JPEG check, where the same key is filed as 0: opaque pictures get a
    // value too.
    EXPECT_EQ(png.value(QStringLiteral("image_has_alpha")).toString(), QStringLiteral("1"));
    // Keywords kept only in XMP still reach the IPTC keys.
    const auto xmp = valueMap(ImageIOHelper::shared().valuesFor(f.xmpOnlyJpeg()));
    EXPECT_EQ(xmp.value(QStringLiteral("iptc_keywords")).toString(), QStringLiteral("alpha, beta"));
    EXPECT_EQ(xmp.value(QStringLiteral("iptc_object_name")).toString(), QStringLiteral("Only XMP"));
    // The image without GPS files no gps_ keys.
    for (auto it = xmp.cbegin(); it != xmp.cend(); ++it)
        EXPECT_FALSE(it.key().startsWith(u"gps_")) << it.key().toStdString();
}

// Without an EXIF resolution the file's own header gives it: the JFIF density (inch or centimetre) or
// PNG's pixels per metre. A JFIF aspect ratio is no resolution. Both readers file the same.
TEST(ImageIOHelper, resolutionFromTheFileHeaderWhenExifHasNone)
{
    TempDir dir;
    const struct {
        const char *name;
        QStringList convert; // options before the output name
        QStringList exiftool;
        // A missing key yields an invalid variant whose text is empty, so an empty expectation
        // matches a value that was not filed. For the centimetre row, 100 pixels per centimetre
        // times 2.54 gives 254. PNG holds whole pixels per metre, so 300 per inch is stored as
        // 11811, which converts back to 299.9994 and must still be filed as 300.
        QString expected;    // empty: nothing filed
    } rows[] = {
        {"jfif.jpg", {QStringLiteral("-units"), QStringLiteral("PixelsPerInch"), QStringLiteral("-density"), QStringLiteral("300")}, {}, QStringLiteral("300")},
        {"jfif-cm.jpg", {QStringLiteral("-units"), QStringLiteral("PixelsPerCentimeter"), QStringLiteral("-density"), QStringLiteral("100")}, {}, QStringLiteral("254")},
        {"aspect-only.jpg", {}, {}, QString()},
        {"phys.png", {QStringLiteral("-units"), QStringLiteral("PixelsPerInch"), QStringLiteral("-density"), QStringLiteral("300")}, {}, QStringLiteral("300")},
        {"exif-wins.jpg", {QStringLiteral("-units"), QStringLiteral("PixelsPerInch"), QStringLiteral("-density"), QStringLiteral("300")},
         {QStringLiteral("-IFD0:XResolution=72"), QStringLiteral("-IFD0:YResolution=72"), QStringLiteral("-IFD0:ResolutionUnit=inches")},
         QStringLiteral("72")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = dir.filePath(QString::fromLatin1(row.name));
        ASSERT_EQ(runProgram(QStringLiteral("convert"), QStringList{QStringLiteral("-size"), QStringLiteral("8x8"), QStringLiteral("xc:gray")}
                                                            + row.convert + QStringList{path}),
                  0);
        // Only the last row adds EXIF tags. Its header says 300 and its EXIF says 72, so the
        // result shows which of them wins.
        if (!row.exiftool.isEmpty()) {
            ASSERT_EQ(runProgram(QStringLiteral("exiftool"), QStringList{QStringLiteral("-q"), QStringLiteral("-overwrite_original")}
                                                                 + row.exiftool + QStringList{QStringLiteral("--"), path}),
                      0);
        }
        const auto image = valueMap(ImageIOHelper::shared().valuesFor(path));
        const auto index = valueMap(SpotlightHelper::shared().valuesFor(path));
        EXPECT_EQ(image.value(QStringLiteral("image_dpi_width")).toString(), row.expected);
        EXPECT_EQ(image.value(QStringLiteral("image_dpi_height")).toString(), row.expected);
        // The index reader's resolution is checked by width only, and it must be the same text as
        // the image reader's.
        EXPECT_EQ(index.value(QStringLiteral("resolutionwidthdpi")).toString(), row.expected);
    }
}

// A camera whose clock was not put forward writes times of the hour the clocks skipped. Such a time is read
// as every embedded-date reader reads it (in the offset before the change), not dropped, and with a
// recorded offset it is simply that moment.
TEST(ImageIOHelper, aCaptureTimeOfTheSkippedHourIsStillADate)
{
    // The expected moments hold only in this zone, where clocks went from 02:00 to 03:00 on 28
    // March 2021 and 02:30 did not exist. With the earlier offset of one hour, 02:30 is 01:30 UTC.
    TimeZoneScope zone("Europe/Berlin");
    TempDir dir;
    const struct {
        const char *name;
        QStringList tags;
        // What the index reader must give. It honours the recorded offset: 02:30 at +05:00 is
        // 21:30 UTC on the day before.
        Date expected;
    } rows[] = {
        {"skipped.jpg", {QStringLiteral("-DateTimeOriginal=2021:03:28 02:30:00")}, utc(2021, 3, 28, 1, 30)},
        {"skipped-offset.jpg",
         {QStringLiteral("-DateTimeOriginal=2021:03:28 02:30:00"), QStringLiteral("-OffsetTimeOriginal=+05:00")},
         utc(2021, 3, 27, 21, 30)},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = dir.filePath(QString::fromLatin1(row.name));
        ASSERT_EQ(runProgram(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("8x8"), QStringLiteral("xc:gray"), path}), 0);
        ASSERT_EQ(runProgram(QStringLiteral("exiftool"), QStringList{QStringLiteral("-q"), QStringLiteral("-overwrite_original")}
                                                             + row.tags + QStringList{QStringLiteral("--"), path}),
                  0);
        const auto image = valueMap(ImageIOHelper::shared().valuesFor(path));
        const auto index = valueMap(SpotlightHelper::shared().valuesFor(path));
        // The same moment is expected in both rows, because the image reader files the capture
        // time as local time and leaves the recorded offset aside.
        EXPECT_EQ(image.value(QStringLiteral("exif_date_time_original")).value<Date>(), utc(2021, 3, 28, 1, 30));
        EXPECT_EQ(index.value(QStringLiteral("contentcreationdate")).value<Date>(), row.expected);
    }
}

// IPTC text is UTF-8 where the envelope says so; without that record, text that is not UTF-8 is Latin-1.
TEST(ImageIOHelper, iptcTextWithoutACharacterSetIsLatin1WhenNotUtf8)
{
    TempDir dir;
    // A UTF-8 text that begins with a byte order mark keeps it: it is the value's first character.
    const struct {
        const char *name;
        // In the Latin row the u with two dots is the single byte FC, which is not valid UTF-8
        // before an r, so the fallback applies. In the UTF-8 rows it is C3 BC, and taking that for
        // Latin-1 would give two wrong characters.
        QStringList exiftool;
        QString city;
    } rows[] = {
        {"latin1.jpg", {QStringLiteral("-charset"), QStringLiteral("iptc=Latin")}, QStringLiteral("Z\u00fcrich")},
        {"undeclared-utf8.jpg", {QStringLiteral("-charset"), QStringLiteral("iptc=UTF8")}, QStringLiteral("Z\u00fcrich")},
        {"declared-utf8.jpg", {QStringLiteral("-IPTC:CodedCharacterSet=UTF8")}, QStringLiteral("Z\u00fcrich")},
        {"undeclared-marked.jpg", {QStringLiteral("-charset"), QStringLiteral("iptc=UTF8")}, QStringLiteral("\uFEFFZ\u00fcrich")},
        {"declared-marked.jpg", {QStringLiteral("-IPTC:CodedCharacterSet=UTF8")}, QStringLiteral("\uFEFFZ\u00fcrich")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The same text is written into the file and expected back, so a row differs from its
        // neighbours only in how the bytes are encoded and declared.
        const QString &city = row.city;
        const QString path = dir.filePath(QString::fromLatin1(row.name));
        ASSERT_EQ(runProgram(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("8x8"), QStringLiteral("xc:gray"), path}), 0);
        ASSERT_EQ(runProgram(QStringLiteral("exiftool"), QStringList{QStringLiteral("-q"), QStringLiteral("-overwrite_original")} + row.exiftool
                                                             + QStringList{QStringLiteral("-IPTC:City=") + city, QStringLiteral("--"), path}),
                  0);
        EXPECT_EQ(valueMap(ImageIOHelper::shared().valuesFor(path)).value(QStringLiteral("iptc_city")).toString(), city);
    }
}

// Names whose bytes are not UTF-8 are read like any other: exiv2 opens a JPEG by its name, a HEIF file
// is read whole.
TEST(ImageIOHelper, readsFilesWhoseNamesAreNotUtf8)
{
    const ReaderFixtures &f = ReaderFixtures::shared();
    TempDir dir;
    struct Row {
        QString source;
        QByteArray rawName;
    };
    // In the first name E9 is followed by a space where UTF-8 needs a continuation byte, and FF,
    // FE and FD never occur in UTF-8, so decoding either name as UTF-8 and encoding it again would
    // lose the file.
    const Row rows[] = {
        {f.jpeg(), QByteArray("caf\xe9 \xff.jpg")},
        {f.heic(), QByteArray("\xfe\xfd.heic")},
    };
    for (const Row &row : rows) {
        // The trace shows the name in hex because its raw bytes are not printable text.
        SCOPED_TRACE(row.rawName.toHex().toStdString());
        const QString path = copyUnderRawName(row.source, dir, row.rawName);
        ASSERT_FALSE(path.isEmpty());
        const auto values = valueMap(ImageIOHelper::shared().valuesFor(path));
        // Equal maps show that the name changes nothing in what is read. Two empty maps would be
        // equal as well, so the camera make is checked afterwards.
        EXPECT_EQ(values, valueMap(ImageIOHelper::shared().valuesFor(row.source)));
        EXPECT_EQ(values.value(QStringLiteral("tiff_make")).toString(), exiftoolValue(row.source, QStringLiteral("-Make")));
    }
}

TEST(ImageIOHelper, extensionsAndStore)
{
    const ReaderFixtures &f = ReaderFixtures::shared();
    TempDir dir;
    // Upper-case extension: read.
    const QString upper = dir.filePath(QStringLiteral("PHOTO.JPG"));
    ASSERT_TRUE(QFile::copy(f.jpeg(), upper));
    EXPECT_FALSE(ImageIOHelper::shared().valuesFor(upper).empty());
    // A picture under a name the reader does not take: nothing.
    const QString text = dir.filePath(QStringLiteral("photo.txt"));
    // The bytes are those of a readable JPEG, so the extension alone decides that nothing is
    // returned.
    ASSERT_TRUE(QFile::copy(f.jpeg(), text));
    EXPECT_TRUE(ImageIOHelper::shared().valuesFor(text).empty());
    // m4b is accepted, but no image is made of a non-image.
    const QString book = dir.filePath(QStringLiteral("book.m4b"));
    ASSERT_TRUE(QFile::copy(f.mp4(), book));
    // Being on the list of accepted types only lets a file through to be examined. The content
    // still has to be a picture for values to come out.
    EXPECT_TRUE(ImageIOHelper::shared().supportedFileTypes().contains(QStringLiteral("m4b")));
    EXPECT_TRUE(ImageIOHelper::shared().valuesFor(book).empty());

    // Filing goes to the imageIO source and sets no "retrieved" flag of its own.
    ImageIOHelper::shared().retrieveAndStoreAllTagsFor(upper);
    MetadataStorage &store = MetadataStorage::shared();
    EXPECT_EQ(store.getStringValue(upper, QStringLiteral("exif_f_number"), MetadataSource::imageIO), QStringLiteral("2.8"));
    EXPECT_NE(store.getTimeIntervalValue(upper, QStringLiteral("exif_date_time_original"), MetadataSource::imageIO),
              Date::distantPastSeconds);
    EXPECT_FALSE(store.boolValueExistsAndIsTrue(upper, QStringLiteral("retrieved"), MetadataSource::imageIO));
}

namespace {

void appendBigEndian(QByteArray &bytes, quint32 value)
{
    // The highest byte goes first, as ICC profiles require: 144 is appended as 00 00 00 90.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xFF));
}

// A small version 2 display profile with only a description tag.
QByteArray profileDescribedAs(const QByteArray &description)
{
    QByteArray tag("desc");
    appendBigEndian(tag, 0);
    // The stored length includes the closing NUL, so a text of 20 characters is announced as 21.
    appendBigEndian(tag, quint32(description.size() + 1));
    tag.append(description).append('\0');
    tag.append(QByteArray(12 + 67, '\0')); // empty Unicode and ScriptCode parts
    // The header is 128 zero bytes in which a few fields are filled. The replacements are as long
    // as what they replace, otherwise the tag table after it would shift.
    QByteArray profile(128, '\0');
    profile.replace(8, 4, QByteArray("\x02\x10\x00\x00", 4));
    profile.replace(12, 12, "mntrRGB XYZ ");
    profile.replace(36, 4, "acsp");
    appendBigEndian(profile, 1);
    profile.append("desc");
    // The tag's data starts at 144: the 128-byte header, a 4-byte tag count and one 12-byte table
    // entry. A second tag would move it by another 12.
    appendBigEndian(profile, 128 + 4 + 12);
    appendBigEndian(profile, quint32(tag.size()));
    profile.append(tag);
    QByteArray size;
    // The total size opens the profile but is known only once the tag is appended, so it is put in
    // last. For the 20-character text the tag takes 112 bytes and the profile 256.
    appendBigEndian(size, quint32(profile.size()));
    profile.replace(0, 4, size);
    return profile;
}

} // namespace

TEST(ImageFacts, iccProfileDescription)
{
    TempDir dir;
    const QString profilePath = dir.filePath(QStringLiteral("described.icc"));
    QFile profileFile(profilePath);
    ASSERT_TRUE(profileFile.open(QIODevice::WriteOnly));
    profileFile.write(profileDescribedAs("Test Display Profile"));
    // Closing flushes the profile to disk; exiftool reads it by name further down.
    profileFile.close();
    const QString path = dir.filePath(QStringLiteral("profiled.jpg"));
    ASSERT_EQ(runProgram(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("8x8"), QStringLiteral("xc:red"), path}), 0);
    ASSERT_EQ(runProgram(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                      QStringLiteral("-ICC_Profile<=") + profilePath, QStringLiteral("--"), path}),
              0);
    // exiftool must understand the handmade profile first. If it does not, the fault lies in the
    // bytes built here and not in the reader.
    const QString expected = exiftoolValue(path, QStringLiteral("-ProfileDescription"));
    ASSERT_EQ(expected, QStringLiteral("Test Display Profile"));
    const auto values = valueMap(ImageIOHelper::shared().valuesFor(path));
    EXPECT_EQ(values.value(QStringLiteral("image_profile_name")).toString(), expected);
    // Damaged tables give no description and read nothing outside the profile.
    QByteArray damaged = profileDescribedAs("x");
    // This is the top byte of the tag's offset, in the second field of the table entry. It turns
    // 144 into 0x7F000090, far beyond the end of the profile.
    damaged[128 + 4 + 4] = char(0x7F);
    EXPECT_TRUE(iccProfileDescription(damaged).isEmpty());
    // At 140 bytes the table entry ends before its size field, so the table itself is cut as well.
    EXPECT_TRUE(iccProfileDescription(damaged.left(140)).isEmpty());
}

// A TIFF tag may hold any number of any type: sample facts and a GPS time that no integer holds are no
// facts and no values, and reading them is defined.
TEST(ImageFacts, numbersNoIntegerHoldsAreNoValues)
{
    // A little-endian TIFF header whose first directory starts at byte 8. The length is passed
    // because the literal holds NUL bytes.
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    const auto put16 = [&](quint16 v) { tiff.append(char(v & 0xFF)).append(char(v >> 8)); };
    // The low half goes first, so a small number written as 32 bits also reads correctly as a
    // 16-bit value in the first two bytes of the field. The SHORT entries below rely on that.
    const auto put32 = [&](quint32 v) { put16(quint16(v & 0xFFFF)); put16(quint16(v >> 16)); };
    // Writes the 12 bytes of a directory entry. The last argument is the value itself when it fits
    // in four bytes, otherwise its offset from the start of the file.
    const auto entry = [&](quint16 tag, quint16 type, quint32 count, quint32 value) {
        put16(tag);
        put16(type);
        put32(count);
        put32(value);
    };
    const float photometric = -1.8e38f;
    // The first directory (9 entries) ends at 122, the GPS one (2 entries) at 152; its values follow.
    put16(9);
    entry(0x0100, 3, 1, 1);
    entry(0x0101, 3, 1, 1);
    // Fits an unsigned 32-bit field but exceeds 2147483647, the largest int.
    entry(0x0102, 4, 1, 2567050000u); // BitsPerSample
    // The float's bit pattern is stored unchanged, so a reader that honours the type sees -1.8e38,
    // a number no integer type can take.
    entry(0x0106, 11, 1, std::bit_cast<quint32>(photometric));
    // The single pixel byte lies at 188, after the three doubles (152 to 175) and the 12 bytes of
    // the date.
    entry(0x0111, 4, 1, 188);
    entry(0x0115, 3, 1, 1);
    entry(0x0116, 3, 1, 1);
    entry(0x0117, 4, 1, 1);
    // Points to the GPS directory, which must therefore follow this one directly: 8 + 2 + 9 * 12 +
    // 4 = 122.
    entry(0x8825, 4, 1, 122);
    put32(0);
    put16(2);
    entry(0x0007, 12, 3, 152); // GPSTimeStamp as doubles
    entry(0x001D, 2, 11, 176);
    put32(0);
    // The first two are far outside any 64-bit range. 1e19 is the narrow case: above the signed
    // limit of about 9.22e18, yet still within the unsigned one.
    for (const double part : {1e30, -1e300, 1e19}) {
        const quint64 bits = std::bit_cast<quint64>(part);
        // The low half comes first, to keep the little-endian order of the file.
        put32(quint32(bits));
        put32(quint32(bits >> 32));
    }
    // The date counts 11 bytes with its NUL. One more byte pads it to 12, and then comes the
    // pixel.
    tiff.append("2020:01:01\0\0", 12).append('\x80');
    // Guards the offsets worked out by hand: an added or dropped entry changes the size and fails
    // here, before the reader is blamed.
    ASSERT_EQ(189, tiff.size());

    const std::optional<ImageFacts> facts = readImageFacts(tiff);
    // Unusable tags must not make the whole picture unreadable. Only the facts they would have
    // given are left out.
    ASSERT_TRUE(facts);
    EXPECT_FALSE(facts->bitsPerComponent);
    EXPECT_TRUE(facts->colorModel.isEmpty());
    const auto values = valueMap(ImageIOHelper::extract(*facts));
    EXPECT_FALSE(values.contains(QStringLiteral("image_depth")));
    EXPECT_FALSE(values.contains(QStringLiteral("gps_time_stamp")));
    EXPECT_TRUE(values.contains(QStringLiteral("image_pixel_width"))) << "the rest of the file is read";
}
