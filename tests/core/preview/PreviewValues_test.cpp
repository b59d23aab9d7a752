/*
 * Checks both directions between typed values and what a row shows. previewValueText turns a
 * stored value into text by its key and the use the text is for, while previewRowValue splits a
 * value written by an action into a part to store and a part to show. Dates in both go through the
 * formatter passed in, and the last test compares its two date styles.
 */
#include "core/preview/PreviewTableItemFormatter.h"
#include "core/preview/PreviewValues.h"
#include "metadata/attributes/CustomFileManager.h"

#include "support/TestSupport.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace varnelle;
using varnelle::test::localDate;

// One stored value, three ways of showing it: the rules that differ by use, side by side.
TEST(PreviewValues, TextOfAStoredValueByUse)
{
    const PreviewTableItemFormatter formatter;
    // Stands for a use that shows no text at all, which is different from an empty text.
    const std::optional<QString> none;
    // The three expected texts belong to nodeCell, nodeString and computedCell, in that order.
    // Only nodeCell escapes line breaks and tabs, only computedCell drops four dashes, and only
    // nodeString writes out a distant past date or a missing value. The key matters too: 1500000
    // under "size" reads 1.5 MB, while the integer under "counter" keeps its digits.
    const struct Row {
        const char *name;
        WrappedMetaDataValue value;
        const char *key;
        std::optional<QString> cell, string, computed;
    } rows[] = {
        {"text with a line break", WrappedMetaDataValue::stringValue(QStringLiteral("a\nb\tc")), "title",
         QStringLiteral("a\\nb\\tc"), QStringLiteral("a\nb\tc"), QStringLiteral("a\nb\tc")},
        {"four dashes", WrappedMetaDataValue::stringValue(QStringLiteral("----")), "label", QStringLiteral("----"),
         QStringLiteral("----"), none},
        {"date", WrappedMetaDataValue::dateValue(localDate(2021, 3, 5, 14, 7, 9)), "taken",
         QStringLiteral("5 Mar 2021\n14:07:09"), QStringLiteral("5 Mar 2021\n14:07:09"),
         QStringLiteral("5 Mar 2021\n14:07:09")},
        {"distant past", WrappedMetaDataValue::dateValue(Date::distantPast()), "taken", none,
         formatter.formatDate(Date::distantPast(), QString()), none},
        {"Boolean", WrappedMetaDataValue::boolValue(false), "lock", QStringLiteral("false"), QStringLiteral("false"),
         QStringLiteral("false")},
        {"size", WrappedMetaDataValue::nsInteger(1500000), "size", QStringLiteral("1.5 MB"), QStringLiteral("1.5 MB"),
         QStringLiteral("1.5 MB")},
        {"other integer", WrappedMetaDataValue::nsInteger(-1500000), "counter", QStringLiteral("-1500000"),
         QStringLiteral("-1500000"), QStringLiteral("-1500000")},
        {"no value", WrappedMetaDataValue(), "title", none, QStringLiteral("Null"), none},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString key = QString::fromLatin1(row.key);
        EXPECT_EQ(previewValueText(row.value, key, PreviewValueUse::nodeCell, formatter), row.cell);
        EXPECT_EQ(previewValueText(row.value, key, PreviewValueUse::nodeString, formatter), row.string);
        EXPECT_EQ(previewValueText(row.value, key, PreviewValueUse::computedCell, formatter), row.computed);
    }
}

// A value an action writes into a row is filed as its kind and shown in the row formatter's date style;
// a ready display value is only shown, and a kind a row cannot hold is neither filed nor shown.
TEST(PreviewValues, RowValueIsFiledAndShown)
{
    const PreviewTableItemFormatter french(PreviewDateStyle::userLanguage, QLocale(QLocale::French));
    // The short name of February differs between French and English, which the inequality below
    // depends on.
    const QDateTime when = QDateTime(QDate(2021, 2, 5), QTime(23, 4, 9), Qt::LocalTime);
    const PreviewRowValue date = previewRowValue(QStringLiteral("newCreationDate"), when, french);
    EXPECT_EQ(date.stored, WrappedMetaDataValue::dateValue(Date::fromQDateTime(when)));
    // Ends the test when there is no display value, since the next lines dereference it.
    ASSERT_TRUE(date.display);
    EXPECT_EQ(date.display->text(), french.dateFormatter().string(Date::fromQDateTime(when)));
    EXPECT_NE(date.display->text(), PreviewTableItemFormatter().formatDate(Date::fromQDateTime(when), QString()));

    const PreviewRowValue ready = previewRowValue(
        QStringLiteral("label"), QVariant::fromValue(PreviewDisplayStringWrapper::notApplicable()), french);
    // A ready display value has no typed value behind it, so there is nothing to store.
    EXPECT_TRUE(ready.stored.isNone());
    EXPECT_EQ(ready.display, PreviewDisplayStringWrapper::notApplicable());

    // A plain int is stored as the integer kind and shown with its digits.
    const PreviewRowValue count = previewRowValue(QStringLiteral("counter"), 42, french);
    EXPECT_EQ(count.stored, WrappedMetaDataValue::nsInteger(42));
    EXPECT_EQ(count.display, PreviewDisplayStringWrapper::present(QStringLiteral("42")));

    // A list stands for the kinds a row cannot hold; both parts stay empty and no error is raised.
    const PreviewRowValue list = previewRowValue(QStringLiteral("x"), QVariantList{1, 2}, french);
    EXPECT_TRUE(list.stored.isNone());
    EXPECT_FALSE(list.display);
}

// Both date styles write the one pattern; only the month names follow the style.
TEST(PreviewValues, DateStylesShareThePattern)
{
    const Date date = localDate(2021, 2, 5, 23, 4, 9);
    // Given to both styles below, so the first check also shows that the English style ignores the
    // locale it is passed.
    const QLocale german(QLocale::German);
    EXPECT_EQ(PreviewDateFormatter(PreviewDateStyle::english, german).string(date), QStringLiteral("5 Feb 2021\n23:04:09"));
    // The expected text is made from the formatter's own pattern and the German locale of Germany,
    // so it does not depend on how Qt's data abbreviates the month.
    EXPECT_EQ(PreviewDateFormatter(PreviewDateStyle::userLanguage, german).string(date),
              QLocale(QLocale::German, QLocale::Germany).toString(date.toQDateTime().toLocalTime(), PreviewDateFormatter::format()));
    // The info pane's one-line text is the same formatter's, the time on the first line.
    EXPECT_EQ(CustomFileManager::instance().formatDateForPreview(date),
              PreviewDateFormatter(PreviewDateStyle::english, german).string(date).replace(QLatin1Char('\n'), QLatin1Char(' ')));
}
