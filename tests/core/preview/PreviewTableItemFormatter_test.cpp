/*
 * Checks the cell texts that a formatter made without arguments gives for dates, null, Booleans,
 * numbers and byte counts.
 */
#include "core/preview/PreviewTableItemFormatter.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace varnelle;

TEST(PreviewTableItemFormatter, DatesInEnglishOnTwoLinesWith24Hours)
{
    PreviewTableItemFormatter formatter;
    // Built in local time, the zone the text is written in, so the hours match on any machine.
    const QDateTime march(QDate(2021, 3, 5), QTime(14, 7, 9), Qt::LocalTime);
    EXPECT_EQ(formatter.formatDate(Date::fromQDateTime(march), QStringLiteral("creation")), QStringLiteral("5 Mar 2021\n14:07:09"));
    const QDateTime late(QDate(2020, 12, 31), QTime(23, 59, 59), Qt::LocalTime);
    EXPECT_EQ(formatter.formatDate(Date::fromQDateTime(late), QString()), QStringLiteral("31 Dec 2020\n23:59:59"));
}

TEST(PreviewTableItemFormatter, OtherKinds)
{
    PreviewTableItemFormatter formatter;
    EXPECT_EQ(formatter.formatNullValue(QStringLiteral("anything")), QStringLiteral("Null"));
    EXPECT_EQ(formatter.formatBoolValue(true, QString()), QStringLiteral("true"));
    EXPECT_EQ(formatter.formatBoolValue(false, QString()), QStringLiteral("false"));
    EXPECT_EQ(formatter.formatNumber(-12, QString()), QStringLiteral("-12"));
    // Digits are not grouped, whatever the length of the number.
    EXPECT_EQ(formatter.formatNumber(1234567, QString()), QStringLiteral("1234567"));
    // Units step at 1000, not 1024, and larger units keep more decimals: 1499 bytes are shown as 1
    // KB, while 1500000 become 1.5 MB and 3250000000 become 3.25 GB.
    const struct {
        std::int64_t bytes;
        const char *text;
    } sizes[] = {{0, "Zero bytes"}, {1, "1 byte"}, {999, "999 bytes"}, {1000, "1 KB"}, {1499, "1 KB"},
                 {1500000, "1.5 MB"}, {2000000, "2 MB"}, {3250000000, "3.25 GB"}};
    for (const auto &row : sizes) {
        SCOPED_TRACE(row.bytes);
        EXPECT_EQ(formatter.formatSize(row.bytes, QStringLiteral("size")), QString::fromLatin1(row.text));
    }
}
