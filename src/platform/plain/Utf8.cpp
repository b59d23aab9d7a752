/*
 * Checks raw bytes against the UTF-8 rules and makes printable text of arbitrary bytes by stepping
 * through them with that check. Code points are not computed: the ranges of the first two bytes
 * settle what is well formed.
 */
#include "platform/plain/Utf8.h"

namespace varnelle::plain {

namespace {
bool isContinuationByte(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}
} // namespace

std::size_t utf8SequenceLength(const unsigned char *bytes, std::size_t at, std::size_t size)
{
    // Needs `at` below `size`; the bytes after the lead are read only once `left` allows it.
    const unsigned char lead = bytes[at];
    const std::size_t left = size - at;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return left >= 2 && isContinuationByte(bytes[at + 1]) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (left < 3)
            return 0;
        const unsigned char second = bytes[at + 1];
        // E0 80 80 would be overlong and ED A0 80 would be U+D800, a surrogate, so these two leads
        // narrow the second byte's range.
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
        return second >= low && second <= high && isContinuationByte(bytes[at + 2]) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4)
            return 0;
        const unsigned char second = bytes[at + 1];
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        return second >= low && second <= high && isContinuationByte(bytes[at + 2])
                       && isContinuationByte(bytes[at + 3])
                   ? 4
                   : 0;
    }
    return 0;
}

std::string displayText(std::string_view bytes)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = utf8SequenceLength(data, at, bytes.size());
        if (length == 0) {
            text += '?';
            // Stepping one byte keeps what follows: C3 41 gives "?A".
            ++at;
            continue;
        }
        text.append(bytes.substr(at, length));
        at += length;
    }
    return text;
}

} // namespace varnelle::plain
