/*
 * Converts between UTF-16 paths and file name bytes by hand, one character at a time. nativePath()
 * goes over the units twice, first to measure and then to write, and both passes must sort the
 * units in the same way. pathFromNative() leaves it to plain::utf8SequenceLength() to say what is
 * a valid sequence and escapes a single byte where that answers 0.
 */
#include "platform/FilePath.h"

#include "platform/plain/Utf8.h"

namespace varnelle {

namespace {

constexpr char16_t escapeBase = 0xDC00;

bool isEscapedByte(char16_t unit)
{
    // Bytes below 0x80 are ASCII and are not escaped, so U+DC00 to U+DC7F do not count. The byte
    // 0xE9 travels as U+DCE9 and is recognised here.
    return unit >= escapeBase + 0x80 && unit <= escapeBase + 0xFF;
}

} // namespace

QByteArray nativePath(const QString &path)
{
    // Written through a pointer into room measured first, as the writing below will fill it: this runs for
    // every item of a large list, several times, and some keep what it gives (a run keeps every dropped
    // item's), so room for three bytes per unit would be paid for in memory.
    const qsizetype size = path.size();
    const QChar *units = path.constData();
    qsizetype length = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = units[i].unicode();
        if (unit < 0x80) {
            ++length;
        } else if (QChar::isHighSurrogate(unit) && i + 1 < size && units[i + 1].isLowSurrogate()) {
            // Two units make one code point above U+FFFF, which takes four bytes. The low half is
            // skipped because it can lie in U+DC80 to U+DCFF and would then be taken for an
            // escaped byte.
            length += 4;
            ++i;
        } else if (isEscapedByte(unit)) {
            ++length;
        } else {
            // An unpaired surrogate counts three here, the size of the U+FFFD that the second pass
            // writes for it.
            length += unit < 0x800 ? 2 : 3;
        }
    }
    QByteArray bytes(length, Qt::Uninitialized);
    char *out = bytes.data();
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
    // Enough for any input: no sequence gives more units than it has bytes, and four bytes give
    // two units.
    path.reserve(size);
    for (qsizetype at = 0; at < size;) {
        const unsigned char lead = bytes[at];
        if (lead < 0x80) {
            path.append(QChar(lead));
            ++at;
            continue;
        }
        const qsizetype length = qsizetype(plain::utf8SequenceLength(bytes, std::size_t(at), std::size_t(size)));
        if (length == 0) {
            path.append(QChar(char16_t(escapeBase + lead)));
            ++at;
            continue;
        }
        // Drops the length bits of the lead byte. For 0xE2 0x82 0xAC the length is 3 and the mask
        // 0x0F, which leaves 2; the loop then makes it 0x82 and 0x20AC.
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
