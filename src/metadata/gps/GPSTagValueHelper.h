#pragma once

#include <QString>
#include <QVariantList>

#include <optional>

namespace varnelle {

// Applies the coordinate parser to the rows of the tag editor. A row list is a list of one-entry maps
// {tag name: value}.
class GPSTagValueHelper {
public:
    static bool isCoordinateTag(const QString &tag);
    static std::optional<QString> toolTip(const QString &tag);
    static std::optional<QString> warning(const QString &value, const QString &tag, const QVariantList &rows);
    // The value handed to the tag writer for one row. A latitude or longitude loses its sign here; the
    // hemisphere travels in a reference row, which normalizedRows() adds when the user gave none.
    static QString normalizedValue(const QString &tag, const QString &value);
    // Every row normalized; for a GPSLatitude (GPSLongitude) row that parses while no GPSLatitudeRef
    // (GPSLongitudeRef) row exists, a reference row derived from its direction or sign is appended, so
    // a southern or western coordinate is never written into the northern or eastern hemisphere.
    static QVariantList normalizedRows(const QVariantList &rows);
    // The value of the first row that holds the tag.
    static std::optional<QString> valueOfTag(const QString &tag, const QVariantList &rows);
};

} // namespace varnelle
