#pragma once

#include <QDateTime>
#include <compare>
#include <cstdint>

namespace varnelle {

// A point in time as seconds since 2001-01-01 00:00:00 UTC (the reference date). The model compares
// dates through this type only; QDateTime/QTimeZone are for calendar arithmetic and display.
struct Date {
    // Absence of a date: 0001-01-01 00:00:00 UTC. Every caller compares with this one constant.
    static constexpr double distantPastSeconds = -63114076800.0;
    // Seconds between the Unix epoch and the reference date.
    static constexpr double referenceDateUnixSeconds = 978307200.0;

    double secondsSinceReferenceDate = distantPastSeconds;

    constexpr Date() = default;
    constexpr explicit Date(double seconds) : secondsSinceReferenceDate(seconds) {}

    static constexpr Date distantPast() { return Date(distantPastSeconds); }
    static Date now();
    static constexpr Date fromUnixSeconds(double unixSeconds) { return Date(unixSeconds - referenceDateUnixSeconds); }
    static Date fromQDateTime(const QDateTime &dateTime); // invalid -> distant past

    constexpr bool isDistantPast() const { return secondsSinceReferenceDate == distantPastSeconds; }
    constexpr double unixSeconds() const { return secondsSinceReferenceDate + referenceDateUnixSeconds; }
    constexpr double timeIntervalSince(Date other) const { return secondsSinceReferenceDate - other.secondsSinceReferenceDate; }
    constexpr Date addingTimeInterval(double seconds) const { return Date(secondsSinceReferenceDate + seconds); }

    // UTC QDateTime with millisecond precision.
    QDateTime toQDateTime() const;

    constexpr auto operator<=>(const Date &) const = default;
};

// A file-system time with its nanoseconds, so that a time read from a file can be written back bit for bit.
struct FileTime {
    std::int64_t seconds = 0;     // since the Unix epoch
    std::int32_t nanoseconds = 0; // 0 ... 999'999'999

    constexpr auto operator<=>(const FileTime &) const = default;

    static FileTime fromDate(Date date);
    Date toDate() const { return Date::fromUnixSeconds(double(seconds) + double(nanoseconds) / 1e9); }
};

} // namespace varnelle
