#pragma once

#include "platform/Date.h"

#include <QDate>
#include <QString>
#include <QTime>
#include <QTimeZone>

#include <optional>
#include <utility>

namespace varnelle {

// Reads the date texts embedded in files: the EXIF form "yyyy:MM:dd HH:mm:ss", the same without
// seconds, XMP and QuickTime forms with dashes, a "T" between date and time, an offset ("+02:00"),
// a trailing "Z", or fractional seconds. A text without a zone is wall-clock time in the time zone
// the parser was made with; a trailing "Z" means UTC. Thread-safe: it holds no mutable state.
class DateTimeOriginalParser {
public:
    static DateTimeOriginalParser &sharedInstance();

    // Zone-less texts are read in `localZone`; without one, in the system's time zone at the moment of each
    // reading, as the writers form local dates: a parser made before the user changed time zone must not
    // read dates in the old one while they are written in the new one.
    DateTimeOriginalParser() = default;
    explicit DateTimeOriginalParser(QTimeZone localZone);

    // The date the text stands for, or no value when no form reads the whole text.
    std::optional<Date> parseISO8601(const QString &string) const;
    // The date moved forward by the fraction of a second the digits stand for ("45" adds 0.45 s);
    // unchanged when the text is not made of decimal digits.
    Date add(const QString &subSecondString, Date to) const;

    QTimeZone localZone() const { return m_localZone.value_or(QTimeZone::systemTimeZone()); }

private:
    std::optional<QTimeZone> m_localZone;
};

// The moment a wall-clock time stands for in `zone` (the system's time zone when none is given). A time the
// clocks skipped (the hour lost to summer time), as a camera that was not put forward writes it, is read in
// the offset before the change: 02:30 becomes 03:30 summer time. No value for a day or time that is invalid.
std::optional<Date> wallClockDate(QDate day, QTime time, const std::optional<QTimeZone> &zone = std::nullopt);

// A UTC offset as embedded dates write it: "+02:00", "-05:30". Leftover seconds (only old local mean time
// has them) are kept as ":SS", since dropping them would move the moment.
QString utcOffsetText(qint64 seconds);

// The day and time of day of the EXIF form "yyyy:MM:dd HH:mm:ss" exactly; no value for any other text.
std::optional<std::pair<QDate, QTime>> exifDateTimeParts(const QString &text);

} // namespace varnelle
