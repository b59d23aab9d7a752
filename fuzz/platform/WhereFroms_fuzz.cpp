// libFuzzer target for the where-from list reader: any bytes must either be rejected with a reason or give
// texts without NUL characters that, written again by libplist, read back unchanged. The same bytes taken
// as one text must leave no user information in a URL once credentials are removed.
#include "platform/files/WhereFroms.h"

#include <QUrl>

#include <plist/plist.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString problem;
    const std::optional<QStringList> texts = varnelle::textsFromBinaryPropertyList(bytes, &problem);
    if (!texts) {
        if (problem.isEmpty())
            __builtin_trap(); // a rejection always says why
    } else {
        bool writable = true;
        plist_t array = plist_new_array();
        for (const QString &text : *texts) {
            if (text.contains(QChar(0)))
                __builtin_trap();
            writable = writable && text.isValidUtf16();
            plist_array_append_item(array, plist_new_string(text.toUtf8().constData()));
        }
        if (writable) {
            char *binary = nullptr;
            uint32_t length = 0;
            plist_to_bin(array, &binary, &length);
            const std::optional<QStringList> again =
                varnelle::textsFromBinaryPropertyList(QByteArrayView(binary, qsizetype(length)));
            plist_to_bin_free(binary);
            if (again != texts)
                __builtin_trap(); // what the system would write reads back unchanged
        }
        plist_free(array);
    }

    const QString text = QString::fromUtf8(bytes);
    const QString cleaned = varnelle::withoutCredentials(text);
    if (!QUrl(cleaned).userInfo().isEmpty())
        __builtin_trap(); // no user name or password is ever shown
    return 0;
}
