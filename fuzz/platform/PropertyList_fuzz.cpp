// libFuzzer target for the settings-file reader: any bytes must either be rejected with a reason or
// give a value that writes out as XML and reads back as the same value.
#include "platform/defaults/PropertyList.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString problem;
    const std::optional<QVariant> value = varnelle::propertyListFromData(bytes, &problem);
    if (!value) {
        if (problem.isEmpty())
            __builtin_trap(); // a rejection always says why
        return 0;
    }
    const QByteArray xml = varnelle::xmlPropertyListData(*value);
    if (xml.isEmpty())
        return 0; // values this store does not write (dates out of range, texts with NUL characters)
    const std::optional<QVariant> again = varnelle::propertyListFromData(xml);
    if (!again || !varnelle::propertyListValuesEqual(varnelle::normalizedPropertyListValue(*value), *again))
        __builtin_trap(); // what is written reads back unchanged
    return 0;
}
