// libFuzzer target for dates in item names: any pattern, month list and name must build an extractor
// and give a date or nothing, promptly.
#include "metadata/names/EmbeddedDateExtractor.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    // Layout: mode byte, then pattern, month list and name separated by NUL bytes.
    const std::uint8_t modes = data[0];
    const QList<QByteArray> parts = QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)).split('\0');
    const QString pattern = QString::fromUtf8(parts.value(0));
    const QString months = QString::fromUtf8(parts.value(1));
    const QString name = QString::fromUtf8(parts.value(2));
    const varnelle::EmbeddedDateExtractor extractor(
        pattern, (modes & 1) ? varnelle::EmbeddedDatePatternMode::dateOnly : varnelle::EmbeddedDatePatternMode::dateAndTime,
        (modes & 2) ? varnelle::EmbeddedDateMonthsMode::listOfNames : varnelle::EmbeddedDateMonthsMode::numeric,
        (modes & 4) ? varnelle::EmbeddedDateTimeMode::clock12 : varnelle::EmbeddedDateTimeMode::clock24,
        varnelle::Date(0), months);
    (void)extractor.extract(name);
    return 0;
}
