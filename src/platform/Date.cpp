/*
 * Converts between the reference-date seconds of Date, the system clock, QDateTime and
 * whole-second file times.
 */
#include "platform/Date.h"

#include <chrono>
#include <cmath>

namespace varnelle {

Date Date::now()
{
    using namespace std::chrono;
    const auto ns = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    return fromUnixSeconds(double(ns) / 1e9);
}

Date Date::fromQDateTime(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return distantPast();
    return fromUnixSeconds(double(dateTime.toMSecsSinceEpoch()) / 1000.0);
}

QDateTime Date::toQDateTime() const
{
    // Rounds to the nearest millisecond, halves upward, also before 1970.
    const double ms = std::floor(unixSeconds() * 1000.0 + 0.5);
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), Qt::UTC);
}

FileTime FileTime::fromDate(Date date)
{
    const double unix = date.unixSeconds();
    // Floor keeps the nanoseconds non-negative for times before 1970: -0.25 becomes -1 s and
    // 750000000 ns.
    double whole = std::floor(unix);
    auto ns = static_cast<std::int64_t>(std::llround((unix - whole) * 1e9));
    // A fraction that rounds up to a full second is carried, keeping nanoseconds below 1000000000.
    if (ns >= 1'000'000'000) {
        whole += 1;
        ns -= 1'000'000'000;
    }
    return FileTime{static_cast<std::int64_t>(whole), static_cast<std::int32_t>(ns)};
}

} // namespace varnelle
