/*
 * Decodes UTF-8 in a single call, with a decoder told to keep a leading byte order mark.
 */
#include "platform/Utf8Text.h"

#include <QStringDecoder>

namespace varnelle {

QString textFromUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

} // namespace varnelle
