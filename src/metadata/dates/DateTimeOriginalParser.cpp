/*
 * Turns date texts from metadata into moments, and time zone offsets into text. parseISO8601
 * strips a UTC mark, tries a list of forms in order through readForm, and hands the first match to
 * wallClockDate, which applies the zone. Fractions of a second travel beside the date and time and
 * are added last. Unreadable dates yield no value, whereas add returns its date unchanged when the
 * fraction is unusable. exifDateTimeParts stops at the wall-clock parts and leaves the zone to its
 * caller.
 */
#include "metadata/dates/DateTimeOriginalParser.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cstdlib>

namespace varnelle {

namespace {

// A small cursor over the text; every reader either consumes what it asks for or fails.
class Reader {
public:
    // The view does not own its characters, so the text must outlive the reader.
    explicit Reader(QStringView text) : m_text(text) {}
    bool atEnd() const { return m_pos == m_text.size(); }
    QChar peek() const { return atEnd() ? QChar() : m_text.at(m_pos); }
    // c must not be the null character: peek returns that at the end, and a match there would move
    // the position past the text.
    bool take(QChar c)
    {
        if (peek() != c)
            return false;
        ++m_pos;
        return true;
    }
    // Between minDigits and maxDigits decimal digits.
    std::optional<int> number(int minDigits, int maxDigits)
    {
        int value = 0, count = 0;
        // Stopping at maxDigits lets fields without a separator be split: "0530" read with (2, 2)
        // gives 5 and leaves "30". The explicit range admits ASCII digits alone, as the
        // subtraction below needs.
        while (count < maxDigits && !atEnd() && peek() >= QLatin1Char('0') && peek() <= QLatin1Char('9')) {
            value = value * 10 + (peek().unicode() - u'0');
            ++m_pos;
            ++count;
        }
        if (count < minDigits)
            return std::nullopt;
        return value;
    }
    // One or more digits as a fraction of a second.
    std::optional<double> fraction()
    {
        const qsizetype start = m_pos;
        while (!atEnd() && peek() >= QLatin1Char('0') && peek() <= QLatin1Char('9'))
            ++m_pos;
        if (m_pos == start)
            return std::nullopt;
        // Leading zeros count, so the digits are parsed behind "0." and not as an integer: "25" is
        // 0.25, "025" is 0.025.
        return (QStringLiteral("0.") + m_text.mid(start, m_pos - start).toString()).toDouble();
    }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

struct Fields {
    QDate date;
    QTime time;
    double fraction = 0;
    // No value means that no zone was written, which differs from a written offset of 0.
    std::optional<int> offsetSeconds; // written zone, if any
};

enum class DateSeparator { colon, dash, either };
enum class Seconds { required, absent, optional };
// required also insists on the colon inside the offset; optional accepts "+0530" and "+05" as
// well.
enum class Zone { required, absent, optional };

struct Form {
    DateSeparator dateSeparator;
    Seconds seconds;
    bool fraction; // fractional seconds allowed
    Zone zone;
};

// "+02:00" or "-0530" or "+02"; hours up to 23, minutes up to 59.
std::optional<int> readOffset(Reader &reader, bool requireColon)
{
    int sign = 0;
    if (reader.take(QLatin1Char('+')))
        sign = 1;
    else if (reader.take(QLatin1Char('-')))
        sign = -1;
    else
        return std::nullopt;
    const auto hours = reader.number(2, 2);
    if (!hours || *hours > 23)
        return std::nullopt;
    int minutes = 0;
    if (reader.take(QLatin1Char(':'))) {
        const auto m = reader.number(2, 2);
        if (!m || *m > 59)
            return std::nullopt;
        minutes = *m;
    } else if (requireColon) {
        return std::nullopt;
    } else if (const auto m = reader.number(2, 2)) {
        if (*m > 59)
            return std::nullopt;
        minutes = *m;
    }
    // The sign covers hours and minutes together: "-0530" is -(5 * 3600 + 30 * 60) = -19800.
    return sign * (*hours * 3600 + minutes * 60);
}

std::optional<Fields> readForm(QStringView text, const Form &form)
{
    // Each form starts with a fresh cursor, so whatever a failed form consumed has no effect on
    // the next.
    Reader reader(text);
    const auto year = reader.number(4, 4);
    if (!year)
        return std::nullopt;
    QChar separator;
    switch (form.dateSeparator) {
    case DateSeparator::colon:
        separator = QLatin1Char(':');
        break;
    case DateSeparator::dash:
        separator = QLatin1Char('-');
        break;
    case DateSeparator::either:
        // The character after the year sets the separator that must also follow the month:
        // "2021:03-04" is refused.
        separator = reader.peek();
        if (separator != QLatin1Char(':') && separator != QLatin1Char('-'))
            return std::nullopt;
        break;
    }
    if (!reader.take(separator))
        return std::nullopt;
    const auto month = reader.number(1, 2);
    if (!month || !reader.take(separator))
        return std::nullopt;
    const auto day = reader.number(1, 2);
    if (!day || !reader.take(QLatin1Char(' ')))
        return std::nullopt;
    const auto hour = reader.number(1, 2);
    if (!hour || !reader.take(QLatin1Char(':')))
        return std::nullopt;
    const auto minute = reader.number(1, 2);
    if (!minute)
        return std::nullopt;
    // Stays 0 when the form has no seconds, or when they are optional and not written.
    int second = 0;
    double fraction = 0;
    if (form.seconds != Seconds::absent) {
        if (reader.take(QLatin1Char(':'))) {
            const auto s = reader.number(1, 2);
            if (!s)
                return std::nullopt;
            second = *s;
            if (form.fraction && reader.take(QLatin1Char('.'))) {
                const auto f = reader.fraction();
                if (!f)
                    return std::nullopt;
                fraction = *f;
            }
        } else if (form.seconds == Seconds::required) {
            return std::nullopt;
        }
    }
    Fields fields;
    // With an optional zone, whatever is left must be an offset. With an absent one, leftovers
    // reach the atEnd test below and fail the form.
    if (form.zone != Zone::absent && !reader.atEnd()) {
        fields.offsetSeconds = readOffset(reader, form.zone == Zone::required);
        if (!fields.offsetSeconds)
            return std::nullopt;
    } else if (form.zone == Zone::required) {
        return std::nullopt;
    }
    if (!reader.atEnd())
        return std::nullopt;
    // QDate has no year 0. The blank date "0000:00:00 00:00:00" is turned away here.
    if (*year == 0)
        return std::nullopt;
    fields.date = QDate(*year, *month, *day);
    fields.time = QTime(*hour, *minute, second);
    // The steps above checked digit counts, not ranges; 30 February, hour 24 or second 60 is
    // caught here.
    if (!fields.date.isValid() || !fields.time.isValid())
        return std::nullopt;
    fields.fraction = fraction;
    return fields;
}

} // namespace

DateTimeOriginalParser &DateTimeOriginalParser::sharedInstance()
{
    static DateTimeOriginalParser *const instance = new DateTimeOriginalParser;
    return *instance;
}

// An invalid zone is replaced by UTC, because wallClockDate would refuse it and every text without
// a zone of its own would then fail.
DateTimeOriginalParser::DateTimeOriginalParser(QTimeZone localZone)
    : m_localZone(localZone.isValid() ? std::move(localZone) : QTimeZone::utc())
{
}

std::optional<Date> DateTimeOriginalParser::parseISO8601(const QString &string) const
{
    QString text = string;
    text.replace(QLatin1Char('T'), QLatin1Char(' '));
    text.replace(QLatin1Char('t'), QLatin1Char(' '));
    // "Z" is the zone UTC, not the absence of a zone.
    bool utc = false;
    if (text.endsWith(QLatin1Char('Z')) || text.endsWith(QLatin1Char('z'))) {
        text.chop(1);
        utc = true;
    }

    // The fixed forms first, in order; then a lenient ISO 8601 form that also takes fractional
    // seconds and dates with either separator.
    static const Form forms[] = {
        {DateSeparator::colon, Seconds::required, false, Zone::absent},
        {DateSeparator::colon, Seconds::absent, false, Zone::absent},
        {DateSeparator::dash, Seconds::required, false, Zone::absent},
        {DateSeparator::colon, Seconds::required, false, Zone::required},
        {DateSeparator::dash, Seconds::required, false, Zone::required},
        {DateSeparator::either, Seconds::optional, true, Zone::optional},
    };
    // Example: "2021-03-04T05:06:07.25+0200" fails the first five forms and matches the last.
    // 05:06:07 at offset 7200 is 03:06:07 UTC, and 0.25 is added at the end.
    for (const Form &form : forms) {
        const std::optional<Fields> fields = readForm(text, form);
        if (!fields)
            continue;
        std::optional<QTimeZone> zone = m_localZone;
        if (fields->offsetSeconds) {
            if (utc)
                return std::nullopt; // "+02:00Z" names two zones
            // An offset that readOffset accepts but Qt does not, such as +23:00, makes an invalid
            // zone, which wallClockDate answers with no value.
            zone = QTimeZone(*fields->offsetSeconds);
        } else if (utc) {
            zone = QTimeZone::utc();
        }
        // Once a form has matched, a failure here ends the search; later forms are not tried.
        const std::optional<Date> moment = wallClockDate(fields->date, fields->time, zone);
        if (!moment)
            return std::nullopt;
        return Date::fromUnixSeconds(moment->unixSeconds() + fields->fraction);
    }
    return std::nullopt;
}

// An empty zone means the system's local time; a zone that is given but invalid is refused.
std::optional<Date> wallClockDate(QDate day, QTime time, const std::optional<QTimeZone> &zone)
{
    if (!day.isValid() || !time.isValid() || (zone && !zone->isValid()))
        return std::nullopt;
    const QDateTime dateTime = zone ? QDateTime(day, time, *zone) : QDateTime(day, time, Qt::LocalTime);
    if (dateTime.isValid())
        return Date::fromUnixSeconds(double(dateTime.toMSecsSinceEpoch()) / 1000.0);
    // Skipped by a change of offset: the offset of the day before is the one the clock still showed.
    const QDateTime asIfUtc(day, time, Qt::UTC);
    // Beyond what a date-time holds there is no gap to read past, only no date (0 seconds would be 1970).
    if (!asIfUtc.isValid())
        return std::nullopt;
    // A full day back lies before the change whatever the zone, since offsets are shorter than a
    // day.
    const QDateTime dayBefore = asIfUtc.addDays(-1);
    const int offsetBefore = zone ? zone->offsetFromUtc(dayBefore)
                                  : QDateTime::fromMSecsSinceEpoch(dayBefore.toMSecsSinceEpoch(), Qt::LocalTime).offsetFromUtc();
    // Example: clocks jump from 02:00 to 03:00 as the offset goes from 3600 to 7200. 02:30 minus
    // the old 3600 is 01:30 UTC, which the new clock shows as 03:30.
    return Date::fromUnixSeconds(double(asIfUtc.toMSecsSinceEpoch()) / 1000.0 - offsetBefore);
}

std::optional<std::pair<QDate, QTime>> exifDateTimeParts(const QString &text)
{
    // The length test comes first so that at(10) stays in range. It also makes this stricter than
    // readForm: "2021:3:4 5:06:07" is refused.
    if (text.size() != 19 || text.at(10) != QLatin1Char(' '))
        return std::nullopt;
    const QDate day = QDate::fromString(text.left(10), QStringLiteral("yyyy:MM:dd"));
    const QTime time = QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss"));
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    return std::pair{day, time};
}

Date DateTimeOriginalParser::add(const QString &subSecondString, Date to) const
{
    if (subSecondString.isEmpty())
        return to;
    for (const QChar c : subSecondString) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return to;
    }
    bool ok = false;
    const double fraction = (QStringLiteral("0.") + subSecondString).toDouble(&ok);
    return ok ? to.addingTimeInterval(fraction) : to;
}

QString utcOffsetText(qint64 seconds)
{
    // Taken before the magnitude drops it, so -1800 gives "-00:30"; 0 counts as positive and gives
    // "+00:00".
    const QChar sign = seconds < 0 ? QLatin1Char('-') : QLatin1Char('+');
    const qint64 magnitude = std::llabs(seconds);
    QString text = QStringLiteral("%1%2:%3")
                       .arg(sign)
                       .arg(magnitude / 3600, 2, 10, QLatin1Char('0'))
                       .arg((magnitude % 3600) / 60, 2, 10, QLatin1Char('0'));
    // Seconds are written just when there are some: 1172 gives "+00:19:32", 19800 gives "+05:30".
    if (magnitude % 60 != 0)
        text += QStringLiteral(":%1").arg(magnitude % 60, 2, 10, QLatin1Char('0'));
    return text;
}

} // namespace varnelle
