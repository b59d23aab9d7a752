#include "platform/FilePath.h"

namespace varnelle {

namespace {

constexpr char16_t escapeBase = 0xDC00;

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence starting at `at`, or 0 when there is none. Overlong forms,
// encoded surrogates and code points above U+10FFFF are not well formed.
qsizetype sequenceLength(const unsigned char *bytes, qsizetype at, qsizetype size)
{
    const unsigned char lead = bytes[at];
    const qsizetype left = size - at;
    if (lead >= 0xC2 && lead <= 0xDF)
        return left >= 2 && isContinuation(bytes[at + 1]) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (left < 3)
            return 0;
        const unsigned char second = bytes[at + 1];
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
        return second >= low && second <= high && isContinuation(bytes[at + 2]) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4)
            return 0;
        const unsigned char second = bytes[at + 1];
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        return second >= low && second <= high && isContinuation(bytes[at + 2]) && isContinuation(bytes[at + 3])
                   ? 4
                   : 0;
    }
    return 0;
}

bool isEscapedByte(char16_t unit)
{
    return unit >= escapeBase + 0x80 && unit <= escapeBase + 0xFF;
}

} // namespace

QByteArray nativePath(const QString &path)
{
    // Written through a pointer into room for the longest result (three bytes per unit): this runs for
    // every item of a large list, several times.
    const qsizetype size = path.size();
    QByteArray bytes(size * 3, Qt::Uninitialized);
    char *out = bytes.data();
    const QChar *units = path.constData();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t code = units[i].unicode();
        if (code < 0x80) {
            *out++ = char(code);
            continue;
        }
        if (QChar::isHighSurrogate(code) && i + 1 < size && units[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(char16_t(code), units[i + 1].unicode());
            ++i;
        } else if (isEscapedByte(char16_t(code))) {
            *out++ = char(code - escapeBase);
            continue;
        } else if (QChar::isSurrogate(code)) {
            code = 0xFFFD;
        }
        if (code < 0x800) {
            *out++ = char(0xC0 | (code >> 6));
        } else if (code < 0x10000) {
            *out++ = char(0xE0 | (code >> 12));
            *out++ = char(0x80 | ((code >> 6) & 0x3F));
        } else {
            *out++ = char(0xF0 | (code >> 18));
            *out++ = char(0x80 | ((code >> 12) & 0x3F));
            *out++ = char(0x80 | ((code >> 6) & 0x3F));
        }
        *out++ = char(0x80 | (code & 0x3F));
    }
    bytes.truncate(out - bytes.constData());
    return bytes;
}

QString pathFromNative(QByteArrayView native)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(native.data());
    const qsizetype size = native.size();
    QString path;
    path.reserve(size);
    for (qsizetype at = 0; at < size;) {
        const unsigned char lead = bytes[at];
        if (lead < 0x80) {
            path.append(QChar(lead));
            ++at;
            continue;
        }
        const qsizetype length = sequenceLength(bytes, at, size);
        if (length == 0) {
            path.append(QChar(char16_t(escapeBase + lead)));
            ++at;
            continue;
        }
        char32_t code = lead & (0xFF >> (length + 1));
        for (qsizetype k = 1; k < length; ++k)
            code = (code << 6) | (bytes[at + k] & 0x3F);
        if (QChar::requiresSurrogates(code)) {
            path.append(QChar(QChar::highSurrogate(code)));
            path.append(QChar(QChar::lowSurrogate(code)));
        } else {
            path.append(QChar(char16_t(code)));
        }
        at += length;
    }
    return path;
}

bool isValidUtf8Path(const QString &path)
{
    return path.isValidUtf16();
}

} // namespace varnelle
