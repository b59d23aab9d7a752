// libFuzzer target for the update feed: any bytes either are refused or give items from which the best
// offer is chosen without failing. The same bytes cut in two are a pair of versions, which both
// comparisons must order the same way whichever comes first.
#include "shell/update/UpdateFeed.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto items = varnelle::parseUpdateFeed(bytes)) {
        const auto best = varnelle::bestValidUpdate(*items, QStringLiteral("6.1.0"));
        if (best && !items->empty() && !varnelle::hostSupportsItem(*best, QStringLiteral("6.1.0")))
            __builtin_trap();
    }

    const QString text = QString::fromUtf8(bytes);
    const qsizetype middle = text.indexOf(QLatin1Char('\n'));
    const QString a = middle < 0 ? text : text.left(middle);
    const QString b = middle < 0 ? QString() : text.mid(middle + 1);
    if (int(varnelle::compareVersion(a, b)) != -int(varnelle::compareVersion(b, a)))
        __builtin_trap();
    if (int(varnelle::standardCompareVersion(a, b)) != -int(varnelle::standardCompareVersion(b, a)))
        __builtin_trap();
    return 0;
}
