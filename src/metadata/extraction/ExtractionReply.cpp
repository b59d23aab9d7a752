/*
 * Both sides of the line exchange with the extraction script: one path becomes an escaped request
 * line, and the bytes that come back become key and value pairs. Received bytes are tested with
 * isCompleteReply as they grow, decoded as a whole by decodeReply, then cut into blocks by
 * parseReply. Track and disc values take a detour through splitNumberPair and wholeNumberText,
 * which turn them into plain number texts. The functions keep no state between calls apart from
 * one constant closing line.
 */
#include "metadata/extraction/ExtractionReply.h"

#include "platform/FilePath.h"

#include <QStringDecoder>
#include <QStringList>

#include <array>
#include <cstring>
#include <limits>

namespace varnelle::extraction {

namespace {

// Indexed by the byte minus 0x80, so the order of the entries is the encoding itself and none may
// be moved or dropped. Bytes below 0x80 are ASCII and need no entry.
constexpr std::array<char16_t, 128> macRomanHighHalf = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

QString decodeMacRoman(const QByteArray &bytes)
{
    // Each byte gives exactly one character, so the length is known beforehand and the loop fills
    // every slot left uninitialized here.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : bytes) {
        // char may be signed: without the cast a byte from 0x80 up would be negative, pass the
        // ASCII test and never reach the table.
        const auto byte = static_cast<unsigned char>(c);
        *out++ = byte < 0x80 ? QChar(byte) : QChar(macRomanHighHalf[byte - 0x80]);
    }
    return text;
}

// The line breaks that separate lines of a reply: LF, VT, FF, CR, NEL and the Unicode line and
// paragraph separators. Each one ends a line, so CR LF gives an empty line between.
bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// The last ":"-separated part of a key, empty parts dropped; the whole key when there is none.
QString lastKeyPart(const QString &key)
{
    // "A:TrackNumber" gives "TrackNumber" and "A:B:" gives "B". A key of colons only leaves no
    // parts and comes back unchanged.
    const QStringList parts = key.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? key : parts.last();
}

// Files the normalised text, not the one received, and adds nothing when the text is no whole
// number. splitNumberPair relies on that silence to try every form in turn.
void appendNumber(std::vector<ExtractedValue> &out, const QString &key, const QString &text)
{
    if (const auto number = wholeNumberText(text))
        out.push_back({key, *number});
}

// "3 of 12", "3/12" and "3" each file what they can; the three attempts are independent.
void splitNumberPair(std::vector<ExtractedValue> &out, const QString &value, const QString &firstKey, const QString &secondKey)
{
    // For "3 of 12" the separator is at 1, so the left part is "3" and the right part starts at 5
    // with "12". The later attempts add nothing, because there is no slash and the full text is
    // not a number.
    const QLatin1StringView of(" of ");
    if (const qsizetype at = value.indexOf(of); at >= 0) {
        appendNumber(out, firstKey, value.left(at));
        appendNumber(out, secondKey, value.mid(at + of.size()));
    }
    if (const qsizetype at = value.indexOf(QLatin1Char('/')); at >= 0) {
        appendNumber(out, firstKey, value.left(at));
        appendNumber(out, secondKey, value.mid(at + 1));
    }
    appendNumber(out, firstKey, value);
}

// Track and disc keys are matched by their last part, whatever comes before it, and their original
// key is not filed: a track value without a usable number leaves no entry. Other keys are kept in
// full.
void fileBlock(std::vector<ExtractedValue> &out, const QString &key, const QString &value)
{
    const QString name = lastKeyPart(key);
    if (name == QLatin1String("TrackNumber") || name == QLatin1String("Track"))
        splitNumberPair(out, value, QStringLiteral("track"), QStringLiteral("numTrack"));
    else if (name == QLatin1String("DiskNumber") || name == QLatin1String("PartOfSet"))
        splitNumberPair(out, value, QStringLiteral("cd"), QStringLiteral("numCds"));
    else
        out.push_back({key, value});
}

} // namespace

std::optional<QByteArray> requestLine(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return std::nullopt;
    // The checks and the escaping work on the native bytes, since those are what name the file;
    // the QString is only compared after the trip back.
    const QByteArray bytes = nativePath(path);
    // A lone surrogate that stands for no byte would be sent as another name.
    if (pathFromNative(bytes) != path)
        return std::nullopt;
    QByteArray line;
    line.reserve(bytes.size() + 1);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // "%" is escaped too, or a name that really holds "%0A" could not be told from one with a
        // line feed. A line feed, 0x0A, takes the digits at 0 and 10 and becomes "%0A"; bytes from
        // 0x80 up pass unchanged.
        if (byte < 0x20 || byte == 0x7f || byte == '%') {
            constexpr char hex[] = "0123456789ABCDEF";
            line.append('%').append(hex[byte >> 4]).append(hex[byte & 0xf]);
        } else {
            line.append(c);
        }
    }
    line.append('\n');
    return line;
}

bool isCompleteReply(const QByteArray &buffer)
{
    // The closing line is expected without a line break after it: a buffer that goes on past it,
    // even by one line feed, does not count as complete.
    static const QByteArray closingLine = QByteArray(keyLinePrefix) + finishedKey;
    if (!buffer.endsWith(closingLine))
        return false;
    const qsizetype lineStart = buffer.size() - closingLine.size();
    return lineStart == 0 || buffer.at(lineStart - 1) == '\n';
}

QString decodeReply(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end an error instead of something kept for a next
    // call. One invalid byte anywhere sends the whole reply through Mac OS Roman, so pass the full
    // reply and not pieces of it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (!decoder.hasError())
        return text;
    return decodeMacRoman(bytes);
}

std::vector<ExtractedValue> parseReply(const QString &reply)
{
    std::vector<ExtractedValue> out;
    const QLatin1StringView prefix(keyLinePrefix);
    QString currentKey;
    QString currentValue;
    bool sawValueLine = false;

    // Takes the lines in order. A key line closes the block before it and opens its own; any other
    // line adds to the open value.
    auto handleLine = [&](QStringView line) {
        // The prefix is looked for before trimming. A value line that holds the prefix text behind
        // its indentation therefore stays a value.
        if (line.startsWith(prefix)) {
            if (sawValueLine && !currentValue.isEmpty())
                fileBlock(out, currentKey, currentValue);
            currentKey = line.mid(prefix.size()).toString();
            currentValue.clear();
            return;
        }
        const QStringView trimmed = line.trimmed();
        // Blank lines before the first text vanish, while later ones are kept: "a", "", "b"
        // becomes "a", two line feeds and "b".
        if (!currentValue.isEmpty())
            currentValue.append(QLatin1Char('\n'));
        currentValue.append(trimmed);
        sawValueLine = true;
    };

    qsizetype lineStart = 0;
    const qsizetype size = reply.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (isLineBreak(reply.at(i))) {
            handleLine(QStringView(reply).mid(lineStart, i - lineStart));
            lineStart = i + 1;
        }
    }
    // The text after the last break is a line as well. The closing key line normally arrives here,
    // and handling it files the last real block.
    handleLine(QStringView(reply).mid(lineStart));
    // The block still open here (normally the closing line's) is never filed.
    return out;
}

std::optional<QString> wholeNumberText(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    if (text.at(0) == QLatin1Char('+') || text.at(0) == QLatin1Char('-')) {
        negative = text.at(0) == QLatin1Char('-');
        i = 1;
    }
    if (i == text.size())
        return std::nullopt;
    // Accumulate as a negative number so that the most negative value fits.
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // Only ASCII digits pass; blanks, separators and digits of other scripts are refused.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Tests before multiplying, as signed overflow is undefined. Division rounds toward zero:
        // with -922337203685477580 so far, a digit 8 passes and gives exactly the minimum, while a
        // 9 moves the bound to -922337203685477579 and is refused.
        if (value < (std::numeric_limits<std::int64_t>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so 9223372036854775808 without a minus sign is
        // out of range and negating it would overflow.
        if (value == std::numeric_limits<std::int64_t>::min())
            return std::nullopt;
        value = -value;
    }
    return QString::number(value);
}

} // namespace varnelle::extraction
