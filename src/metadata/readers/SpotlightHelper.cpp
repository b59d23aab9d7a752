/*
 * Gathers a file's attributes, MIME type and embedded image or media facts into one IndexItem and
 * derives the metadata values from it. makeIndexItem comes first; valuesFor then walks four tables
 * whose getters take the item and return nothing when the file lacks the value. Table order and
 * row order decide the order of the result. getContentCreateDate and getItemCopyright build an
 * item of their own and use the same getters as the tables, so their answers agree with valuesFor.
 */
#include "metadata/readers/SpotlightHelper.h"

#include "metadata/dates/DateTimeOriginalParser.h"
#include "metadata/readers/ImageFacts.h"
#include "metadata/readers/MediaFacts.h"
#include "metadata/readers/ReaderText.h"
#include "platform/Log.h"
#include "platform/files/FileAttributes.h"
#include "platform/files/WhereFroms.h"
#include "shell/text/StringUtilities.h"
#include "shell/time/DurationFormatting.h"

#include <QDateTime>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <initializer_list>

namespace varnelle {

namespace {

using RoundingPolicy = SpotlightHelper::RoundingPolicy;

// Everything known about one file, gathered once per retrieval.
struct IndexItem {
    // Kept because the "wherefroms" row looks the file up again by its path.
    QString path;
    FileAttributeSet attributes;
    // Stays empty when the content was not asked for or the file is not a regular one.
    QString mimeType;
    // At most one of image and media is set, as the MIME type leads to one reader or the other.
    std::optional<ImageFacts> image;
    std::optional<MediaFacts> media;
};

// Returns nothing only when the attributes cannot be read. A folder still gives an item, with its
// attributes alone, so its date rows can be filled while image and media getters find nothing.
std::optional<IndexItem> makeIndexItem(const QString &path, bool withContent)
{
    std::optional<FileAttributeSet> attributes = FileAttributes::read(path);
    if (!attributes)
        return std::nullopt;
    IndexItem item;
    item.path = path;
    item.attributes = *attributes;
    if (!withContent || attributes->fileType != FileKind::regular)
        return item;
    // Built once and shared by later calls; QMimeDatabase may be used from several threads. It can
    // look at the content as well as the name, so a file with a missing extension may still be
    // recognised.
    static const QMimeDatabase database;
    item.mimeType = database.mimeTypeForFile(path).name();
    if (item.mimeType.startsWith(u"image/"))
        item.image = readImageFacts(path);
    else if (item.mimeType.startsWith(u"video/") || item.mimeType.startsWith(u"audio/")) {
        // Filled only when the FFmpeg libraries cannot be used. The reason is logged and the item
        // goes on without media facts, so the attribute rows still appear.
        QString problem;
        item.media = readMediaFacts(path, true, &problem);
        if (!problem.isEmpty())
            systemLog(problem);
    }
    return item;
}

// The first embedded image value among the names, as text (a list joined).
std::optional<QString> imageText(const IndexItem &item, std::initializer_list<const char *> keys)
{
    if (!item.image)
        return std::nullopt;
    for (const char *key : keys) {
        const ImageValue *value = item.image->value(key);
        if (!value)
            continue;
        // An empty text or a value of another kind does not end the search; the next name gets its
        // turn.
        if (value->kind == ImageValue::Kind::text && !value->texts.value(0).isEmpty())
            return value->texts.value(0);
        if (value->kind == ImageValue::Kind::texts && !value->texts.isEmpty())
            return asCommaSeparatedString(value->texts);
    }
    return std::nullopt;
}

// Unlike imageText, this keeps the entries apart and stops at the first name that holds text,
// without checking whether the text is empty.
QStringList imageTexts(const IndexItem &item, std::initializer_list<const char *> keys)
{
    if (!item.image)
        return {};
    for (const char *key : keys) {
        const ImageValue *value = item.image->value(key);
        if (value && (value->kind == ImageValue::Kind::text || value->kind == ImageValue::Kind::texts))
            return value->texts;
    }
    return {};
}

// The index picks one component of a value with several numbers, the first by default. A value of
// another kind, or one with too few numbers, gives nothing.
std::optional<double> imageNumber(const IndexItem &item, const char *key, std::size_t index = 0)
{
    if (!item.image)
        return std::nullopt;
    const ImageValue *value = item.image->value(key);
    if (!value || value->kind != ImageValue::Kind::numbers || value->numbers.size() <= index)
        return std::nullopt;
    return value->numbers[index];
}

// A container tag by libavformat's name, also under the QuickTime metadata prefix.
std::optional<QString> mediaTag(const IndexItem &item, std::initializer_list<const char *> keys)
{
    if (!item.media)
        return std::nullopt;
    // The order of the names ranks them: an earlier name wins even when a later one stands first
    // in the container.
    for (const char *key : keys) {
        const QString plain = QString::fromLatin1(key);
        const QString quickTime = QStringLiteral("com.apple.quicktime.") + plain;
        // For "make" both "make" and "com.apple.quicktime.make" match. The comparison is
        // case-sensitive, and an empty tag is passed over.
        for (const auto &[name, value] : item.media->metadata)
            if ((name == plain || name == quickTime) && !value.isEmpty())
                return value;
    }
    return std::nullopt;
}

// Both arguments are worked out before the call, so the second lookup runs even when the first has
// a value.
std::optional<QString> either(std::optional<QString> a, std::optional<QString> b)
{
    return a ? a : b;
}

// Signed decimal degrees from the GPS block: the reference says the hemisphere.
std::optional<double> signedGpsDegrees(const IndexItem &item, const char *key, const char *referenceKey)
{
    if (!item.image)
        return std::nullopt;
    const ImageValue *value = item.image->value(key);
    if (!value || value->kind != ImageValue::Kind::numbers || value->numbers.empty())
        return std::nullopt;
    double degrees = value->numbers[0];
    // Three numbers are degrees, minutes and seconds: 48, 51 and 27.72 give 48 + 0.85 + 0.0077 =
    // 48.8577. With another count the first number alone is used.
    if (value->numbers.size() == 3)
        degrees += value->numbers[1] / 60 + value->numbers[2] / 3600;
    // A missing reference leaves the value positive, which means north or east.
    const QString reference = imageText(item, {referenceKey}).value_or(QString()).trimmed().toUpper();
    if (reference.startsWith(u'S') || reference.startsWith(u'W'))
        degrees = -degrees;
    return degrees;
}

// A movie's ISO 6709 location ("+48.8577+002.2950+035.000/"): latitude, longitude, altitude.
std::optional<double> isoLocationPart(const IndexItem &item, int part)
{
    // The part is the number of the capture group below: 1 for latitude, 2 for longitude, 3 for
    // altitude.
    const std::optional<QString> location = mediaTag(item, {"location.ISO6709", "location"});
    if (!location)
        return std::nullopt;
    static const QRegularExpression expression(
        QStringLiteral("^([+-]\\d+(?:\\.\\d+)?)([+-]\\d+(?:\\.\\d+)?)([+-]\\d+(?:\\.\\d+)?)?"));
    const QRegularExpressionMatch match = expression.match(*location);
    // The altitude is optional. For "+48.8577+002.2950/" group 3 starts at -1, and without this
    // test its empty text would be read as an altitude of 0.
    if (!match.hasMatch() || match.capturedStart(part) < 0)
        return std::nullopt;
    return match.captured(part).toDouble();
}

// The pointer leads into item.media and is valid only as long as the item. Attached cover pictures
// were already left out by readMediaFacts, so a song with a cover has no video stream here.
const MediaFacts::Stream *firstStream(const IndexItem &item, bool video)
{
    if (!item.media)
        return nullptr;
    for (const MediaFacts::Stream &stream : item.media->streams)
        if (video ? stream.isVideo : stream.isAudio)
            return &stream;
    return nullptr;
}

// MediaFacts uses 0 for a size or rate it does not know; this turns it into no value, so no row is
// filed for it.
std::optional<double> positive(qint64 value)
{
    return value > 0 ? std::optional<double>(double(value)) : std::nullopt;
}

// The image's own size comes first, then that of the first video stream. A sound file has neither
// and gives nothing.
std::optional<double> pixelWidth(const IndexItem &item)
{
    if (item.image && item.image->pixelWidth)
        return *item.image->pixelWidth;
    if (const MediaFacts::Stream *video = firstStream(item, true))
        return positive(video->width);
    return std::nullopt;
}

std::optional<double> pixelHeight(const IndexItem &item)
{
    if (item.image && item.image->pixelHeight)
        return *item.image->pixelHeight;
    if (const MediaFacts::Stream *video = firstStream(item, true))
        return positive(video->height);
    return std::nullopt;
}

// Gives nothing when the tag is absent or cannot be taken apart, which lets contentCreationDate
// try the next source.
std::optional<Date> imageCaptureDate(const IndexItem &item)
{
    const std::optional<QString> text = imageText(item, {"Exif.Photo.DateTimeOriginal"});
    if (!text)
        return std::nullopt;
    const auto parts = exifDateTimeParts(*text);
    if (!parts)
        return std::nullopt;
    // With a recorded offset the moment is known; without one the camera's clock is taken as local time.
    std::optional<QTimeZone> zone;
    if (const std::optional<QString> offset = imageText(item, {"Exif.Photo.OffsetTimeOriginal"})) {
        // Only a sign, two digits, a colon and two digits are accepted. Text in another form
        // leaves the zone unset, just as if no offset had been recorded.
        static const QRegularExpression form(QStringLiteral("^([+-])(\\d\\d):(\\d\\d)$"));
        const QRegularExpressionMatch match = form.match(offset->trimmed());
        if (match.hasMatch()) {
            // "+02:00" gives 7200 seconds. "-05:30" gives -(18000 + 1800) = -19800, as the sign
            // applies to hours and minutes together.
            const int seconds = (match.captured(2).toInt() * 3600 + match.captured(3).toInt() * 60)
                * (match.captured(1) == u"-" ? -1 : 1);
            // QTimeZone accepts a limited range of offsets; one such as "+99:00" is not valid and
            // is ignored.
            if (const QTimeZone written(seconds); written.isValid())
                zone = written;
        }
    }
    return wallClockDate(parts->first, parts->second, zone);
}

// The "creationdate" tag, plain or with the QuickTime prefix, outranks "creation_time".
std::optional<Date> mediaCreationDate(const IndexItem &item)
{
    const std::optional<QString> text = mediaTag(item, {"creationdate", "creation_time"});
    if (!text)
        return std::nullopt;
    QDateTime dateTime = QDateTime::fromString(*text, Qt::ISODateWithMs);
    // Text that fails the form with milliseconds gets a second try in the plain ISO form. When
    // both fail there is no date, and contentCreationDate moves on to the file's attributes.
    if (!dateTime.isValid())
        dateTime = QDateTime::fromString(*text, Qt::ISODate);
    if (!dateTime.isValid())
        return std::nullopt;
    return Date::fromQDateTime(dateTime);
}

// Ranks the sources from the most to the least telling: the capture date inside an image, the date
// in a media container, then the creation date among the file's attributes, which copying a file
// can change.
std::optional<Date> contentCreationDate(const IndexItem &item)
{
    if (std::optional<Date> date = imageCaptureDate(item))
        return date;
    if (std::optional<Date> date = mediaCreationDate(item))
        return date;
    return item.attributes.creationDateValue();
}

std::optional<QString> copyrightText(const IndexItem &item)
{
    return either(imageText(item, {"Exif.Image.Copyright", "Iptc.Application2.Copyright", "Xmp.dc.rights"}),
                  mediaTag(item, {"copyright"}));
}

// Exif keeps the version as four ASCII digits in a block of raw bytes. Another length, or a byte
// that is not a digit, gives nothing rather than a half-read version.
std::optional<QString> exifVersionText(const IndexItem &item)
{
    if (!item.image)
        return std::nullopt;
    const ImageValue *value = item.image->value("Exif.Photo.ExifVersion");
    if (!value || value->kind != ImageValue::Kind::data || value->data.size() != 4)
        return std::nullopt;
    for (const char c : value->data)
        if (c < '0' || c > '9')
            return std::nullopt;
    // "0232" is version 2.3.2, "0230" version 2.3.
    QString text = QString::number(value->data.left(2).toInt()) + u'.' + QChar(value->data[2]);
    if (value->data[3] != '0')
        text += u'.' + QChar(value->data[3]);
    return text;
}

std::optional<QString> gpsVersionText(const IndexItem &item)
{
    if (!item.image)
        return std::nullopt;
    const ImageValue *value = item.image->value("Exif.GPSInfo.GPSVersionID");
    if (!value || value->kind != ImageValue::Kind::numbers || value->numbers.empty())
        return std::nullopt;
    QStringList parts;
    for (double n : value->numbers)
        parts << readerNumberText(n);
    return parts.join(u'.');
}

// Needs both the date stamp and a time of exactly three numbers; with either one missing nothing
// is filed.
std::optional<QString> gpsTimestamp(const IndexItem &item)
{
    const std::optional<QString> day = imageText(item, {"Exif.GPSInfo.GPSDateStamp"});
    if (!day || !item.image)
        return std::nullopt;
    const ImageValue *time = item.image->value("Exif.GPSInfo.GPSTimeStamp");
    if (!time || time->kind != ImageValue::Kind::numbers || time->numbers.size() != 3)
        return std::nullopt;
    // The fraction is cut off, not rounded: "2024:06:01" with 9, 5 and 7.8 gives "2024:06:01
    // 09:05:07". Numbers too large for the integer type, infinities and not-a-number give no
    // value, as converting them would be undefined.
    const std::optional<qint64> hours = readerWholeNumber<qint64>(time->numbers[0]);
    const std::optional<qint64> minutes = readerWholeNumber<qint64>(time->numbers[1]);
    const std::optional<qint64> seconds = readerWholeNumber<qint64>(time->numbers[2]);
    if (!hours || !minutes || !seconds)
        return std::nullopt;
    return QStringLiteral("%1 %2:%3:%4")
        .arg(*day)
        .arg(*hours, 2, 10, QChar(u'0'))
        .arg(*minutes, 2, 10, QChar(u'0'))
        .arg(*seconds, 2, 10, QChar(u'0'));
}

// In this and the next three row types the key is what the value is filed under, and get works it
// out from the item. As get is a plain function pointer, a lambda in the tables must not capture
// anything.
struct TextRow {
    const char *key;
    std::optional<QString> (*get)(const IndexItem &);
};
// Here an empty list means that there is no value. valuesFor joins the others into one text.
struct ListRow {
    const char *key;
    QStringList (*get)(const IndexItem &);
};
// The policy is handed to numberText; the "duration" row is the one that rounds.
struct NumberRow {
    const char *key;
    std::optional<double> (*get)(const IndexItem &);
    RoundingPolicy policy;
};
// These values are filed as dates, not as text.
struct DateRow {
    const char *key;
    std::optional<Date> (*get)(const IndexItem &);
};

// The index attributes and where this stand-in finds each; rows without a Linux source are absent.
const TextRow textRows[] = {
    {"copyright", copyrightText},
    {"title", [](const IndexItem &i) { return either(imageText(i, {"Xmp.dc.title", "Iptc.Application2.ObjectName"}), mediaTag(i, {"title"})); }},
    {"comment", [](const IndexItem &i) { return mediaTag(i, {"comment"}); }},
    {"colorspace", [](const IndexItem &i) -> std::optional<QString> {
         // An empty colour model means that none was found, so the row is left out.
         if (!i.image || i.image->colorModel.isEmpty())
             return std::nullopt;
         return i.image->colorModel;
     }},
    {"make", [](const IndexItem &i) { return either(imageText(i, {"Exif.Image.Make"}), mediaTag(i, {"make"})); }},
    {"model", [](const IndexItem &i) { return either(imageText(i, {"Exif.Image.Model"}), mediaTag(i, {"model"})); }},
    {"colorprofilename", [](const IndexItem &i) -> std::optional<QString> {
         if (!i.image || i.image->profileName.isEmpty())
             return std::nullopt;
         return i.image->profileName;
     }},
    {"lensmodel", [](const IndexItem &i) { return imageText(i, {"Exif.Photo.LensModel", "Xmp.aux.Lens"}); }},
    {"headline", [](const IndexItem &i) { return imageText(i, {"Iptc.Application2.Headline", "Xmp.photoshop.Headline"}); }},
    {"album", [](const IndexItem &i) { return mediaTag(i, {"album"}); }},
    {"editorialInstructions", [](const IndexItem &i) { return imageText(i, {"Iptc.Application2.SpecialInstructions", "Xmp.photoshop.Instructions"}); }},
    {"city", [](const IndexItem &i) { return imageText(i, {"Iptc.Application2.City", "Xmp.photoshop.City"}); }},
    {"stateorprovince", [](const IndexItem &i) { return imageText(i, {"Iptc.Application2.ProvinceState", "Xmp.photoshop.State"}); }},
    {"country", [](const IndexItem &i) { return imageText(i, {"Iptc.Application2.CountryName", "Xmp.photoshop.Country"}); }},
    {"gpstrack", [](const IndexItem &i) -> std::optional<QString> {
         // Sits among the text rows, so the number is written out here by readerNumberText and the
         // rounding policies do not apply.
         const std::optional<double> track = imageNumber(i, "Exif.GPSInfo.GPSTrack");
         return track ? std::optional<QString>(readerNumberText(*track)) : std::nullopt;
     }},
    {"exifgpsversion", gpsVersionText},
    {"exifversion", exifVersionText},
    {"contenttype", [](const IndexItem &i) -> std::optional<QString> {
         // Empty for a folder, whose type is not looked up.
         if (i.mimeType.isEmpty())
             return std::nullopt;
         return i.mimeType;
     }},
    {"timestamp", gpsTimestamp},
};

const ListRow listRows[] = {
    {"keywords", [](const IndexItem &i) {
         QStringList list = imageTexts(i, {"Iptc.Application2.Keywords", "Xmp.dc.subject"});
         // Only when the image gave no list is the container tag split at its commas. Empty parts
         // are dropped and spaces stay: "sea, sun,,sky" gives "sea", " sun" and "sky".
         if (list.isEmpty())
             if (const std::optional<QString> keywords = mediaTag(i, {"keywords"}))
                 list = keywords->split(u',', Qt::SkipEmptyParts);
         return list;
     }},
    {"authors", [](const IndexItem &i) {
         QStringList list = imageTexts(i, {"Exif.Image.Artist", "Iptc.Application2.Byline", "Xmp.dc.creator"});
         // The container tag becomes a single entry and is not split, so a comma inside a name
         // does no harm here.
         if (list.isEmpty())
             if (const std::optional<QString> artist = mediaTag(i, {"artist", "author"}))
                 list << *artist;
         return list;
     }},
    {"codecs", [](const IndexItem &i) {
         QStringList list;
         // Each codec is listed once, in stream order: a movie with one h264 and two aac streams
         // gives "h264" and "aac".
         if (i.media)
             for (const MediaFacts::Stream &stream : i.media->streams)
                 if (!stream.codecName.isEmpty() && !list.contains(stream.codecName))
                     list << stream.codecName;
         return list;
     }},
    {"wherefroms", [](const IndexItem &i) { return whereFroms(i.path); }},
    {"mediatypes", [](const IndexItem &i) {
         // A movie with sound gives both words, "Video" first; a file without media streams gives
         // an empty list and no row.
         QStringList list;
         if (firstStream(i, true))
             list << QStringLiteral("Video");
         if (firstStream(i, false))
             list << QStringLiteral("Sound");
         return list;
     }},
};

const NumberRow numberRows[] = {
    {"pixelheight", pixelHeight, RoundingPolicy::dontRound},
    {"pixelwidth", pixelWidth, RoundingPolicy::dontRound},
    {"pixelcount", [](const IndexItem &i) -> std::optional<double> {
         // Both sides must be known: 4000 by 3000 gives 12000000.
         const std::optional<double> w = pixelWidth(i);
         const std::optional<double> h = pixelHeight(i);
         return w && h ? std::optional<double>(*w * *h) : std::nullopt;
     }, RoundingPolicy::dontRound},
    {"imagedirection", [](const IndexItem &i) { return imageNumber(i, "Exif.GPSInfo.GPSImgDirection"); }, RoundingPolicy::dontRound},
    {"longitude", [](const IndexItem &i) {
         const std::optional<double> d = signedGpsDegrees(i, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef");
         // Part 2, because ISO 6709 puts the latitude before the longitude.
         return d ? d : isoLocationPart(i, 2);
     }, RoundingPolicy::dontRound},
    {"latitude", [](const IndexItem &i) {
         const std::optional<double> d = signedGpsDegrees(i, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef");
         return d ? d : isoLocationPart(i, 1);
     }, RoundingPolicy::dontRound},
    {"altitude", [](const IndexItem &i) -> std::optional<double> {
         if (const std::optional<double> altitude = imageNumber(i, "Exif.GPSInfo.GPSAltitude")) {
             const std::optional<double> reference = imageNumber(i, "Exif.GPSInfo.GPSAltitudeRef");
             // A reference of 1 means below sea level, so 35 becomes -35. A missing reference
             // counts as above it.
             return reference && *reference == 1 ? -*altitude : *altitude;
         }
         return isoLocationPart(i, 3);
     }, RoundingPolicy::dontRound},
    {"speed", [](const IndexItem &i) { return imageNumber(i, "Exif.GPSInfo.GPSSpeed"); }, RoundingPolicy::dontRound},
    {"exposureprogram", [](const IndexItem &i) { return imageNumber(i, "Exif.Photo.ExposureProgram"); }, RoundingPolicy::dontRound},
    {"fnumber", [](const IndexItem &i) { return imageNumber(i, "Exif.Photo.FNumber"); }, RoundingPolicy::dontRound},
    {"duration", [](const IndexItem &i) -> std::optional<double> {
         return i.media ? i.media->durationSeconds : std::nullopt;
     }, RoundingPolicy::roundToOneDecimal},
    {"isospeed", [](const IndexItem &i) { return imageNumber(i, "Exif.Photo.ISOSpeedRatings"); }, RoundingPolicy::dontRound},
    {"focallength", [](const IndexItem &i) { return imageNumber(i, "Exif.Photo.FocalLength"); }, RoundingPolicy::dontRound},
    {"aperature", [](const IndexItem &i) { return imageNumber(i, "Exif.Photo.ApertureValue"); }, RoundingPolicy::dontRound},
    {"bitspersample", [](const IndexItem &i) -> std::optional<double> {
         // For an image this is the depth of one colour component, for a movie or sound file that
         // of the first audio stream's samples.
         if (i.image && i.image->bitsPerComponent)
             return *i.image->bitsPerComponent;
         if (const MediaFacts::Stream *audio = firstStream(i, false))
             return positive(audio->bitsPerSample);
         return std::nullopt;
     }, RoundingPolicy::dontRound},
    {"exposuretimeseconds", [](const IndexItem &i) { return imageNumber(i, "Exif.Photo.ExposureTime"); }, RoundingPolicy::dontRound},
    {"resolutionwidthdpi", [](const IndexItem &i) { return i.image ? i.image->dotsPerInchWidth : std::nullopt; }, RoundingPolicy::dontRound},
    {"resolutionheightdpi", [](const IndexItem &i) { return i.image ? i.image->dotsPerInchHeight : std::nullopt; }, RoundingPolicy::dontRound},
    {"totalbitrate", [](const IndexItem &i) -> std::optional<double> {
         return i.media ? positive(i.media->bitRate) : std::nullopt;
     }, RoundingPolicy::dontRound},
    {"videobitrate", [](const IndexItem &i) -> std::optional<double> {
         // Only the first video stream counts, and a rate of 0 means unknown. The audio row below
         // works the same way.
         const MediaFacts::Stream *video = firstStream(i, true);
         return video ? positive(video->bitRate) : std::nullopt;
     }, RoundingPolicy::dontRound},
    {"audiobitrate", [](const IndexItem &i) -> std::optional<double> {
         const MediaFacts::Stream *audio = firstStream(i, false);
         return audio ? positive(audio->bitRate) : std::nullopt;
     }, RoundingPolicy::dontRound},
};

const DateRow dateRows[] = {
    {"contentmodificationdate", [](const IndexItem &i) -> std::optional<Date> { return i.attributes.modificationDateValue(); }},
    {"contentcreationdate", contentCreationDate},
};

// Must stay equal to the key of the "duration" row: valuesFor compares the two to decide when to
// add the readable duration.
const QString durationKey = QStringLiteral("duration");
const QString humanReadableDurationKey = QStringLiteral("human_readable_duration");

} // namespace

// Created at the first call and not deleted, so code that still runs while the program exits can
// use it.
SpotlightHelper &SpotlightHelper::shared()
{
    static SpotlightHelper *instance = new SpotlightHelper;
    return *instance;
}

// Under roundToOneDecimal 12.34 gives "12.3" and 90.04 gives "90". Whole numbers take the early
// return under either policy, and so do infinities and not-a-number.
QString SpotlightHelper::numberText(double value, RoundingPolicy policy)
{
    if (!std::isfinite(value))
        return readerNumberText(value);
    if (std::trunc(value) == value || policy == RoundingPolicy::dontRound)
        return readerNumberText(value);
    // At most one fraction digit, no grouping; "90.0" is written "90".
    QString text = QString::number(value, 'f', 1);
    if (text.endsWith(QStringLiteral(".0")))
        text.chop(2);
    // A small negative value such as -0.04 is written "-0.0" and loses its ending above, which
    // would leave "-0".
    if (text == u"-0")
        text = QStringLiteral("0");
    return text;
}

// Gives an empty result when the attributes cannot be read. Otherwise texts come first, then
// lists, numbers and dates; a row without a value is skipped, so no key is filed with an empty
// text.
std::vector<ReaderValue> SpotlightHelper::valuesFor(const QString &path) const
{
    const std::optional<IndexItem> item = makeIndexItem(path, true);
    if (!item)
        return {};
    std::vector<ReaderValue> values;
    for (const TextRow &row : textRows)
        if (const std::optional<QString> text = row.get(*item); text && !text->isEmpty())
            values.push_back({QString::fromLatin1(row.key), *text});
    for (const ListRow &row : listRows)
        if (const QStringList list = row.get(*item); !list.isEmpty())
            values.push_back({QString::fromLatin1(row.key), asCommaSeparatedString(list)});
    for (const NumberRow &row : numberRows) {
        const std::optional<double> number = row.get(*item);
        // Infinity and not-a-number are dropped here, before they could become text or reach the
        // duration formatting.
        if (!number || !std::isfinite(*number))
            continue;
        const QString key = QString::fromLatin1(row.key);
        values.push_back({key, numberText(*number, row.policy)});
        // The readable form follows its number directly and is made from the unrounded seconds,
        // not from the text rounded to one decimal.
        if (key == durationKey)
            values.push_back({humanReadableDurationKey, formatAsDaysAndHoursAndMinutes(*number)});
    }
    for (const DateRow &row : dateRows)
        if (const std::optional<Date> date = row.get(*item))
            values.push_back({QString::fromLatin1(row.key), *date});
    return values;
}

// Returns distantPast both for a file whose attributes cannot be read and for one without a date,
// so a caller cannot tell the two apart.
Date SpotlightHelper::getContentCreateDate(const QString &path) const
{
    // The content has to be read as well, since the preferred dates are stored inside the file.
    const std::optional<IndexItem> item = makeIndexItem(path, true);
    if (!item)
        return Date::distantPast();
    return contentCreationDate(*item).value_or(Date::distantPast());
}

std::optional<QString> SpotlightHelper::getItemCopyright(const QString &path) const
{
    const std::optional<IndexItem> item = makeIndexItem(path, true);
    if (!item)
        return std::nullopt;
    std::optional<QString> text = copyrightText(*item);
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

} // namespace varnelle
