// Replies of the extraction script: the completeness test, the decoding and the block parser must take
// any bytes. A value line (indented, as the script writes it) must never come back as a key.
#include "metadata/extraction/ExtractionReply.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace varnelle::extraction;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)isCompleteReply(bytes);
    const QString text = decodeReply(bytes);
    (void)parseReply(text);

    // The same text as one value, escaped the way the script escapes it: one block, nothing forged.
    QString value = text;
    for (QChar &c : value) {
        const char16_t u = c.unicode();
        if ((u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029)
            c = QLatin1Char('\n');
    }
    QString reply = QStringLiteral("{extracted-key}:G:T#\n");
    for (const QString &line : value.split(QLatin1Char('\n')))
        reply += QLatin1Char(' ') + line + QLatin1Char('\n');
    reply += QLatin1String(keyLinePrefix) + QLatin1String(finishedKey);
    for (const ExtractedValue &parsed : parseReply(reply)) {
        if (parsed.key != QLatin1String("G:T#"))
            std::abort();
    }
    if (!isCompleteReply(reply.toUtf8()))
        std::abort();
    // The reply is complete only at its end.
    const QByteArray utf8 = reply.toUtf8();
    if (isCompleteReply(utf8.left(utf8.size() - 1)))
        std::abort();
    (void)wholeNumberText(text);
    (void)requestLine(text);
    return 0;
}
