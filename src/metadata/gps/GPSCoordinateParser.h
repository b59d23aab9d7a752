#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace varnelle {

// Reads the human forms of one GPS coordinate (decimal degrees, degrees-minutes-seconds with their
// marks, ExifTool's "deg" form, a direction word or letter) and writes the forms the tag writer takes.
namespace GPSCoordinateParser {

enum class Reference { north, south, east, west };

// "North", "South", "East", "West".
QString rawValue(Reference reference);
std::optional<Reference> referenceFromRawValue(const QString &raw);
bool isLatitude(Reference reference);
bool isNegative(Reference reference);
// "n"/"north", "s"/"south", ... in any case, blanks around ignored.
std::optional<Reference> referenceFromLetterOrWord(const QString &text);

struct Coordinate {
    double degrees = 0; // signed decimal degrees
    std::optional<Reference> typedDirection; // none when the value carried only a sign

    // The typed direction, or south/west for a negative value, or none.
    std::optional<Reference> impliedReference(bool isLatitude) const;
    bool isValidLatitude() const;
    bool isValidLongitude() const;
    bool operator==(const Coordinate &) const = default;
};

struct CoordinatePair {
    Coordinate latitude;
    Coordinate longitude;
};

std::optional<Coordinate> parseSingle(const QString &text);
// Pieces between commas (empty ones kept), each trimmed of blanks and line breaks.
QStringList components(const QString &text);
std::optional<CoordinatePair> parsePair(const QString &text);
bool looksLikeDecimalComma(const QString &text);
std::optional<Reference> parseReference(const QString &text);
// |degrees| with six decimals: "46.820711".
QString unsignedDecimalString(const Coordinate &coordinate);
// "-33.856783, 151.215256".
QString signedPairString(const Coordinate &latitude, const Coordinate &longitude);

} // namespace GPSCoordinateParser

} // namespace varnelle
