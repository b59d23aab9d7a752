// libFuzzer target for the image reader: any bytes, read as a picture (exiv2 and the header and HEIF box
// readers), must give facts or nothing, and the facts must map to store values without fault.
#include "metadata/readers/ImageFacts.h"
#include "metadata/readers/ImageIOHelper.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const std::optional<varnelle::ImageFacts> facts = varnelle::readImageFacts(bytes))
        (void)varnelle::ImageIOHelper::extract(*facts);
    (void)varnelle::iccProfileDescription(bytes);
    return 0;
}
