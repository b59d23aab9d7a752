/*
 * Reads dates as they are written inside images and movies, and converts between wall clocks and
 * instants. parse splits a text into a normalised wall clock and an optional offset without
 * checking ranges; that check comes later, when instant hands the digits to a TimestampZone, whose
 * instantOf returns nothing for an impossible date. A zone is either a fixed number of seconds or
 * a QTimeZone, and the fixed number wins when present. wallClockAt goes the other way and yields
 * the same layout that parse builds.
 */
#include "actions/declarative/EmbeddedTimestamp.h"

#include "core/preview/PreviewData.h"
#include "metadata/dates/DateTimeOriginalParser.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>
#include <cstdlib>

namespace varnelle {

namespace {

// An offset may carry seconds (local mean time before standard zones), written with a colon.
const QRegularExpression &embeddedTimestampPattern()
{
    // Groups 1 to 6 are the date and time digits, group 7 the offset. The fraction is matched but
    // not captured, which is how it gets dropped. Case is ignored, so a lower-case "t" or "z"
    // matches too.
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(\\d{4})[:\\-](\\d{2})[:\\-](\\d{2})[ T](\\d{2}):(\\d{2}):(\\d{2})(?:\\.\\d+)?\\s*"
                       "(Z|[+\\-]\\d{2}:?\\d{2}(?::\\d{2})?)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &embeddedOffsetPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*(Z|([+\\-])(\\d{2}):?(\\d{2})(?::(\\d{2}))?)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

struct EmbeddedWallClockParts {
    int year, month, day, hour, minute, second;
};

// Cuts by fixed position, so the layout must not shift. An empty wall clock gives all zeros, which
// instantOf then rejects as a date.
EmbeddedWallClockParts embeddedWallClockParts(const QString &wallClock)
{
    // Always the normalized form the parser built.
    return {wallClock.mid(0, 4).toInt(),  wallClock.mid(5, 2).toInt(),  wallClock.mid(8, 2).toInt(),
            wallClock.mid(11, 2).toInt(), wallClock.mid(14, 2).toInt(), wallClock.mid(17, 2).toInt()};
}

QString embeddedWallClockText(const QDateTime &dateTime)
{
    // Case matters in this format: MM is the month, mm the minute, and HH without an AM/PM mark
    // counts 0 to 23.
    return dateTime.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"));
}

} // namespace

// --- TimestampZone -----------------------------------------------------------------------------------------

TimestampZone TimestampZone::utc()
{
    TimestampZone zone;
    zone.m_fixedSeconds = 0;
    return zone;
}

std::optional<TimestampZone> TimestampZone::fixedOffset(qint64 seconds)
{
    // Tested while still 64 bits wide, so the narrowing to int below cannot overflow. Exactly
    // 64800 seconds (18 hours) is still accepted.
    if (std::llabs(seconds) > maximumFixedOffsetSeconds)
        return std::nullopt;
    TimestampZone zone;
    zone.m_fixedSeconds = int(seconds);
    return zone;
}

TimestampZone TimestampZone::system()
{
    TimestampZone zone;
    zone.m_zone = QTimeZone::systemTimeZone();
    // Without a usable system zone the result behaves as UTC, so offsetAt and instantOf never work
    // with an invalid m_zone here.
    if (!zone.m_zone.isValid())
        zone.m_fixedSeconds = 0;
    return zone;
}

std::optional<TimestampZone> TimestampZone::named(const QString &identifier)
{
    const QTimeZone named(identifier.toUtf8());
    if (identifier.isEmpty() || !named.isValid())
        return std::nullopt;
    TimestampZone zone;
    zone.m_zone = named;
    return zone;
}

int TimestampZone::offsetAt(Date instant) const
{
    // The optional is tested, not the number: UTC holds 0 and must still take this branch, since
    // its m_zone was never set.
    if (m_fixedSeconds)
        return *m_fixedSeconds;
    return m_zone.offsetFromUtc(instant.toQDateTime());
}

std::optional<Date> TimestampZone::instantOf(int year, int month, int day, int hour, int minute, int second) const
{
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // Catches what parse lets through, such as month 13, 30 February or second 60.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    if (m_fixedSeconds) {
        const QDateTime asUtc(date, time, QTimeZone::utc());
        // The wall clock is first read as if it were UTC, then the offset is taken off: 10:00:00
        // at +05:30 (19800 seconds) becomes 04:30:00 UTC.
        return Date::fromUnixSeconds(double(asUtc.toSecsSinceEpoch() - *m_fixedSeconds));
    }
    const QDateTime local(date, time, m_zone);
    if (!local.isValid())
        return std::nullopt;
    return Date::fromUnixSeconds(double(local.toSecsSinceEpoch()));
}

QString TimestampZone::wallClockAt(Date instant) const
{
    // Rounds down, also before 1970: -1500 ms becomes second -2, where a plain integer division
    // would give -1 and show a wall clock one second late.
    const qint64 seconds = qint64(std::floor(instant.toQDateTime().toMSecsSinceEpoch() / 1000.0));
    // The offset is added to the seconds and the sum is formatted as UTC, so fixed offsets and
    // named zones share one path and Qt applies no second shift.
    return embeddedWallClockText(QDateTime::fromSecsSinceEpoch(seconds + offsetAt(instant), QTimeZone::utc()));
}

// --- EmbeddedTimestamp -------------------------------------------------------------------------------------

std::optional<EmbeddedTimestamp> EmbeddedTimestamp::parse(const QString &text)
{
    const QRegularExpressionMatch match = embeddedTimestampPattern().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    EmbeddedTimestamp timestamp;
    // Rebuilt with colons and one space whatever the source used: "2024-05-01T10:00:00Z" becomes
    // "2024:05:01 10:00:00" with offset 0.
    timestamp.wallClock = match.captured(1) + QLatin1Char(':') + match.captured(2) + QLatin1Char(':')
                          + match.captured(3) + QLatin1Char(' ') + match.captured(4) + QLatin1Char(':')
                          + match.captured(5) + QLatin1Char(':') + match.captured(6);
    if (match.hasCaptured(7) && !match.captured(7).isEmpty())
        timestamp.offsetSeconds = parseOffset(match.captured(7));
    return timestamp;
}

std::optional<int> EmbeddedTimestamp::parseOffset(const QString &text)
{
    const QRegularExpressionMatch match = embeddedOffsetPattern().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // "Z" has no sign or digits to compute from, so it is answered first; upper-casing covers the
    // "z" that the pattern also accepts.
    if (text.trimmed().toUpper() == QLatin1String("Z"))
        return 0;
    // "-0530" gives 5 * 3600 + 30 * 60 = 19800, and the sign is applied to the whole sum below,
    // giving -19800.
    const int seconds = match.captured(3).toInt() * 3600 + match.captured(4).toInt() * 60
                        + (match.captured(5).isEmpty() ? 0 : match.captured(5).toInt());
    return match.captured(2) == QLatin1String("-") ? -seconds : seconds;
}

QString EmbeddedTimestamp::offsetString(qint64 seconds)
{
    return utcOffsetText(seconds);
}

std::optional<Date> EmbeddedTimestamp::instant(const TimestampZone &zone) const
{
    const EmbeddedWallClockParts p = embeddedWallClockParts(wallClock);
    return zone.instantOf(p.year, p.month, p.day, p.hour, p.minute, p.second);
}

QString EmbeddedTimestamp::text() const
{
    return offsetSeconds ? wallClock + offsetString(*offsetSeconds) : wallClock;
}

QString EmbeddedTimestamp::displayString(const QString &noOffsetLabel) const
{
    // Read and shown in the same zone, the wall clock appears as stored, whatever zone the computer is in.
    const std::optional<Date> at = instant(TimestampZone::utc());
    // An impossible date cannot go through the formatter, so it is shown as stored, with its
    // offset if it has one but without the label.
    if (!at)
        return text();
    const QString shown = PreviewData::shared().previewDateFormatter().utcString(*at);
    return offsetSeconds ? shown + QLatin1Char(' ') + offsetString(*offsetSeconds)
                         : shown + QStringLiteral(" (") + noOffsetLabel + QLatin1Char(')');
}

} // namespace varnelle
