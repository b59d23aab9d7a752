// Date texts read out of files: any text gives a date or nothing, never a crash, and a date is finite.
#include "metadata/dates/DateTimeOriginalParser.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace varnelle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const DateTimeOriginalParser parser(QTimeZone("Europe/Berlin"));
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto date = parser.parseISO8601(text)) {
        if (!std::isfinite(date->secondsSinceReferenceDate))
            std::abort();
    }
    const Date moved = parser.add(text, Date(0));
    if (!(moved.secondsSinceReferenceDate >= 0 && moved.secondsSinceReferenceDate <= 1))
        std::abort();
    return 0;
}
