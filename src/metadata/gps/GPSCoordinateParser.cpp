/*
 * Turns typed coordinates into signed decimal degrees and formats such values as text with six
 * decimals. parsePair splits at the comma and hands each piece to parseSingle, which matches one
 * expression, checks the parts and applies the sign or direction. South and west are negative
 * throughout, and a typed direction is kept beside the number for impliedReference. Parsing does
 * not check the range of the result: isValidLatitude and isValidLongitude are separate questions
 * for the caller.
 */
#include "metadata/gps/GPSCoordinateParser.h"

#include <QRegularExpression>

#include <cmath>
#include <charconv>

namespace varnelle::GPSCoordinateParser {

namespace {

// Typed coordinates are short; a longer text is refused before the expression runs, so the expression's
// ways of splitting a long run of digits can never take noticeable time.
constexpr qsizetype maximumCoordinateLength = 128;

// Groups: 1 sign, 2 degrees, 3 minutes, 4 seconds, 5 direction. Seconds are nested inside minutes,
// so they cannot appear alone, and the unit signs are optional: "40 26 46 N" matches. parseSingle
// depends on these numbers, so a new group must not capture.
const QRegularExpression &singleRegex()
{
    static const QRegularExpression expression(
        QString::fromUtf8(
            "^\\s*([+-]?)\\s*(\\d+(?:\\.\\d+)?)\\s*(?:°|º|˚|deg\\.?)?(?:\\s*(\\d+(?:\\.\\d+)?)\\s*(?:'|′|’|min\\.?)?"
            "(?:\\s*(\\d+(?:\\.\\d+)?)\\s*(?:\"|″|”|''|sec\\.?)?)?)?\\s*(north|south|east|west|[nsew])?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    return expression;
}

// Matches one number such as "48,85" with no blank around the comma. parsePair would take the same
// text for the two coordinates 48 and 85.
const QRegularExpression &decimalCommaRegex()
{
    static const QRegularExpression expression(
        QStringLiteral("^\\s*[+-]?\\d+,\\d+\\s*(?:north|south|east|west|[nsew])?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    return expression;
}

// Strips spaces and tabs only; other white space stays and makes the later word comparison fail.
QString trimmedBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(begin, end - begin);
}

QString formatSixPlaces(double value)
{
    // With "." whatever the user's locale says (printf would write its decimal separator): the text is
    // written into the file as it is.
    char buffer[400];
    // The longest double in this form has 309 digits before the point, so with sign, point and six
    // decimals it fits the buffer. to_chars writes no terminating zero, hence the explicit length.
    const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return QString::fromLatin1(buffer, written.ptr - buffer);
}

} // namespace

QString rawValue(Reference reference)
{
    switch (reference) {
    case Reference::north:
        return QStringLiteral("North");
    case Reference::south:
        return QStringLiteral("South");
    case Reference::east:
        return QStringLiteral("East");
    case Reference::west:
        return QStringLiteral("West");
    }
    return {};
}

// The exact reverse of rawValue, case included: "North" is found, "north" is not. Typed text goes
// through referenceFromLetterOrWord instead.
std::optional<Reference> referenceFromRawValue(const QString &raw)
{
    for (Reference r : {Reference::north, Reference::south, Reference::east, Reference::west})
        if (rawValue(r) == raw)
            return r;
    return std::nullopt;
}

bool isLatitude(Reference reference)
{
    return reference == Reference::north || reference == Reference::south;
}

bool isNegative(Reference reference)
{
    return reference == Reference::south || reference == Reference::west;
}

std::optional<Reference> referenceFromLetterOrWord(const QString &text)
{
    const QString word = trimmedBlanks(text).toLower();
    if (word == u"n" || word == u"north")
        return Reference::north;
    if (word == u"s" || word == u"south")
        return Reference::south;
    if (word == u"e" || word == u"east")
        return Reference::east;
    if (word == u"w" || word == u"west")
        return Reference::west;
    return std::nullopt;
}

// A typed direction wins over the sign and is returned even if it belongs to the other axis. A
// number that is not negative and has no direction implies nothing, which leaves the choice to the
// caller.
std::optional<Reference> Coordinate::impliedReference(bool latitude) const
{
    if (typedDirection)
        return typedDirection;
    if (degrees < 0)
        return latitude ? Reference::south : Reference::west;
    return std::nullopt;
}

bool Coordinate::isValidLatitude() const
{
    return std::fabs(degrees) <= 90;
}

bool Coordinate::isValidLongitude() const
{
    return std::fabs(degrees) <= 180;
}

std::optional<Coordinate> parseSingle(const QString &text)
{
    if (text.size() > maximumCoordinateLength)
        return std::nullopt;
    const QRegularExpressionMatch match = singleRegex().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const double degrees = match.captured(2).toDouble();
    // A group that took no part in the match starts at -1, which tells a missing part from a typed
    // zero.
    const bool hasMinutes = match.capturedStart(3) >= 0;
    const bool hasSeconds = match.capturedStart(4) >= 0;
    const double minutes = hasMinutes ? match.captured(3).toDouble() : 0;
    const double seconds = hasSeconds ? match.captured(4).toDouble() : 0;
    // Only the last part given may have a fraction: "40 26.5" is accepted, "40.5 26" is not.
    // Minutes and seconds must stay below 60.
    if (hasMinutes && (std::round(degrees) != degrees || minutes >= 60))
        return std::nullopt;
    if (hasSeconds && (std::round(minutes) != minutes || seconds >= 60))
        return std::nullopt;
    // For 40 26 46 this is 40 + 0.433333 + 0.012778, about 40.446111. The sum is still unsigned
    // here.
    const double value = degrees + minutes / 60 + seconds / 3600;
    if (match.capturedStart(5) >= 0) {
        const std::optional<Reference> direction = referenceFromLetterOrWord(match.captured(5));
        if (!direction)
            return std::nullopt;
        // The direction alone sets the sign, so "40 S" and "-40 S" both give -40.
        return Coordinate{isNegative(*direction) ? -value : value, direction};
    }
    return Coordinate{match.captured(1) == u"-" ? -value : value, std::nullopt};
}

QStringList components(const QString &text)
{
    // Empty pieces are kept so that a stray comma counts: "1,2," gives three pieces and parsePair
    // refuses it.
    QStringList pieces = text.split(u',', Qt::KeepEmptyParts);
    for (QString &piece : pieces)
        piece = piece.trimmed();
    return pieces;
}

std::optional<CoordinatePair> parsePair(const QString &text)
{
    const QStringList pieces = components(text);
    if (pieces.size() != 2)
        return std::nullopt;
    const std::optional<Coordinate> first = parseSingle(pieces[0]);
    const std::optional<Coordinate> second = parseSingle(pieces[1]);
    if (!first || !second)
        return std::nullopt;
    // The order is the typed one; which of the two is the latitude is not decided here.
    return CoordinatePair{*first, *second};
}

bool looksLikeDecimalComma(const QString &text)
{
    if (text.size() > maximumCoordinateLength)
        return false;
    return decimalCommaRegex().match(text).hasMatch();
}

std::optional<Reference> parseReference(const QString &text)
{
    return referenceFromLetterOrWord(text);
}

// Drops the sign, so the hemisphere has to be recorded separately, or -3.7 and 3.7 give the same
// "3.700000".
QString unsignedDecimalString(const Coordinate &coordinate)
{
    return formatSixPlaces(std::fabs(coordinate.degrees));
}

// Latitude comes first and the signs carry the hemispheres, as in "40.446111, -3.700000".
QString signedPairString(const Coordinate &latitude, const Coordinate &longitude)
{
    return formatSixPlaces(latitude.degrees) + QStringLiteral(", ") + formatSixPlaces(longitude.degrees);
}

} // namespace varnelle::GPSCoordinateParser
