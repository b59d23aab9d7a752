// libFuzzer target for the Mac attributes blob reader: any bytes must either be rejected or give a blob
// whose fields can be read and changed, and whose bytes read back as the same blob.
#include "platform/files/AppleDoubleBlob.h"

#include <cstddef>
#include <cstdint>

using varnelle::AppleDoubleBlob;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString problem;
    auto blob = AppleDoubleBlob::parse(bytes, &problem);
    if (!blob) {
        if (problem.isEmpty())
            __builtin_trap(); // a rejection always says why
        return 0;
    }
    if (blob->bytes() != bytes)
        __builtin_trap(); // parsing never changes a byte

    (void)blob->typeCode();
    (void)blob->creatorCode();
    (void)blob->date(AppleDoubleBlob::DateKind::access);
    const std::uint16_t flags = blob->finderFlags() ^ 0x000E;
    const std::uint16_t afp = blob->afpAttributes() ^ AppleDoubleBlob::afpLockBits;
    blob->setFinderFlags(flags);
    blob->setAfpAttributes(afp);
    blob->setDate(AppleDoubleBlob::DateKind::creation, 1234);
    blob->setCreatorCode(0x3F3F3F3F);

    const auto again = AppleDoubleBlob::parse(blob->bytes());
    if (!again || again->finderFlags() != flags || again->afpAttributes() != afp
        || again->date(AppleDoubleBlob::DateKind::creation) != 1234 || again->creatorCode() != 0x3F3F3F3F
        || again->bytes() != blob->bytes())
        __builtin_trap();
    return 0;
}
