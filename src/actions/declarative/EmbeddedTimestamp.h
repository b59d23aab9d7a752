#pragma once

#include "platform/Date.h"

#include <QString>
#include <QTimeZone>

#include <optional>

namespace varnelle {

// A time zone in which an embedded wall-clock time is read or written: a fixed offset from UTC (any whole
// number of seconds up to 18 hours either way, beyond what QTimeZone accepts) or a named zone with its
// daylight-saving rules.
class TimestampZone {
public:
    // The widest fixed offset accepted: no zone on Earth has ever been further from UTC.
    static constexpr int maximumFixedOffsetSeconds = 18 * 3600;

    static TimestampZone utc();
    // Absent beyond ±18 hours.
    static std::optional<TimestampZone> fixedOffset(qint64 seconds);
    static TimestampZone system();
    // Absent when no zone has that identifier.
    static std::optional<TimestampZone> named(const QString &identifier);

    // Seconds east of UTC in force at the instant.
    int offsetAt(Date instant) const;
    // The instant a wall clock denotes in this zone; absent for an impossible date or time.
    std::optional<Date> instantOf(int year, int month, int day, int hour, int minute, int second) const;
    // The wall clock of the instant in this zone, as "yyyy:MM:dd HH:mm:ss".
    QString wallClockAt(Date instant) const;

private:
    std::optional<int> m_fixedSeconds;
    QTimeZone m_zone;
};

// One date stored inside an image or a movie: its wall-clock time as written in the file and the offset
// from UTC recorded with it, if any.
struct EmbeddedTimestamp {
    // "yyyy:MM:dd HH:mm:ss" with the digits of the source text, not checked for ranges.
    QString wallClock;
    // Seconds east of UTC; absent when the source records none.
    std::optional<int> offsetSeconds;

    // Accepts "2024:05:01 10:00:00", "2024-05-01T10:00:00Z", "2024:05:01 10:00:00.123 -0530",
    // "1880:01:01 10:53:28+00:53:28" (fractions of a second are dropped). Absent for anything else.
    static std::optional<EmbeddedTimestamp> parse(const QString &text);
    // "+05:30", "+0530", "Z", "+00:53:28" in seconds east of UTC; absent for anything else.
    static std::optional<int> parseOffset(const QString &text);
    // "+05:30", "-03:30", "+00:00"; an offset with leftover seconds (local mean time) keeps them: "+00:53:28".
    static QString offsetString(qint64 seconds);

    // The instant the wall clock denotes in the zone (the recorded offset plays no part); absent for an
    // impossible date such as month 13.
    std::optional<Date> instant(const TimestampZone &zone) const;
    // The wall clock followed directly by the offset text, or the bare wall clock without an offset.
    QString text() const;
    // The preview text: the wall clock in the preview's two-line layout, then the offset text or
    // " (<noOffsetLabel>)".
    QString displayString(const QString &noOffsetLabel) const;

    bool operator==(const EmbeddedTimestamp &) const = default;
};

} // namespace varnelle
