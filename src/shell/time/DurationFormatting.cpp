#include "shell/time/DurationFormatting.h"

#include <QCoreApplication>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <limits>

namespace varnelle {

namespace {
// The texts translators see, all under the comment "formatAsDaysAndHoursAndMinutes in Commons".
//: formatAsDaysAndHoursAndMinutes in Commons
constexpr const char *oneDay = QT_TRANSLATE_NOOP("App", "1 day");
//: formatAsDaysAndHoursAndMinutes in Commons
constexpr const char *manyDays = QT_TRANSLATE_NOOP("App", "%d days");
//: formatAsDaysAndHoursAndMinutes in Commons
constexpr const char *oneHour = QT_TRANSLATE_NOOP("App", "1 hour");
//: formatAsDaysAndHoursAndMinutes in Commons
constexpr const char *manyHours = QT_TRANSLATE_NOOP("App", "%d hours");
//: formatAsDaysAndHoursAndMinutes in Commons
constexpr const char *oneMinute = QT_TRANSLATE_NOOP("App", "1 minute");
//: formatAsDaysAndHoursAndMinutes in Commons
constexpr const char *manyMinutes = QT_TRANSLATE_NOOP("App", "%d minutes");
//: formatAsDaysAndHoursAndMinutes in Commons
constexpr const char *oneSecond = QT_TRANSLATE_NOOP("App", "1 second");
//: formatAsDaysAndHoursAndMinutes in Commons
constexpr const char *manySeconds = QT_TRANSLATE_NOOP("App", "%d seconds");
//: formatAsDaysAndHoursAndMinutes in Commons
constexpr const char *lessThanOneSecond = QT_TRANSLATE_NOOP("App", "less than 1 second");

// One of the unit texts: the singular key for 1, the "%d" key filled with n from 2 on, nothing below 1.
QString unitText(std::int64_t n, const char *one, const char *many)
{
    if (n == 1)
        return QCoreApplication::translate("App", one);
    if (n >= 2)
        return QCoreApplication::translate("App", many).replace(QLatin1String("%d"), QString::number(n));
    return {};
}

// Whole seconds toward zero; a duration beyond what 64 bits hold counts as the largest one.
std::int64_t truncated(double x)
{
    constexpr double limit = 9.2e18;
    if (x >= limit)
        return std::numeric_limits<std::int64_t>::max();
    if (x <= -limit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(std::trunc(x));
}
} // namespace

QString formatAsDaysAndHoursAndMinutes(double x)
{
    if (std::isnan(x))
        x = 0;
    const std::int64_t m = truncated(x / 60.0);
    if (m >= 1440 && m < 2880)
        return QCoreApplication::translate("App", oneDay);
    if (m >= 2880)
        return unitText(m / 1440, oneDay, manyDays);

    const std::int64_t h = (m / 60) % 60;
    const std::int64_t mm = m % 60;
    const std::int64_t s = truncated(x) % 60;
    QStringList parts;
    for (const QString &part : {unitText(h, oneHour, manyHours), unitText(mm, oneMinute, manyMinutes),
                                unitText(s, oneSecond, manySeconds)})
        if (!part.isEmpty())
            parts << part;
    if (parts.isEmpty())
        return QCoreApplication::translate("App", lessThanOneSecond);
    return parts.join(QLatin1Char(' '));
}

} // namespace varnelle
