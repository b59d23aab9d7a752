/*
 * Turns the facts of an image into a list of store keys and values, driven by tables with one row
 * per key. A path is first checked against the format table, then read by readImageFacts, and
 * extract runs the five tables over the result in a fixed order, which is also the order of the
 * output. For each row, extractRows either parses a date or asks textFor for a text, and a row
 * without a usable value adds nothing. Apart from the shared instance and its list of file types
 * the code keeps no state, so extract depends on its argument alone.
 */
#include "metadata/readers/ImageIOHelper.h"

#include "metadata/dates/DateTimeOriginalParser.h"
#include "metadata/filetypes/FileFormat.h"
#include "metadata/readers/ImageFacts.h"
#include "metadata/readers/ReaderText.h"
#include "shell/text/StringUtilities.h"

#include <QDateTime>

#include <array>
#include <cmath>

namespace varnelle {

namespace {

using Transformation = ImageIOHelper::Transformation;

// Where a row's value comes from, beyond the plain conversion of an embedded value.
enum class Conversion {
    automatic,     // a text, a list of texts or a single number is filed; other kinds are not
    list,          // a list of numbers (version, ISO speed ratings, ...): never filed
    never,         // binary data (maker note, device settings): never filed
    degrees,       // degrees, minutes, seconds -> decimal degrees
    gpsTime,       // hours, minutes, seconds -> "HH:mm:ss"
    byteNumber,    // one undefined byte read as a number (scene type)
    // From here on the value comes from a field of ImageFacts rather than from the embedded
    // values, so these rows name no source.
    pixelWidth,
    pixelHeight,
    dpiWidth,
    dpiHeight,
    depth,
    hasAlpha,
    profileName,
};

// One row of the reader's table: the store key, its transformation, how the value is found and the
// embedded names to try in order (IPTC datasets fall back to their XMP counterparts).
struct Row {
    // The key is handed out exactly as spelled in the table, so changing a spelling changes the
    // key that is stored.
    const char *storeKey;
    // Only date changes what extractRows does; string and integer rows both deliver text.
    Transformation transformation;
    Conversion conversion;
    // Unused places are null, which findValue skips. A row with more than two names to try needs a
    // larger array here.
    std::array<const char *, 2> sources;
};

constexpr Transformation S = Transformation::string;
constexpr Transformation I = Transformation::integer;
constexpr Transformation D = Transformation::date;
constexpr Conversion A = Conversion::automatic;

// The tables, in filing order: top-level properties, EXIF, IPTC, GPS, TIFF.
const Row imageRows[] = {
    {"image_pixel_height", I, Conversion::pixelHeight, {}},
    {"image_pixel_width", I, Conversion::pixelWidth, {}},
    {"image_dpi_width", I, Conversion::dpiWidth, {}},
    {"image_dpi_height", I, Conversion::dpiHeight, {}},
    {"image_depth", I, Conversion::depth, {}},
    {"image_has_alpha", I, Conversion::hasAlpha, {}},
    {"image_profile_name", S, Conversion::profileName, {}},
};

// The first two rows are the only dates in all the tables and are delivered as Date values. Rows
// marked list or never produce no output; they keep the key listed with the reason it stays empty.
// Every source begins with "Exif.Photo.", which extract relies on when it skips this table.
const Row exifRows[] = {
    {"exif_date_time_original", D, A, {"Exif.Photo.DateTimeOriginal"}},
    {"exif_date_time_digitized", D, A, {"Exif.Photo.DateTimeDigitized"}},
    {"exif_subject_distance", S, A, {"Exif.Photo.SubjectDistance"}},
    {"exif_metering_mode", S, A, {"Exif.Photo.MeteringMode"}},
    {"exif_light_source", S, A, {"Exif.Photo.LightSource"}},
    {"exif_flash", S, A, {"Exif.Photo.Flash"}},
    {"exif_focal_length", S, A, {"Exif.Photo.FocalLength"}},
    {"exif_maker_note", S, Conversion::never, {"Exif.Photo.MakerNote"}},
    {"exif_user_comment", S, A, {"Exif.Photo.UserComment"}},
    {"exif_subsec_time", S, A, {"Exif.Photo.SubSecTime"}},
    {"exif_subsec_time_original", S, A, {"Exif.Photo.SubSecTimeOriginal"}},
    {"exif_subsec_time_digitized", S, A, {"Exif.Photo.SubSecTimeDigitized"}},
    {"exif_color_space", S, A, {"Exif.Photo.ColorSpace"}},
    {"exif_pixel_x_dimension", S, A, {"Exif.Photo.PixelXDimension"}},
    {"exif_pixel_y_dimension", S, A, {"Exif.Photo.PixelYDimension"}},
    {"exif_subject_location", S, Conversion::list, {"Exif.Photo.SubjectLocation"}},
    {"exif_scene_type", S, Conversion::byteNumber, {"Exif.Photo.SceneType"}},
    {"exif_exposure_mode", S, A, {"Exif.Photo.ExposureMode"}},
    {"exif_white_balance", S, A, {"Exif.Photo.WhiteBalance"}},
    {"exif_digital_zoom_ratio", S, A, {"Exif.Photo.DigitalZoomRatio"}},
    {"exif_focal_length_in_35mm_film", S, A, {"Exif.Photo.FocalLengthIn35mmFilm"}},
    {"exif_scene_capture_type", S, A, {"Exif.Photo.SceneCaptureType"}},
    {"exif_contrast", S, A, {"Exif.Photo.Contrast"}},
    {"exif_saturation", S, A, {"Exif.Photo.Saturation"}},
    {"exif_sharpness", S, A, {"Exif.Photo.Sharpness"}},
    {"exif_device_setting_description", S, Conversion::never, {"Exif.Photo.DeviceSettingDescription"}},
    {"exif_subject_distance_range", S, A, {"Exif.Photo.SubjectDistanceRange"}},
    {"exif_image_unique_id", S, A, {"Exif.Photo.ImageUniqueID"}},
    {"exif_camera_owner_type", S, A, {"Exif.Photo.CameraOwnerName"}},
    {"exif_body_serial_number", S, A, {"Exif.Photo.BodySerialNumber"}},
    {"exif_lens_specification", S, Conversion::list, {"Exif.Photo.LensSpecification"}},
    {"exif_lens_make", S, A, {"Exif.Photo.LensMake"}},
    {"exif_lens_model", S, A, {"Exif.Photo.LensModel"}},
    {"exif_lens_serial_number", S, A, {"Exif.Photo.LensSerialNumber"}},
    {"exif_gamma", S, A, {"Exif.Photo.Gamma"}},
    {"exif_exposure_time", S, A, {"Exif.Photo.ExposureTime"}},
    {"exif_f_number", S, A, {"Exif.Photo.FNumber"}},
    {"exif_exposure_program", S, A, {"Exif.Photo.ExposureProgram"}},
    {"exif_shutter_speed", S, A, {"Exif.Photo.ShutterSpeedValue"}},
    {"exif_aperature", S, A, {"Exif.Photo.ApertureValue"}},
    {"exif_brightness", S, A, {"Exif.Photo.BrightnessValue"}},
    {"exif_iso_speed_ratings", S, Conversion::list, {"Exif.Photo.ISOSpeedRatings"}},
    {"exif_iso_speed", S, A, {"Exif.Photo.ISOSpeed"}},
    {"exif_version", S, Conversion::list, {"Exif.Photo.ExifVersion"}},
};

// Adjacent literals are joined by the compiler, so CONTACT("CiAdrCity") is
// "Xmp.iptc.CreatorContactInfo/Iptc4xmpCore:CiAdrCity". The argument must therefore be a literal.
#define CONTACT(field) "Xmp.iptc.CreatorContactInfo/Iptc4xmpCore:" field
// Where two names are given, the XMP one is used only if the IPTC one is absent; the two are not
// merged. Several rows, such as the star rating and the contact fields, exist in XMP alone, so
// this table is also needed for images without any IPTC data.
const Row iptcRows[] = {
    {"iptc_object_type_reference", S, A, {"Iptc.Application2.ObjectType"}},
    {"iptc_attribute_reference", S, A, {"Iptc.Application2.ObjectAttribute"}},
    {"iptc_object_name", S, A, {"Iptc.Application2.ObjectName", "Xmp.dc.title"}},
    {"iptc_edit_status", S, A, {"Iptc.Application2.EditStatus"}},
    {"iptc_editorial_update", S, A, {"Iptc.Application2.EditorialUpdate"}},
    {"iptc_urgency", S, A, {"Iptc.Application2.Urgency", "Xmp.photoshop.Urgency"}},
    {"iptc_subject_reference", S, A, {"Iptc.Application2.Subject", "Xmp.iptc.SubjectCode"}},
    {"iptc_category", S, A, {"Iptc.Application2.Category", "Xmp.photoshop.Category"}},
    {"iptc_supplemental_category", S, A, {"Iptc.Application2.SuppCategory", "Xmp.photoshop.SupplementalCategories"}},
    {"iptc_fixture_identifier", S, A, {"Iptc.Application2.FixtureId"}},
    {"iptc_keywords", S, A, {"Iptc.Application2.Keywords", "Xmp.dc.subject"}},
    {"iptc_content_location_code", S, A, {"Iptc.Application2.LocationCode"}},
    {"iptc_content_location_name", S, A, {"Iptc.Application2.LocationName"}},
    {"iptc_release_date", S, A, {"Iptc.Application2.ReleaseDate"}},
    {"iptc_release_time", S, A, {"Iptc.Application2.ReleaseTime"}},
    {"iptc_expiration_date", S, A, {"Iptc.Application2.ExpirationDate"}},
    {"iptc_expiration_time", S, A, {"Iptc.Application2.ExpirationTime"}},
    {"iptc_special_instructions", S, A, {"Iptc.Application2.SpecialInstructions", "Xmp.photoshop.Instructions"}},
    {"iptc_action_advised", S, A, {"Iptc.Application2.ActionAdvised"}},
    {"iptc_reference_service", S, A, {"Iptc.Application2.ReferenceService"}},
    {"iptc_reference_date", S, A, {"Iptc.Application2.ReferenceDate"}},
    {"iptc_reference_number", S, A, {"Iptc.Application2.ReferenceNumber"}},
    {"iptc_date_created", S, A, {"Iptc.Application2.DateCreated"}},
    {"iptc_time_created", S, A, {"Iptc.Application2.TimeCreated"}},
    {"iptc_digital_creation_date", S, A, {"Iptc.Application2.DigitizationDate"}},
    {"iptc_digital_creation_time", S, A, {"Iptc.Application2.DigitizationTime"}},
    {"iptc_originating_program", S, A, {"Iptc.Application2.Program"}},
    {"iptc_program_version", S, A, {"Iptc.Application2.ProgramVersion"}},
    {"iptc_object_cycle", S, A, {"Iptc.Application2.ObjectCycle"}},
    {"iptc_creator", S, A, {"Iptc.Application2.Byline", "Xmp.dc.creator"}},
    {"iptc_creator_job_title", S, A, {"Iptc.Application2.BylineTitle", "Xmp.photoshop.AuthorsPosition"}},
    {"iptc_city", S, A, {"Iptc.Application2.City", "Xmp.photoshop.City"}},
    {"iptc_sub_location", S, A, {"Iptc.Application2.SubLocation", "Xmp.iptc.Location"}},
    {"iptc_province_state", S, A, {"Iptc.Application2.ProvinceState", "Xmp.photoshop.State"}},
    {"iptc_country_primary_location_code", S, A, {"Iptc.Application2.CountryCode", "Xmp.iptc.CountryCode"}},
    {"iptc_primary_location_name", S, A, {"Iptc.Application2.CountryName", "Xmp.photoshop.Country"}},
    {"iptc_original_transmission_reference", S, A, {"Iptc.Application2.TransmissionReference", "Xmp.photoshop.TransmissionReference"}},
    {"iptc_headline", S, A, {"Iptc.Application2.Headline", "Xmp.photoshop.Headline"}},
    {"iptc_credit", S, A, {"Iptc.Application2.Credit", "Xmp.photoshop.Credit"}},
    {"iptc_source", S, A, {"Iptc.Application2.Source", "Xmp.photoshop.Source"}},
    {"iptc_copyright_notice", S, A, {"Iptc.Application2.Copyright", "Xmp.dc.rights"}},
    {"iptc_contact", S, A, {"Iptc.Application2.Contact"}},
    {"iptc_caption_abstract", S, A, {"Iptc.Application2.Caption", "Xmp.dc.description"}},
    {"iptc_writer_editor", S, A, {"Iptc.Application2.Writer", "Xmp.photoshop.CaptionWriter"}},
    {"iptc_image_type", S, A, {"Iptc.Application2.ImageType"}},
    {"iptc_image_orientation", S, A, {"Iptc.Application2.ImageOrientation"}},
    {"iptc_language_identifier", S, A, {"Iptc.Application2.Language"}},
    {"iptc_star_rating", S, A, {"Xmp.xmp.Rating"}},
    // A structure of contact fields: filed field by field below, never as a whole.
    {"iptc_creator_contact_info", S, Conversion::never, {}},
    {"iptc_rights_usage_terms", S, A, {"Xmp.xmpRights.UsageTerms"}},
    {"iptc_scene", S, A, {"Xmp.iptc.Scene"}},
    {"iptc_contact_info_city", S, A, {CONTACT("CiAdrCity")}},
    {"iptc_contact_info_country", S, A, {CONTACT("CiAdrCtry")}},
    {"iptc_contact_info_address", S, A, {CONTACT("CiAdrExtadr")}},
    {"iptc_contact_info_postal_code", S, A, {CONTACT("CiAdrPcode")}},
    {"iptc_contact_info_state_province", S, A, {CONTACT("CiAdrRegion")}},
    {"iptc_contact_info_emails", S, A, {CONTACT("CiEmailWork")}},
    {"iptc_contact_info_phones", S, A, {CONTACT("CiTelWork")}},
    {"iptc_contact_info_web_urls", S, A, {CONTACT("CiUrlWork")}},
};
#undef CONTACT

// Coordinates are filed without a sign: the hemisphere is a separate "_ref" row, and the degrees
// conversion does not look at it. A reader of the store must combine the two. The date and time of
// the fix are separate rows as well.
const Row gpsRows[] = {
    {"gps_version", S, Conversion::list, {"Exif.GPSInfo.GPSVersionID"}},
    {"gps_latitude_ref", S, A, {"Exif.GPSInfo.GPSLatitudeRef"}},
    {"gps_latitude", S, Conversion::degrees, {"Exif.GPSInfo.GPSLatitude"}},
    {"gps_longitude_ref", S, A, {"Exif.GPSInfo.GPSLongitudeRef"}},
    {"gps_longitude", S, Conversion::degrees, {"Exif.GPSInfo.GPSLongitude"}},
    {"gps_altitude_ref", S, A, {"Exif.GPSInfo.GPSAltitudeRef"}},
    {"gps_altitude", S, A, {"Exif.GPSInfo.GPSAltitude"}},
    {"gps_time_stamp", S, Conversion::gpsTime, {"Exif.GPSInfo.GPSTimeStamp"}},
    {"gps_satellites", S, A, {"Exif.GPSInfo.GPSSatellites"}},
    {"gps_status", S, A, {"Exif.GPSInfo.GPSStatus"}},
    {"gps_measure_mode", S, A, {"Exif.GPSInfo.GPSMeasureMode"}},
    {"gps_dop", S, A, {"Exif.GPSInfo.GPSDOP"}},
    {"gps_speed_ref", S, A, {"Exif.GPSInfo.GPSSpeedRef"}},
    {"gps_speed", S, A, {"Exif.GPSInfo.GPSSpeed"}},
    {"gps_track_ref", S, A, {"Exif.GPSInfo.GPSTrackRef"}},
    {"gps_track", S, A, {"Exif.GPSInfo.GPSTrack"}},
    {"gps_image_direction_ref", S, A, {"Exif.GPSInfo.GPSImgDirectionRef"}},
    {"gps_image_direction", S, A, {"Exif.GPSInfo.GPSImgDirection"}},
    {"gps_map_datum", S, A, {"Exif.GPSInfo.GPSMapDatum"}},
    {"gps_destination_latitude_ref", S, A, {"Exif.GPSInfo.GPSDestLatitudeRef"}},
    {"gps_destination_latitude", S, Conversion::degrees, {"Exif.GPSInfo.GPSDestLatitude"}},
    {"gps_destination_longitude_ref", S, A, {"Exif.GPSInfo.GPSDestLongitudeRef"}},
    {"gps_destination_longitude", S, Conversion::degrees, {"Exif.GPSInfo.GPSDestLongitude"}},
    {"gps_destination_bearing_ref", S, A, {"Exif.GPSInfo.GPSDestBearingRef"}},
    {"gps_destination_bearing", S, A, {"Exif.GPSInfo.GPSDestBearing"}},
    {"gps_distance_ref", S, A, {"Exif.GPSInfo.GPSDestDistanceRef"}},
    {"gps_distance", S, A, {"Exif.GPSInfo.GPSDestDistance"}},
    {"gps_processing_method", S, A, {"Exif.GPSInfo.GPSProcessingMethod"}},
    {"gps_area_information", S, A, {"Exif.GPSInfo.GPSAreaInformation"}},
    {"gps_date_stamp", S, A, {"Exif.GPSInfo.GPSDateStamp"}},
    {"gps_differential", S, A, {"Exif.GPSInfo.GPSDifferential"}},
    {"gps_positioning_error", S, A, {"Exif.GPSInfo.GPSHPositioningError"}},
};

// Other "Exif.Image." values, such as the resolution and the sample tags, are used while the facts
// are read and reach the store through imageRows.
const Row tiffRows[] = {
    {"tiff_make", S, A, {"Exif.Image.Make"}},
    {"tiff_model", S, A, {"Exif.Image.Model"}},
};

// Returns the first source that is present, even if its value is empty or of a kind the row cannot
// use; the second name is not tried in that case. The pointer belongs to facts.
const ImageValue *findValue(const ImageFacts &facts, const Row &row)
{
    for (const char *source : row.sources)
        if (source)
            if (const ImageValue *value = facts.value(source))
                return value;
    return nullptr;
}

// Accepts null, so the result of a lookup can be passed straight in. A list of numbers gives no
// value, because no single one stands for the whole.
std::optional<double> singleNumber(const ImageValue *value)
{
    if (!value || value->kind != ImageValue::Kind::numbers || value->numbers.size() != 1)
        return std::nullopt;
    return value->numbers.front();
}

// The text filed for a value: a text, a list of texts joined, or a single number.
std::optional<QString> plainText(const ImageValue &value)
{
    switch (value.kind) {
    case ImageValue::Kind::text:
        // value(0) gives an empty string for an empty list, where indexing would be out of bounds.
        return value.texts.value(0);
    case ImageValue::Kind::texts:
        return asCommaSeparatedString(value.texts);
    case ImageValue::Kind::numbers:
        // Several numbers in an automatic row are left out rather than joined, so a tag that
        // unexpectedly repeats files nothing.
        if (value.numbers.size() == 1)
            return readerNumberText(value.numbers.front());
        return std::nullopt;
    case ImageValue::Kind::data:
        return std::nullopt;
    }
    return std::nullopt;
}

// Works in two stages: the first switch answers the rows that need no embedded value, and the
// second converts the value found through the row's sources. No value means that the row is not
// filed.
std::optional<QString> textFor(const ImageFacts &facts, const Row &row)
{
    // Passes a missing number on as a missing text, so the cases below need no test of their own.
    const auto number = [](std::optional<double> n) -> std::optional<QString> {
        if (!n)
            return std::nullopt;
        return readerNumberText(*n);
    };
    switch (row.conversion) {
    case Conversion::pixelWidth:
        // The field is an optional int and the helper takes an optional double, so the conversion
        // is spelled out and an unset width stays unset.
        return number(facts.pixelWidth ? std::optional<double>(*facts.pixelWidth) : std::nullopt);
    case Conversion::pixelHeight:
        return number(facts.pixelHeight ? std::optional<double>(*facts.pixelHeight) : std::nullopt);
    case Conversion::dpiWidth:
        return number(facts.dotsPerInchWidth);
    case Conversion::dpiHeight:
        return number(facts.dotsPerInchHeight);
    case Conversion::depth:
        return number(facts.bitsPerComponent ? std::optional<double>(*facts.bitsPerComponent) : std::nullopt);
    case Conversion::hasAlpha:
        // Unknown transparency files nothing, which keeps it apart from "0", a picture known to
        // have none.
        if (!facts.hasAlpha)
            return std::nullopt;
        return *facts.hasAlpha ? QStringLiteral("1") : QStringLiteral("0");
    case Conversion::profileName:
        if (facts.profileName.isEmpty())
            return std::nullopt;
        return facts.profileName;
    // These rows end here, before the lookup, so nothing is filed even when the tag is present and
    // holds a single number.
    case Conversion::list:
    case Conversion::never:
        return std::nullopt;
    // Leaves the conversions that need an embedded value to the second switch. A new conversion
    // that reads a field of ImageFacts must get a case above, or its empty source list makes it
    // yield nothing.
    default:
        break;
    }
    const ImageValue *value = findValue(facts, row);
    if (!value)
        return std::nullopt;
    switch (row.conversion) {
    case Conversion::degrees:
        // Minutes count as sixtieths and seconds as 3600ths of a degree: 48, 51 and 30 give 48 +
        // 0.85 + 0.00833, about 48.85833.
        if (value->kind == ImageValue::Kind::numbers && value->numbers.size() == 3)
            return readerNumberText(value->numbers[0] + value->numbers[1] / 60 + value->numbers[2] / 3600);
        // A lone number is taken as decimal degrees already. Two numbers, or more than three, file
        // nothing.
        return number(singleNumber(value));
    case Conversion::gpsTime: {
        // All three parts are required; a time with fewer is not completed with zeros.
        if (value->kind != ImageValue::Kind::numbers || value->numbers.size() != 3)
            return std::nullopt;
        // Hours and minutes must be numbers that a qint64 holds, since a tag of a floating-point
        // type may contain anything. If either is not, the whole time is dropped.
        const std::optional<qint64> hours = readerWholeNumber<qint64>(value->numbers[0]);
        const std::optional<qint64> minutes = readerWholeNumber<qint64>(value->numbers[1]);
        if (!hours || !minutes)
            return std::nullopt;
        // Seconds stay a double because the stamp may have a fraction.
        const double seconds = value->numbers[2];
        QString secondsText = readerNumberText(seconds);
        // The seconds are already text, so the field width used for hours and minutes cannot pad
        // them, and the zero is added by hand. With 9, 5 and a seconds text of "7.5" the result is
        // "09:05:07.5".
        if (seconds < 10)
            secondsText.prepend(u'0');
        return QStringLiteral("%1:%2:%3")
            .arg(*hours, 2, 10, QChar(u'0'))
            .arg(*minutes, 2, 10, QChar(u'0'))
            .arg(secondsText);
    }
    case Conversion::byteNumber:
        // The byte is read as unsigned, so 0xFF gives 255 and not -1. Data of any other length is
        // no single number and is not filed.
        if (value->kind == ImageValue::Kind::data && value->data.size() == 1)
            return readerNumberText(double(quint8(value->data[0])));
        return std::nullopt;
    default:
        return plainText(*value);
    }
}

// Appends to out in table order and never removes or replaces what is there, so several tables can
// fill the same list. Rows without a value leave no placeholder.
void extractRows(const ImageFacts &facts, const Row *begin, const Row *end, std::vector<ReaderValue> &out)
{
    for (const Row *row = begin; row != end; ++row) {
        // Dates are handled here and not in textFor, because they are delivered as a Date rather
        // than as text; the row's conversion is not consulted.
        if (row->transformation == Transformation::date) {
            const ImageValue *value = findValue(facts, *row);
            if (!value || value->kind != ImageValue::Kind::text)
                continue;
            // Camera clocks carry no zone: the text is read in the system's time zone.
            const auto parts = exifDateTimeParts(value->texts.value(0));
            // Two things can fail: splitting the text into date and time, and turning those into a
            // moment. Either way the row is skipped, and the unparsed text is not filed in its
            // place.
            const std::optional<Date> date = parts ? wallClockDate(parts->first, parts->second) : std::nullopt;
            if (!date)
                continue;
            out.push_back({QString::fromLatin1(row->storeKey), *date});
            continue;
        }
        if (std::optional<QString> text = textFor(facts, *row))
            out.push_back({QString::fromLatin1(row->storeKey), *text});
    }
}

// Takes the table by reference so that the compiler supplies its length. Rows can be added to a
// table without updating a count.
template <std::size_t N> void extractTable(const ImageFacts &facts, const Row (&table)[N], std::vector<ReaderValue> &out)
{
    extractRows(facts, table, table + N, out);
}

// The hash has no order, so finding a prefix means going through the keys until one matches; an
// absent prefix costs a full pass.
bool hasAny(const ImageFacts &facts, const char *prefix)
{
    for (auto it = facts.values.cbegin(); it != facts.values.cend(); ++it)
        if (it.key().startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

} // namespace

// The instance is created on the first call, which is thread-safe for a function's static. It is
// never deleted, so it stays usable while other static objects are being destroyed at exit.
ImageIOHelper &ImageIOHelper::shared()
{
    static ImageIOHelper *instance = new ImageIOHelper;
    return *instance;
}

ImageIOHelper::ImageIOHelper()
{
    // The picture formats the image library and the header readers understand, and "m4b" (the format table's
    // image-reader column).
    m_supportedFileTypes =
        fileFormatExtensions([](const FileFormat &format) { return format.readBy(imageReader); });
}

std::vector<ReaderValue> ImageIOHelper::extract(const ImageFacts &facts)
{
    std::vector<ReaderValue> values;
    // The facts in this table come from ImageFacts fields, not from embedded names, so it runs for
    // every image, even one without metadata.
    extractTable(facts, imageRows, values);
    // This and the following tests only save lookups: each table's sources all begin with the
    // tested prefixes, so a skipped table would have produced nothing. A row added with a source
    // under another prefix needs its test widened, or it is missed in images that have only that
    // source.
    if (hasAny(facts, "Exif.Photo."))
        extractTable(facts, exifRows, values);
    if (hasAny(facts, "Iptc.") || hasAny(facts, "Xmp."))
        extractTable(facts, iptcRows, values);
    if (hasAny(facts, "Exif.GPSInfo."))
        extractTable(facts, gpsRows, values);
    if (hasAny(facts, "Exif.Image."))
        extractTable(facts, tiffRows, values);
    return values;
}

// Asks the format table directly, with the same test that fills the list of supported types in the
// constructor, so the two agree.
bool ImageIOHelper::supports(const QString &path) const
{
    const FileFormat *format = fileFormatOfPath(path);
    return format && format->readBy(imageReader);
}

std::vector<ReaderValue> ImageIOHelper::valuesFor(const QString &path) const
{
    // The format is tested before the file is opened, so a path of an unsupported format costs no
    // read.
    if (!supports(path))
        return {};
    const std::optional<ImageFacts> facts = readImageFacts(path);
    // An unreadable image gives the same empty list as an unsupported one; callers cannot tell the
    // two apart from the result.
    if (!facts)
        return {};
    return extract(*facts);
}

} // namespace varnelle
