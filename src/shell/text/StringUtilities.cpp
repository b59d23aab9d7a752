#include "shell/text/StringUtilities.h"

#include <QTextBoundaryFinder>

#include <unicode/uchar.h>

#include <algorithm>

namespace varnelle {

namespace {
constexpr qsizetype expandedNumberLength = 32;

// Whether a character (a grapheme cluster) is numeric: its first code point has a Unicode numeric
// type. That takes in digits of any script, numeric letters and symbols such as fractions, and the
// CJK ideographs that stand for numbers (一, 十, 百), whose general category is a letter, so
// QChar::isNumber() would miss them.
bool isNumericCharacter(QStringView character)
{
    if (character.isEmpty())
        return false;
    const char32_t first = character.toUcs4().value(0);
    return u_getIntPropertyValue(UChar32(first), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// Unicode line breaks: LF, VT, FF, CR, NEL, LINE SEPARATOR, PARAGRAPH SEPARATOR.
bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QString trimmedOfLineBreaks(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isLineBreak(text.at(start)))
        ++start;
    while (end > start && isLineBreak(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

void appendRun(QString &result, const QString &run, qsizetype characterCount, bool numeric)
{
    if (numeric && characterCount < expandedNumberLength)
        result += QString(expandedNumberLength - characterCount, QLatin1Char('0'));
    result += run;
}
} // namespace

namespace {
// Whether the fast walk below gives the grapheme walk's result for every text made of this code unit
// and others like it. Below U+0300 no character joins a neighbour into one grapheme cluster (CR LF
// does, but neither is numeric, so it never splits or joins a run), and the only numeric characters
// are the ASCII digits and the superscripts and fractions ¹ ² ³ ¼ ½ ¾. The combining marks begin at
// U+0300; anything from there on, surrogates too, goes the grapheme walk.
bool takesFastWalk(char16_t unit)
{
    return unit < 0x300 && unit != 0xB2 && unit != 0xB3 && unit != 0xB9 && (unit < 0xBC || unit > 0xBE);
}

bool isAsciiDigit(char16_t unit)
{
    return unit >= u'0' && unit <= u'9';
}

} // namespace

QString detail::stringByExpandingAllNumberGroupsByGraphemes(const QString &text)
{
    if (text.isEmpty())
        return {};
    QString result;
    QString run;
    qsizetype runCharacters = 0;
    bool runIsNumeric = false;

    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1 && end > start; end = finder.toNextBoundary()) {
        const QStringView character = QStringView(text).mid(start, end - start);
        const bool numeric = isNumericCharacter(character);
        if (runCharacters > 0 && numeric != runIsNumeric) {
            appendRun(result, run, runCharacters, runIsNumeric);
            run.clear();
            runCharacters = 0;
        }
        runIsNumeric = numeric;
        run += character;
        ++runCharacters;
        start = end;
    }
    if (runCharacters > 0)
        appendRun(result, run, runCharacters, runIsNumeric);
    return result;
}

// Sort keys are made for every item of a list, most of them from plain ASCII or Latin names and paths:
// those skip the grapheme walk, which costs far more than the expansion itself. There each character
// is one code unit, and the numeric ones are '0' to '9'.
qsizetype quickExpansionLength(QStringView text)
{
    const char16_t *const end = text.utf16() + text.size();
    qsizetype length = text.size();
    for (const char16_t *p = text.utf16(); p != end;) {
        if (!takesFastWalk(*p))
            return -1;
        if (!isAsciiDigit(*p)) {
            ++p;
            continue;
        }
        const char16_t *const runStart = p;
        while (p != end && isAsciiDigit(*p))
            ++p;
        length += std::max<qsizetype>(0, expandedNumberLength - (p - runStart));
    }
    return length;
}

char16_t *writeQuickExpansion(QStringView text, char16_t *out, bool lowerAsciiCapitals)
{
    const char16_t *const end = text.utf16() + text.size();
    for (const char16_t *p = text.utf16(); p != end;) {
        const char16_t *const runStart = p;
        const bool numeric = isAsciiDigit(*p);
        while (p != end && isAsciiDigit(*p) == numeric)
            ++p;
        if (numeric)
            out = std::fill_n(out, std::max<qsizetype>(0, expandedNumberLength - (p - runStart)), u'0');
        out = lowerAsciiCapitals && !numeric ? writeAsciiCapitalsLowered(QStringView(runStart, p), out)
                                             : std::copy(runStart, p, out);
    }
    return out;
}

char16_t *writeAsciiCapitalsLowered(QStringView text, char16_t *out)
{
    return std::transform(text.utf16(), text.utf16() + text.size(), out, [](char16_t unit) {
        return unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit;
    });
}

QString stringByExpandingAllNumberGroups(const QString &text)
{
    if (text.isEmpty())
        return {};
    const qsizetype length = quickExpansionLength(text);
    if (length < 0)
        return detail::stringByExpandingAllNumberGroupsByGraphemes(text);
    QString result(length, Qt::Uninitialized);
    writeQuickExpansion(text, reinterpret_cast<char16_t *>(result.data()), false);
    return result;
}

QStringList transformCommaSeparatedValuesIntoStringArray(const QString &text)
{
    QStringList result;
    for (const QString &piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        result << piece.trimmed();
    return result;
}

QString withStringRemovedFromFront(const QString &text, const QString &prefix)
{
    if (prefix.isEmpty() || !text.startsWith(prefix, Qt::CaseSensitive))
        return text;
    return text.mid(prefix.size());
}

QString deletingLastPathComponent(const QString &path)
{
    // Runs of slashes count as one, and a trailing slash names no component of its own.
    QString fixed;
    fixed.reserve(path.size());
    for (QChar c : path) {
        if (c == QLatin1Char('/') && fixed.endsWith(QLatin1Char('/')))
            continue;
        fixed += c;
    }
    if (fixed.size() > 1 && fixed.endsWith(QLatin1Char('/')))
        fixed.chop(1);
    if (fixed.isEmpty() || fixed == QLatin1String("/"))
        return fixed;
    const qsizetype slash = fixed.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    if (slash == 0)
        return QStringLiteral("/");
    return fixed.left(slash);
}

QString withEncodedLineBreaksAndTabs(const QString &text)
{
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\t')))
        return text;
    QString result = text;
    result.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    result.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    result.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    return result;
}

QString asSeparatedString(const QStringList &list, const QString &separator)
{
    QStringList trimmed;
    trimmed.reserve(list.size());
    for (const QString &element : list)
        trimmed << trimmedOfLineBreaks(element);
    return trimmed.join(separator);
}

QString asCommaSeparatedString(const QStringList &list)
{
    return asSeparatedString(list, QStringLiteral(", "));
}

QString withNumbers(QString format, std::initializer_list<qint64> numbers)
{
    qsizetype from = 0;
    for (qint64 number : numbers) {
        const qsizetype at = format.indexOf(QLatin1String("%d"), from);
        if (at < 0)
            break;
        const QString digits = QString::number(number);
        format.replace(at, 2, digits);
        from = at + digits.size();
    }
    return format;
}

QString withVisibleLineBreaks(const QString &text)
{
    QString oneLine = text;
    oneLine.replace(QLatin1String("\r\n"), QString(lineBreakMark));
    oneLine.replace(QLatin1Char('\n'), lineBreakMark);
    oneLine.replace(QLatin1Char('\r'), lineBreakMark);
    return oneLine;
}

} // namespace varnelle
