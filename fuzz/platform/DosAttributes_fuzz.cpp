// libFuzzer target for the reader of Samba's DOS attributes (user.DOSATTRIB): any bytes must either be
// rejected with a reason or give a value that writes out, reads back equal, and takes its two changes.
#include "platform/files/DosAttributes.h"

#include <cstddef>
#include <cstdint>

using varnelle::DosAttributes;
using varnelle::FileTime;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString problem;
    auto dos = DosAttributes::parse(bytes, &problem);
    if (!dos) {
        if (problem.isEmpty())
            __builtin_trap(); // a rejection always says why
        return 0;
    }
    (void)dos->createTime();
    // The text Samba writes with versions 1 and 2 can make a value with a long name too long to store;
    // writers check that before they store it.
    if (dos->bytes().size() > DosAttributes::maximumSize)
        return 0;
    const auto written = DosAttributes::parse(dos->bytes());
    if (!written || !(*written == *dos) || written->bytes() != dos->bytes())
        __builtin_trap(); // what is written reads back as the same value

    const std::uint32_t attributes = dos->attributes() ^ DosAttributes::readOnlyAttribute;
    const FileTime created{1262401445, 123456700};
    dos->setAttributes(attributes);
    dos->setCreateTime(created);
    if (dos->bytes().size() > DosAttributes::maximumSize)
        return 0;
    const auto changed = DosAttributes::parse(dos->bytes());
    if (!changed || changed->attributes() != attributes)
        __builtin_trap();
    // Version 2 keeps a create time that servers do not read.
    if (changed->version() != 2 && changed->createTime() != created)
        __builtin_trap();
    return 0;
}
