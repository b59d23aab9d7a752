// libFuzzer target for typed GPS values: any text under any coordinate tag must parse or not, warn or
// not, and normalize, without fault; a parsed value always formats to a number that parses again.
#include "metadata/gps/GPSCoordinateParser.h"
#include "metadata/gps/GPSTagValueHelper.h"

#include <QVariantMap>

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace varnelle;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    static const QString tags[] = {QStringLiteral("GPSLatitude"), QStringLiteral("GPSLongitude"),
                                   QStringLiteral("GPSCoordinates"), QStringLiteral("GPSLatitudeRef"),
                                   QStringLiteral("GPSLongitudeRef")};
    QVariantList rows;
    for (const QString &tag : tags)
        rows.append(QVariantMap{{tag, text}});
    for (const QString &tag : tags) {
        (void)GPSTagValueHelper::warning(text, tag, rows);
        (void)GPSTagValueHelper::normalizedValue(tag, text);
    }
    (void)GPSTagValueHelper::normalizedRows(rows);
    if (const auto coordinate = GPSCoordinateParser::parseSingle(text); coordinate && std::fabs(coordinate->degrees) < 1e6) {
        if (!GPSCoordinateParser::parseSingle(GPSCoordinateParser::unsignedDecimalString(*coordinate)))
            __builtin_trap();
    }
    return 0;
}
