/*
 * Turns numbers into text; below 9.0e15, under 2^53, whole doubles convert to integers exactly, so
 * 3.0 gives "3".
 */
#include "metadata/readers/ReaderText.h"

#include <QLocale>

#include <cmath>

namespace varnelle {

QString readerNumberText(double value)
{
    if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 9.0e15)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace varnelle
