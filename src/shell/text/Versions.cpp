/*
 * Parses, prints, compares and hashes two kinds of version number, and derives the system version
 * and the application's display strings. Both parsers split the text at points and pass the pieces
 * to one strict integer parser; the application version refuses a bad piece, while the system
 * version skips it. The running system's version comes from the kernel release, cut to its leading
 * digits and points before parsing. The application strings are cut from the build's version text.
 */
#include "shell/text/Versions.h"

#include "platform/BuildSettings.h"

#include <QStringList>
#include <QSysInfo>

#include <limits>
#include <vector>

namespace varnelle {

std::optional<qint64> parseStrictInteger(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    bool negative = false;
    qsizetype i = 0;
    if (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-')) {
        negative = text[0] == QLatin1Char('-');
        i = 1;
    }
    // A lone sign has no digits and is refused; without this check it would come out as 0.
    if (i == text.size())
        return std::nullopt;
    // Accumulate towards the negative side, which holds one more value than the positive side.
    qint64 value = 0;
    constexpr qint64 minimum = std::numeric_limits<qint64>::min();
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Checked before multiplying, since signed overflow is undefined. With value at
        // -922337203685477580, a next digit of 8 passes and lands exactly on the minimum, while
        // for 9 the bound rounds to -922337203685477579 and the text is refused.
        if (value < (minimum + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // The minimum has no positive counterpart, so 9223372036854775808 is accepted only with a
    // leading minus.
    if (value == minimum)
        return std::nullopt;
    return -value;
}

namespace {

// Spaces, tabs and other horizontal white space; never line breaks.
bool isBlank(QChar c)
{
    if (c == QLatin1Char('\t'))
        return true;
    return c.category() == QChar::Separator_Space;
}

QString twoDigits(qint64 number)
{
    // %02d: at least two digits, the sign counting as one.
    return QString::asprintf("%02lld", static_cast<long long>(number));
}

} // namespace

std::optional<JsonAppVersion> JsonAppVersion::fromString(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    const QString trimmed = text.mid(begin, end - begin);
    if (trimmed.isEmpty())
        return std::nullopt;

    JsonAppVersion version;
    QString versionPart = trimmed;
    // A marker counts only when everything after its last occurrence is an integer. "7.05b03" has
    // no "a", so the second pass finds "b", takes 3 as the number and leaves "7.05". With "7.05a"
    // nothing is cut off, and the minor piece "05a" is refused below.
    for (const auto &[marker, kind] : {std::pair{QLatin1Char('a'), PreRelease::Kind::alpha},
                                      std::pair{QLatin1Char('b'), PreRelease::Kind::beta}}) {
        const qsizetype at = trimmed.lastIndexOf(marker);
        if (at < 0)
            continue;
        if (const auto number = parseStrictInteger(QStringView(trimmed).mid(at + 1))) {
            version.preRelease = PreRelease{kind, *number};
            versionPart = trimmed.left(at);
            break;
        }
    }
    const QStringList pieces = versionPart.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    // Empty pieces are already dropped, so "7..5" still reads as 7.5, but "7" and "7.0.1" are
    // refused.
    if (pieces.size() != 2)
        return std::nullopt;
    const auto major = parseStrictInteger(pieces[0]);
    const auto minor = parseStrictInteger(pieces[1]);
    if (!major || !minor)
        return std::nullopt;
    version.major = *major;
    version.minor = *minor;
    return version;
}

QString JsonAppVersion::description() const
{
    // The minor number is padded, so a version read from "7.5" prints as "7.05".
    QString text = QString::number(major) + QLatin1Char('.') + twoDigits(minor);
    if (preRelease)
        text += (preRelease->kind == PreRelease::Kind::alpha ? QLatin1Char('a') : QLatin1Char('b'))
                + twoDigits(preRelease->number);
    return text;
}

std::strong_ordering JsonAppVersion::operator<=>(const JsonAppVersion &other) const
{
    if (const auto c = major <=> other.major; c != 0)
        return c;
    if (const auto c = minor <=> other.minor; c != 0)
        return c;
    // With equal numbers, the side that has a pre-release is the older one: 7.05b03 sorts before
    // 7.05.
    if (preRelease.has_value() != other.preRelease.has_value())
        return preRelease ? std::strong_ordering::less : std::strong_ordering::greater;
    if (!preRelease)
        return std::strong_ordering::equal;
    return *preRelease <=> *other.preRelease;
}

std::optional<JsonMacOSVersionString> JsonMacOSVersionString::fromString(const QString &text)
{
    std::vector<qint64> numbers;
    for (const QString &piece : text.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        if (const auto n = parseStrictInteger(piece))
            numbers.push_back(*n);
    }
    if (numbers.size() < 2)
        return std::nullopt;
    // Numbers are taken by their order among those that parsed, so "14.x.2" gives 14.2.0; a fourth
    // number is ignored.
    return JsonMacOSVersionString{numbers[0], numbers[1], numbers.size() > 2 ? numbers[2] : 0};
}

QString JsonMacOSVersionString::description() const
{
    QString text = QString::number(major) + QLatin1Char('.') + QString::number(minor);
    if (patch != 0)
        text += QLatin1Char('.') + QString::number(patch);
    return text;
}

size_t qHash(const JsonAppVersion &version, size_t seed)
{
    // A release hashes as kind 0, alpha as 1 and beta as 2, which keeps a release apart from an
    // alpha numbered 0.
    const qint64 kind = version.preRelease ? 1 + int(version.preRelease->kind) : 0;
    return qHashMulti(seed, version.major, version.minor, kind, version.preRelease ? version.preRelease->number : 0);
}

size_t qHash(const JsonMacOSVersionString &version, size_t seed)
{
    return qHashMulti(seed, version.major, version.minor, version.patch);
}

JsonMacOSVersionString systemVersionFromLinuxRelease(const QString &release)
{
    qsizetype end = 0;
    // isDigit() also accepts digits of other scripts, so the limit of 128 keeps the prefix to
    // ASCII. "6.1.0-13-amd64" stops at the first dash and gives 6.1.0.
    while (end < release.size() && (release[end].isDigit() || release[end] == QLatin1Char('.'))
           && release[end].unicode() < 128)
        ++end;
    return JsonMacOSVersionString::fromString(release.left(end)).value_or(JsonMacOSVersionString{0, 0, 0});
}

JsonMacOSVersionString runningSystemVersion()
{
    return systemVersionFromLinuxRelease(QSysInfo::kernelVersion());
}

QString applicationShortVersion()
{
    const QStringList pieces = QString::fromUtf8(build::version).split(QLatin1Char('.'));
    return pieces.mid(0, 2).join(QLatin1Char('.'));
}

QString applicationProductName()
{
    // Both values go into one arg() call, so a "%2" inside the name would not be taken for a
    // placeholder.
    return QStringLiteral("%1 %2").arg(QString::fromUtf8(build::appName),
                                       QString::fromUtf8(build::version).section(QLatin1Char('.'), 0, 0));
}

} // namespace varnelle
