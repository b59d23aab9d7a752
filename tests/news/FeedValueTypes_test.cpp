/*
 * Pins how the small values of the feed are read from text, written back and ordered: program
 * versions, system versions and plain dates. The three differ in strictness: the program version
 * takes exactly two numbers and an optional alpha or beta marker, the system version skips pieces
 * it cannot read, and the date accepts one fixed form. Reading gives no value for refused text, so
 * callers have to check before they use the result.
 */
#include "news/FeedValueTypes.h"

#include "support/TestSupport.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace varnelle {
namespace {

// The minor is a number written with at least two digits, so 7.5 means 7.05 and not 7.50. Empty
// pieces are dropped before counting, which lets 7..5 through, while 7 and 7.5.1 fail on the
// count. In 7.5a2b3 the text is split at the b, which leaves 5a2 as a minor that is no number.
TEST(JsonAppVersion, ParsesTheExactFormsAndWritesTwoDigitMinors)
{
    struct Row {
        const char *name;
        QString text;
        const char *written; // nullptr: refused
    } rows[] = {
        {"one-digit minor", QStringLiteral("7.5"), "7.05"},
        {"two-digit minor", QStringLiteral("7.05"), "7.05"},
        {"fifty is not five", QStringLiteral("7.50"), "7.50"},
        {"blanks and tabs trimmed", QStringLiteral(" \t7.5\t "), "7.05"},
        {"line break not trimmed", QStringLiteral("7.5\n"), nullptr},
        {"one piece", QStringLiteral("7"), nullptr},
        {"three pieces", QStringLiteral("7.5.1"), nullptr},
        {"empty pieces dropped", QStringLiteral("7..5"), "7.05"},
        {"outer points dropped", QStringLiteral(".7.5."), "7.05"},
        {"beta", QStringLiteral("7.5b2"), "7.05b02"},
        {"alpha", QStringLiteral("7.05a13"), "7.05a13"},
        {"marker without number", QStringLiteral("7.5a"), nullptr},
        {"unknown marker", QStringLiteral("7.5c1"), nullptr},
        {"upper-case marker", QStringLiteral("7.5A1"), nullptr},
        {"beta found last leaves a bad minor", QStringLiteral("7.5a2b3"), nullptr},
        {"signed pieces", QStringLiteral("+7.-1"), "7.-1"},
        {"blank inside", QStringLiteral("7. 5"), nullptr},
        {"beyond 64 bits", QStringLiteral("7.99999999999999999999"), nullptr},
        {"empty", QString(), nullptr},
        {"blanks only", QStringLiteral("  "), nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const auto version = JsonAppVersion::fromString(row.text);
        ASSERT_EQ(version.has_value(), row.written != nullptr);
        if (version) {
            EXPECT_EQ(version->description(), QString::fromUtf8(row.written));
            EXPECT_EQ(JsonAppVersion::fromString(version->description()), version) << "text form reads back";
        }
    }
    EXPECT_EQ(JsonAppVersion::fromString(QStringLiteral("7.5")), JsonAppVersion::fromString(QStringLiteral("7.05")));
    // Equal versions must hash alike, or a QSet or QHash would hold 7.5 and 7.05 as two entries.
    EXPECT_EQ(qHash(*JsonAppVersion::fromString(QStringLiteral("7.5"))),
              qHash(*JsonAppVersion::fromString(QStringLiteral("7.05"))));
}

// Compares each of the 8 entries with all 8, so the position in the list decides each expected
// result. 7.5 stands after 7.05b01 because it is the release of the same version, and 7.50 comes
// later because its minor is fifty.
TEST(JsonAppVersion, AlphaBeforeBetaBeforeRelease)
{
    const QStringList ascending = {QStringLiteral("6.99"),    QStringLiteral("7.05a01"), QStringLiteral("7.05a02"),
                                   QStringLiteral("7.05b01"), QStringLiteral("7.5"),     QStringLiteral("7.06a01"),
                                   QStringLiteral("7.50"),    QStringLiteral("8.00")};
    for (qsizetype i = 0; i < ascending.size(); ++i) {
        for (qsizetype j = 0; j < ascending.size(); ++j) {
            SCOPED_TRACE((ascending[i] + QStringLiteral(" vs ") + ascending[j]).toStdString());
            // The dereference needs text that parses, so an entry added to the list must be a
            // valid version.
            const auto a = *JsonAppVersion::fromString(ascending[i]);
            const auto b = *JsonAppVersion::fromString(ascending[j]);
            EXPECT_EQ(a < b, i < j);
            EXPECT_EQ(a == b, i == j);
            EXPECT_EQ(a >= b, i >= j);
        }
    }
}

TEST(JsonMacOSVersionString, SkipsPiecesThatAreNoNumbers)
{
    struct Row {
        QString text;
        const char *written; // nullptr: refused
    } rows[] = {
        {QStringLiteral("14"), nullptr},
        {QStringLiteral("14.x"), nullptr},
        {QStringLiteral("14.2"), "14.2"},
        {QStringLiteral("14.0.0"), "14.0"},
        {QStringLiteral("13.6.1"), "13.6.1"},
        {QStringLiteral("14.2.1.9"), "14.2.1"},
        {QStringLiteral("a.14.2"), "14.2"},
        {QStringLiteral(" 14.2"), nullptr}, // " 14" is no number, so only 2 is left
        {QStringLiteral("14..2"), "14.2"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        const auto version = JsonMacOSVersionString::fromString(row.text);
        ASSERT_EQ(version.has_value(), row.written != nullptr);
        if (version) {
            EXPECT_EQ(version->description(), QString::fromUtf8(row.written));
        }
    }
    const auto v142 = *JsonMacOSVersionString::fromString(QStringLiteral("14.2"));
    // The outer parentheses are needed because the preprocessor would take the commas inside the
    // braces as separators of macro arguments.
    EXPECT_EQ(v142, (JsonMacOSVersionString{14, 2, 0}));
    EXPECT_LT((JsonMacOSVersionString{14, 6, 0}), (JsonMacOSVersionString{14, 6, 1}));
    // Compared as numbers from the major on; as text, 9.9.9 would come after 10.0.0.
    EXPECT_LT((JsonMacOSVersionString{9, 9, 9}), (JsonMacOSVersionString{10, 0, 0}));
}

TEST(JsonDateOnly, IsMidnightUtcOfTheDay)
{
    const auto day = JsonDateOnly::fromString(QStringLiteral("2025-03-01"));
    ASSERT_TRUE(day);
    EXPECT_EQ(day->date.toQDateTime(), QDateTime(QDate(2025, 3, 1), QTime(0, 0), QTimeZone::utc()));
    EXPECT_EQ(day->description(), QStringLiteral("2025-03-01"));
    // Both the form and the calendar count: 2025-3-01 lacks a digit, and 2025-02-30 has the right
    // form but names no day.
    for (const char *refused : {"2025/03/01", "2025-3-01", "2025-02-30", " 2025-03-01", "25-03-01", "2025-03-011", ""}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(JsonDateOnly::fromString(QString::fromUtf8(refused)));
    }
    EXPECT_LT(*JsonDateOnly::fromString(QStringLiteral("1999-12-31")), *day);
}

} // namespace
} // namespace varnelle
