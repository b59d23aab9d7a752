/*
 * Checks and rewrites the GPS rows of the tag editor, using only the arguments passed in, with no
 * stored state. A check starts in warning(), which trims the value and picks a coordinate, pair or
 * reference check by tag; each check returns the first problem it finds. For writing,
 * normalizedRows() turns every entry into the writer's form and then derives absent hemisphere
 * references. Signs are dropped from single coordinates on the way, so references must be worked
 * out from the rows as typed, not from the rewritten ones.
 */
#include "metadata/gps/GPSTagValueHelper.h"

#include "metadata/gps/GPSCoordinateParser.h"
#include "platform/AppText.h"

#include <QCoreApplication>
#include <QVariantMap>

namespace varnelle {

namespace {

using namespace GPSCoordinateParser;

const QString gpsLatitude = QStringLiteral("GPSLatitude");
const QString gpsLongitude = QStringLiteral("GPSLongitude");
const QString gpsCoordinates = QStringLiteral("GPSCoordinates");
const QString gpsLatitudeRef = QStringLiteral("GPSLatitudeRef");
const QString gpsLongitudeRef = QStringLiteral("GPSLongitudeRef");

// Tests for the key only, so a row counts as present even when its value is empty or does not
// parse.
bool hasRowForTag(const QString &tag, const QVariantList &rows)
{
    for (const QVariant &row : rows)
        if (row.toMap().contains(tag))
            return true;
    return false;
}

// A function rather than a constant, so tr() runs when the message is needed and not during static
// initialization. The same goes for the texts below.
QString unrecognizedCoordinateText()
{
    return tr("This is not a recognized coordinate. Use decimal degrees (46.8207), degrees, minutes and seconds "
              "(46°49'14.56\"N) or ExifTool’s form (46 deg 49' 14.56\" N).");
}

QString decimalCommaText()
{
    return tr("Use a point as the decimal separator (46.8207). A comma separates the two halves of a coordinate pair.");
}

QString latitudeRangeText()
{
    return tr("Latitude must be between -90 and 90.");
}

QString longitudeRangeText()
{
    return tr("Longitude must be between -180 and 180.");
}

// Returns one message at most, so the order of the tests decides what the user sees. The last one
// is a notice about what will be written, not an error.
std::optional<QString> coordinateWarning(const QString &value, const QString &tag, bool latitude,
                                         const QVariantList &rows)
{
    // Must come before the count of pieces: "46,8207" also splits into two at its comma and would
    // otherwise be reported as a pair.
    if (looksLikeDecimalComma(value))
        return decimalCommaText();
    // Empty pieces are kept by components(), so a trailing comma is enough to count as a pair
    // here.
    if (components(value).size() >= 2)
        return tr("This is a coordinate pair, but %1 takes a single value. Use a GPSCoordinates row for videos, or "
                  "split the pair across GPSLatitude and GPSLongitude rows for photos.")
            .arg(tag);
    const std::optional<Coordinate> coordinate = parseSingle(value);
    if (!coordinate)
        return unrecognizedCoordinateText();
    // Comes before the range tests so that "151.2 E" in GPSLatitude is reported as a wrong
    // direction and not as a latitude above 90.
    if (coordinate->typedDirection && isLatitude(*coordinate->typedDirection) != latitude) {
        return latitude ? tr("%1 is not a latitude direction. Use N or S.").arg(rawValue(*coordinate->typedDirection))
                        : tr("%1 is not a longitude direction. Use E or W.").arg(rawValue(*coordinate->typedDirection));
    }
    if (latitude && !coordinate->isValidLatitude())
        return latitudeRangeText();
    if (!latitude && !coordinate->isValidLongitude())
        return longitudeRangeText();
    const std::optional<Reference> implied = coordinate->impliedReference(latitude);
    // Nothing is said for an unsigned value without a direction: it implies no reference, and
    // normalizedRows() falls back to north or east.
    if (implied && isNegative(*implied) && !hasRowForTag(latitude ? gpsLatitudeRef : gpsLongitudeRef, rows)) {
        // The rows are completed with the reference this value implies before they are written.
        return latitude ? tr("This latitude lies in the southern hemisphere and there is no GPSLatitudeRef row, so "
                             "GPSLatitudeRef will be written as South.")
                        : tr("This longitude lies west of Greenwich and there is no GPSLongitudeRef row, so "
                             "GPSLongitudeRef will be written as West.");
    }
    return std::nullopt;
}

std::optional<QString> pairWarning(const QString &value)
{
    if (looksLikeDecimalComma(value))
        return decimalCommaText();
    const QStringList pieces = components(value);
    // Pieces are counted before parsing so that a third component or a lone value gets its own
    // message instead of the general one for unrecognized halves.
    if (pieces.size() > 2)
        return tr("GPSCoordinates takes exactly a latitude and a longitude separated by a comma. A third component "
                  "(altitude) is not supported here.");
    if (pieces.size() < 2)
        return tr("GPSCoordinates takes a latitude and a longitude separated by a comma, e.g. -33.856783, 151.215256.");
    const std::optional<CoordinatePair> pair = parsePair(value);
    if (!pair)
        return tr("One half of this pair is not a recognized coordinate. Use decimal degrees (46.8207), degrees, "
                  "minutes and seconds (46°49'14.56\"N) or ExifTool’s form (46 deg 49' 14.56\" N).");
    // A swapped pair such as "151.2 E, 33.8 S" stops here, ahead of the range tests, which would
    // blame the number instead of the order.
    if (pair->latitude.typedDirection && !isLatitude(*pair->latitude.typedDirection))
        return tr("The first half is the latitude; its direction must be N or S.");
    if (pair->longitude.typedDirection && isLatitude(*pair->longitude.typedDirection))
        return tr("The second half is the longitude; its direction must be E or W.");
    if (!pair->latitude.isValidLatitude())
        return latitudeRangeText();
    if (!pair->longitude.isValidLongitude())
        return longitudeRangeText();
    return std::nullopt;
}

// Checks the reference itself first, then whether it agrees with the coordinate row of the same
// axis.
std::optional<QString> referenceWarning(const QString &value, bool latitude, const QVariantList &rows)
{
    const std::optional<Reference> reference = parseReference(value);
    // Unreadable text and a direction of the other axis, such as "E" in GPSLatitudeRef, share one
    // message.
    if (!reference || isLatitude(*reference) != latitude)
        return latitude ? tr("GPSLatitudeRef must be North or South (N or S).")
                        : tr("GPSLongitudeRef must be East or West (E or W).");
    const QString coordinateTag = latitude ? gpsLatitude : gpsLongitude;
    if (const std::optional<QString> coordinateValue = GPSTagValueHelper::valueOfTag(coordinateTag, rows)) {
        // A coordinate that does not parse is passed over here; coordinateWarning() reports it on
        // its own row.
        if (const std::optional<Coordinate> coordinate = parseSingle(*coordinateValue)) {
            const std::optional<Reference> implied = coordinate->impliedReference(latitude);
            // Only a typed direction or a minus sign can contradict the reference. With
            // "-33.856783" the implied value is South, so "N" is reported, while a plain
            // "33.856783" agrees with either.
            if (implied && *implied != *reference)
                return tr("The %1 row says %2, but this reference says %3.")
                    .arg(coordinateTag, rawValue(*implied), rawValue(*reference));
        }
    }
    return std::nullopt;
}

} // namespace

// Tag names are compared exactly, including case.
bool GPSTagValueHelper::isCoordinateTag(const QString &tag)
{
    return tag == gpsLatitude || tag == gpsLongitude || tag == gpsCoordinates || tag == gpsLatitudeRef
        || tag == gpsLongitudeRef;
}

std::optional<QString> GPSTagValueHelper::toolTip(const QString &tag)
{
    if (tag == gpsLatitude)
        return tr("Accepted forms: 46.8207, -46.8207, 46.8207 S, 46°49'14.56\"N, 46°49.243'N or 46 deg 49' 14.56\" N. "
                  "Negative values and S are written as South unless a GPSLatitudeRef row says otherwise.");
    if (tag == gpsLongitude)
        return tr("Accepted forms: 6.3606, -6.3606, 6.3606 W, 6°21'38.21\"E, 6°21.637'E or 6 deg 21' 38.21\" E. "
                  "Negative values and W are written as West unless a GPSLongitudeRef row says otherwise.");
    if (tag == gpsCoordinates)
        return tr("Latitude and longitude separated by a comma, each in any accepted form, e.g. -33.856783, "
                  "151.215256 or 33°51'24.42\"S, 151°12'54.92\"E.");
    if (tag == gpsLatitudeRef)
        return tr("North or South (N or S also work).");
    if (tag == gpsLongitudeRef)
        return tr("East or West (E or W also work).");
    return std::nullopt;
}

// The rows are needed besides the value because coordinates and references are checked against
// each other. Tags other than the five GPS ones never give a warning.
std::optional<QString> GPSTagValueHelper::warning(const QString &rawValue, const QString &tag, const QVariantList &rows)
{
    const QString value = rawValue.trimmed();
    // An empty field is not reported as a mistake.
    if (value.isEmpty())
        return std::nullopt;
    if (tag == gpsLatitude || tag == gpsLongitude)
        return coordinateWarning(value, tag, tag == gpsLatitude, rows);
    if (tag == gpsCoordinates)
        return pairWarning(value);
    if (tag == gpsLatitudeRef || tag == gpsLongitudeRef)
        return referenceWarning(value, tag == gpsLatitudeRef, rows);
    return std::nullopt;
}

QString GPSTagValueHelper::normalizedValue(const QString &tag, const QString &value)
{
    // "-33.856783" becomes "33.856783". Calling this for a single row therefore loses the
    // hemisphere, unless the caller also writes a reference.
    if (tag == gpsLatitude || tag == gpsLongitude) {
        if (const std::optional<Coordinate> coordinate = parseSingle(value))
            return unsignedDecimalString(*coordinate);
        // Text that does not parse is handed on unchanged, here and in the branches below; telling
        // the user about it is the job of warning().
        return value;
    }
    // A pair keeps its signs, as it has no reference row to carry them: 33°51'24.42"S,
    // 151°12'54.92"E becomes "-33.856783, 151.215256".
    if (tag == gpsCoordinates) {
        if (const std::optional<CoordinatePair> pair = parsePair(value))
            return signedPairString(pair->latitude, pair->longitude);
        return value;
    }
    // Short forms are spelled out, so "S" becomes "South".
    if (tag == gpsLatitudeRef || tag == gpsLongitudeRef) {
        if (const std::optional<Reference> reference = parseReference(value))
            return GPSCoordinateParser::rawValue(*reference);
        return value;
    }
    return value;
}

// Works in two passes: rewrite the given rows in their order, then append the derived references
// at the end, latitude before longitude. The input list is left as it is.
QVariantList GPSTagValueHelper::normalizedRows(const QVariantList &rows)
{
    QVariantList result;
    // Room for the given rows and at most one added reference per axis.
    result.reserve(rows.size() + 2);
    for (const QVariant &row : rows) {
        QVariantMap map = row.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = normalizedValue(it.key(), it.value().toString());
        result.append(map);
    }
    for (const bool latitude : {true, false}) {
        const QString referenceTag = latitude ? gpsLatitudeRef : gpsLongitudeRef;
        // A reference the user gave wins, even if it contradicts the sign of the coordinate;
        // referenceWarning() points out such a conflict.
        if (hasRowForTag(referenceTag, rows))
            continue;
        // Reads the original rows on purpose. In result, "-33.856783" is already "33.856783", and
        // the reference would come out as North. If the tag occurs more than once, the first row
        // decides.
        const std::optional<QString> value = valueOfTag(latitude ? gpsLatitude : gpsLongitude, rows);
        if (!value)
            continue;
        const std::optional<Coordinate> coordinate = parseSingle(*value);
        if (!coordinate)
            continue;
        std::optional<Reference> reference = coordinate->impliedReference(latitude);
        // Neither sign nor direction was typed, so the value is positive and belongs to the north
        // or east.
        if (!reference)
            reference = latitude ? Reference::north : Reference::east;
        if (isLatitude(*reference) != latitude)
            continue; // a direction of the other axis: the row's warning says so, and nothing is guessed
        result.append(QVariantMap{{referenceTag, GPSCoordinateParser::rawValue(*reference)}});
    }
    return result;
}

// None means that no row holds the tag; a row with an empty value gives an empty string instead.
std::optional<QString> GPSTagValueHelper::valueOfTag(const QString &tag, const QVariantList &rows)
{
    for (const QVariant &row : rows) {
        const QVariantMap map = row.toMap();
        const auto it = map.constFind(tag);
        if (it != map.constEnd())
            return it.value().toString();
    }
    return std::nullopt;
}

} // namespace varnelle
