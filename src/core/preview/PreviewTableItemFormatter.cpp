/*
 * Turns preview values into display text. Only dates depend on the style and locale given at
 * construction, which m_dates holds; the other texts are fixed English words or plain digits. The
 * key argument does not affect any result.
 */
#include "core/preview/PreviewTableItemFormatter.h"

#include <cmath>

namespace varnelle {

PreviewTableItemFormatter::PreviewTableItemFormatter(PreviewDateStyle dateStyle, const QLocale &userLocale)
    : m_dates(dateStyle, userLocale)
{
}

QString PreviewTableItemFormatter::formatDate(Date date, const QString &) const
{
    return m_dates.string(date);
}

QString PreviewTableItemFormatter::formatNullValue(const QString &) const
{
    return QStringLiteral("Null");
}

QString PreviewTableItemFormatter::formatBoolValue(bool value, const QString &) const
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString PreviewTableItemFormatter::formatNumber(std::int64_t value, const QString &) const
{
    return QString::number(value);
}

QString PreviewTableItemFormatter::formatSize(std::int64_t bytes, const QString &) const
{
    // Decimal multiples, as file managers count sizes: whole kilobytes, then one decimal for
    // megabytes and two beyond, without trailing zeros.
    const bool negative = bytes < 0;
    // Converted before the sign is dropped, since the smallest 64-bit value has no positive
    // counterpart.
    const double magnitude = std::fabs(double(bytes));
    QString text;
    if (bytes == 0)
        return QStringLiteral("Zero bytes");
    if (magnitude < 1000) {
        text = magnitude == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(qint64(magnitude));
    } else if (magnitude < 1e6) {
        // Rounds to the nearest kilobyte: 1499 bytes give "1 KB", 1500 give "2 KB".
        text = QStringLiteral("%1 KB").arg(qint64(std::llround(magnitude / 1e3)));
    } else {
        static const char *const units[] = {"MB", "GB", "TB", "PB", "EB"};
        double value = magnitude / 1e6;
        int unit = 0;
        // From 999.995 on, two decimals would round to 1000.00, so the next unit takes over:
        // 999,995,000 bytes become "1 GB". The limit of 4 keeps the index inside the table.
        while (value >= 999.995 && unit < 4) {
            value /= 1000;
            ++unit;
        }
        const int decimals = unit == 0 ? 1 : 2;
        QString number = QString::number(value, 'f', decimals);
        // Requiring a point protects whole digits: "100.0" shrinks to "100" and stops there, while
        // "1.50" becomes "1.5".
        while (number.contains(QLatin1Char('.')) && (number.endsWith(QLatin1Char('0')) || number.endsWith(QLatin1Char('.'))))
            number.chop(1);
        text = number + QLatin1Char(' ') + QLatin1String(units[unit]);
    }
    return negative ? QLatin1Char('-') + text : text;
}

} // namespace varnelle
