/*
 * Converts between yyyy-MM-dd text and a calendar day held as midnight UTC.
 */
#include "news/FeedValueTypes.h"

#include <QDate>
#include <QTimeZone>

namespace varnelle {

std::optional<JsonDateOnly> JsonDateOnly::fromString(const QString &text)
{
    if (text.size() != 10 || text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-'))
        return std::nullopt;
    // toInt would also take a sign, as in "+123", so the digits are checked first.
    for (qsizetype i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return std::nullopt;
    const QDate day(text.left(4).toInt(), text.mid(5, 2).toInt(), text.mid(8, 2).toInt());
    // 2023-02-29 has the right form but is no real day, so it ends here.
    if (!day.isValid())
        return std::nullopt;
    return JsonDateOnly{Date::fromQDateTime(QDateTime(day, QTime(0, 0), QTimeZone::utc()))};
}

QString JsonDateOnly::description() const
{
    return date.toQDateTime().toUTC().date().toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace varnelle
