/*
 * Checks the JSON news feed from text to values and back, then two results computed from those
 * values: an item's effective priority and the item built from a test group. Documents are mostly
 * made by taking the shared full feed and swapping one fragment of its text, so each failure
 * points at one key. Decoding returns an optional and reports a failure through an error object
 * with a kind, a path and a text. The fragments repeat the shared document's exact spelling and
 * spacing, so a change to that document has to be carried into this code as well.
 */
#include "news/JsonNewsFeed.h"

#include "NewsTestSupport.h"
#include "support/QtTestHelpers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace varnelle {
namespace {

using test::fullFeedDocument;
using test::replaced;
using Kind = FeedDecodingError::Kind;

// Reads the unchanged full feed once and checks a sample from every level: feed, item, conditions,
// display, withdrawn ids and test groups. Each size is asserted before an index into that list is
// used.
TEST(JsonNewsFeed, DecodesEveryKeyAndIgnoresUnknownOnes)
{
    FeedDecodingError error;
    const auto feed = JsonNewsFeed::decode(fullFeedDocument(), &error);
    // An assertion, not an expectation, because everything below dereferences the optional. The
    // decoder's own description is printed on failure, so the offending key can be found without a
    // debugger.
    ASSERT_TRUE(feed) << error.description().toStdString();
    EXPECT_EQ(feed->databaseDate->description(), QStringLiteral("2025-03-01"));
    ASSERT_EQ(feed->items.size(), 1u);
    const JsonNewsItem &item = feed->items[0];
    EXPECT_EQ(item.body, QStringLiteral("Hello \"there\"\n"));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    // A list with one element, as in the last check of this test, has no comma and needs none.
    EXPECT_EQ(item.channel, (std::vector{JsonNewsItem::Channel::direct, JsonNewsItem::Channel::mas}));
    EXPECT_TRUE(item.requiresInternetConnection);
    EXPECT_EQ(item.conditions.maxMacOS, (JsonMacOSVersionString{7, 2, 1}));
    // The description is a normalised form, not the text that was read: the feed spells this
    // version 7.0b2, and it comes back as 7.00b02, with minor and beta numbers padded to two
    // digits.
    EXPECT_EQ(item.conditions.version.min->description(), QStringLiteral("7.00b02"));
    EXPECT_EQ(item.conditions.products.notInstalled, QStringList{QStringLiteral("geomarker:5")});
    EXPECT_EQ(item.conditions.sharedFeatureSignalsAll, QStringList{QStringLiteral("c")});
    EXPECT_EQ(item.display.triggers, (std::vector{JsonNewsItem::Trigger::launch, JsonNewsItem::Trigger::postUpdate}));
    // Adjustments are held as a sequence of pairs and not as a map, since their order in the
    // document matters when a priority is worked out.
    ASSERT_EQ(item.display.priorityAdjustments.size(), 2u);
    EXPECT_EQ(item.display.priorityAdjustments[0], (std::pair{QStringLiteral("varnelle"), qint64(5)}));
    EXPECT_EQ(item.display.rolloutDays, 10);
    EXPECT_EQ(feed->cancelledItems, QStringList{QStringLiteral("old")});
    ASSERT_EQ(feed->testGroups.size(), 1u);
    EXPECT_EQ(feed->testGroups[0].category, JsonNewsItem::Category::crossSell);
    EXPECT_FALSE(feed->testGroups[0].requiresInternetConnection);
    EXPECT_EQ(feed->testGroups[0].variants[1].channel, std::vector{JsonNewsItem::Channel::mas});
}

// Round trip in two steps: the values must survive encoding, and encoding the second result must
// give the same bytes as the first. The original text is not compared, because unknown keys are
// dropped and versions may be spelled differently after the first pass.
TEST(JsonNewsFeed, DecodeEncodeDecodeIsLossless)
{
    // The smallest feed used here that decodes: no date, no withdrawn ids and no test groups. It
    // shows that those three keys are optional.
    const QByteArray minimal = R"({"spec_version":1,"items":[]})";
    for (const QByteArray &document : {fullFeedDocument(), minimal}) {
        const auto first = JsonNewsFeed::decode(document);
        ASSERT_TRUE(first);
        const QByteArray encoded = first->encode();
        FeedDecodingError error;
        const auto second = JsonNewsFeed::decode(encoded, &error);
        // The encoded text is printed with the error, because the document that failed here was
        // produced by encode() and stands nowhere in the source.
        ASSERT_TRUE(second) << error.description().toStdString() << "\n" << encoded.constData();
        EXPECT_EQ(*second, *first);
        EXPECT_EQ(second->encode(), encoded);
    }
    // Absent optional values stay absent; absent lists come back as empty lists.
    const QByteArray encoded = JsonNewsFeed::decode(minimal)->encode();
    // The comparison is byte for byte, so it also fixes the order of the keys and the compact form
    // without spaces. A missing date leaves no key behind, not even a null.
    EXPECT_EQ(encoded, QByteArray(R"({"spec_version":1,"items":[],"cancelled_items":[],"test_groups":[]})"));
    // Priority adjustments keep their document order, which decides the adjustment that applies.
    const QByteArray reordered = replaced(fullFeedDocument(), R"({"varnelle":5,"org.example.Unrelated":-3})",
                                          R"({"org.example.Unrelated":-3,"varnelle":5})");
    // Swapping the two members in the input must swap them in the output. A container that sorts
    // its keys would return the same order for both documents and fail here.
    EXPECT_TRUE(JsonNewsFeed::decode(reordered)->encode().contains(R"({"org.example.Unrelated":-3,"varnelle":5})"));
}

// Covers both ways of leaving out a value, a missing key and an explicit null, in a single
// document. Both must give the same default: false, an empty list or an empty optional.
TEST(JsonNewsFeed, OptionalKeysMayBeAbsentOrNull)
{
    QByteArray document = fullFeedDocument();
    // Where a key is removed, its neighbouring comma goes with it. Otherwise the text would no
    // longer be valid JSON and the test would fail for a reason that has nothing to do with
    // optional keys.
    document = replaced(document, R"("requires_internet_connection":true,)", "");
    document = replaced(document, R"("feature_signals_any":["a"],)", R"("feature_signals_any":null,)");
    document = replaced(document, R"("feature_signals_none":["b"],)", "");
    document = replaced(document, R"("database_date":"2025-03-01")", R"("database_date":null)");
    // Only the two bounds are optional. The version object itself has to stay, since leaving it
    // out is one of the defects listed in the next test.
    document = replaced(document, R"("version":{"min":"7.0b2","max":"7.5"})", R"("version":{})");
    document = replaced(document, R"(,"rollout_days":10)", R"(,"rollout_days":null)");
    FeedDecodingError error;
    const auto feed = JsonNewsFeed::decode(document, &error);
    ASSERT_TRUE(feed) << error.description().toStdString();
    const JsonNewsItem &item = feed->items[0];
    EXPECT_FALSE(item.requiresInternetConnection);
    EXPECT_TRUE(item.conditions.featureSignalsAny.isEmpty());
    EXPECT_TRUE(item.conditions.featureSignalsNone.isEmpty());
    EXPECT_FALSE(feed->databaseDate);
    EXPECT_EQ(item.conditions.version, JsonNewsItem::VersionRange{});
    EXPECT_FALSE(item.display.rolloutDays);
}

// One defect is enough to refuse the feed; no partial result with the good items is returned. The
// rows fix the kind, the path and the exact wording of the error for each defect.
TEST(JsonNewsFeed, EveryDefectFailsTheWholeFeedWithItsText)
{
    // The kinds divide as follows: an absent key is keyNotFound, a null in a required place is
    // valueNotFound, another JSON type is typeMismatch, and a right type with an unusable value is
    // dataCorrupted. So the text "10" for a priority is a mismatch, while the number 10.5 is
    // corrupted data.
    struct Row {
        const char *name;
        QByteArray from, to; // applied to the full feed; an empty `from` replaces the whole document
        Kind kind;
        // For an absent key the path names the object that lacks it, and the key stands in the
        // description. For a bad value the path leads to the value itself, with list positions
        // counted from zero: items[0].channel[1] is the second channel of the first item. An empty
        // path means the top of the document.
        const char *path;
        // Numbers in these texts come from the input. The unfinished document is 18 bytes long, so
        // the missing member name is reported at byte 18, just past its end. 9223372036854775808
        // is one more than a signed 64-bit integer can hold, and it is reported in its
        // floating-point spelling.
        QString description;
    } rows[] = {
        {"spec_version 2 is refused before anything else", "", R"({"spec_version":2,"items":"nonsense"})",
         Kind::dataCorrupted, "spec_version", QStringLiteral("unsupported spec_version 2, expected 1")},
        {"spec_version missing", "", R"({"items":[]})", Kind::keyNotFound, "",
         QStringLiteral("No value associated with key \"spec_version\".")},
        {"not JSON", "", "{\"spec_version\":1,", Kind::dataCorrupted, "",
         QStringLiteral("The given data was not valid JSON: expected a member name at byte 18")},
        {"application version with three pieces", R"("max":"7.5")", R"("max":"7.5.1")", Kind::dataCorrupted,
         "items[0].conditions.version.max", QStringLiteral("invalid version string: \"7.5.1\"")},
        {"application version text as read, untrimmed", R"("min":"7.0b2")", R"("min":" 7.5\n")",
         Kind::dataCorrupted, "items[0].conditions.version.min", QStringLiteral("invalid version string: \" 7.5\n\"")},
        {"system version with one number", R"("min_macos":"5.10")", R"("min_macos":"14")", Kind::dataCorrupted,
         "items[0].conditions.min_macos", QStringLiteral("invalid macOS version string: \"14\"")},
        {"day with slashes", R"("expires":"2026-01-01")", R"("expires":"2025/03/01")", Kind::dataCorrupted,
         "items[0].conditions.expires", QStringLiteral("invalid date string: \"2025/03/01\", expected yyyy-MM-dd")},
        {"database date", R"("database_date":"2025-03-01")", R"("database_date":"tomorrow")", Kind::dataCorrupted,
         "database_date", QStringLiteral("invalid date string: \"tomorrow\", expected yyyy-MM-dd")},
        {"unknown channel", R"(["direct","mas"])", R"(["direct","web"])", Kind::dataCorrupted, "items[0].channel[1]",
         QStringLiteral("Cannot initialize Channel from invalid String value web")},
        {"unknown category", R"("category":"news")", R"("category":"promo")", Kind::dataCorrupted,
         "items[0].category", QStringLiteral("Cannot initialize Category from invalid String value promo")},
        {"unknown trigger", R"(["launch","post_update"])", R"(["launch","hourly"])", Kind::dataCorrupted,
         "items[0].display.triggers[1]", QStringLiteral("Cannot initialize Trigger from invalid String value hourly")},
        {"mutual exclusions missing", R"("mutually_exclusive_with":["other"],)", "", Kind::keyNotFound,
         "items[0].conditions", QStringLiteral("No value associated with key \"mutually_exclusive_with\".")},
        {"products lacking one list", R"(,"any_installed":[]},)", R"(},)",
         Kind::keyNotFound, "items[0].conditions.products",
         QStringLiteral("No value associated with key \"any_installed\".")},
        {"version range missing", R"("version":{"min":"7.0b2","max":"7.5"},)", "", Kind::keyNotFound,
         "items[0].conditions", QStringLiteral("No value associated with key \"version\".")},
        {"required text null", R"("title":"Welcome")", R"("title":null)", Kind::valueNotFound, "items[0].title",
         QStringLiteral("Expected String value but found null instead.")},
        {"integer as text", R"("priority":10)", R"("priority":"10")", Kind::typeMismatch, "items[0].display.priority",
         QStringLiteral("Expected to decode Int but found a string instead.")},
        {"integer with a fraction", R"("priority":10)", R"("priority":10.5)", Kind::dataCorrupted,
         "items[0].display.priority", QStringLiteral("Parsed JSON number <10.5> does not fit in Int.")},
        {"integer beyond 64 bits", R"("max_impressions":3)", R"("max_impressions":9223372036854775808)",
         Kind::dataCorrupted, "items[0].display.max_impressions",
         QStringLiteral("Parsed JSON number <9.2233720368547758e+18> does not fit in Int.")},
        {"adjustment that is no integer", R"("varnelle":5)", R"("varnelle":true)", Kind::typeMismatch,
         "items[0].display.priority_adjustments.varnelle",
         QStringLiteral("Expected to decode Int but found a boolean instead.")},
        {"feature list of numbers", R"("feature_signals_any":["a"])", R"("feature_signals_any":[1])",
         Kind::typeMismatch, "items[0].conditions.feature_signals_any[0]",
         QStringLiteral("Expected to decode String but found a number instead.")},
        {"variant without a page", R"("body":"Text B","url":"https://news.example.com/b.html",)", R"("body":"Text B",)",
         Kind::keyNotFound, "test_groups[0].variants[1]", QStringLiteral("No value associated with key \"url\".")},
        {"group without variants", R"("variants":[)", R"("variantz":[)", Kind::keyNotFound, "test_groups[0]",
         QStringLiteral("No value associated with key \"variants\".")},
        {"withdrawn ids not a list", R"("cancelled_items":["old"])", R"("cancelled_items":{"old":1})",
         Kind::typeMismatch, "cancelled_items",
         QStringLiteral("Expected to decode an array but found an object instead.")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Rows with an empty fragment bring their own document, for defects at the very top such
        // as a wrong spec_version or text that is no JSON.
        const QByteArray document = row.from.isEmpty() ? row.to : replaced(fullFeedDocument(), row.from, row.to);
        FeedDecodingError error;
        EXPECT_FALSE(JsonNewsFeed::decode(document, &error));
        EXPECT_EQ(error.kind, row.kind);
        EXPECT_EQ(error.pathText(), QString::fromUtf8(row.path));
        EXPECT_EQ(error.debugDescription, row.description);
    }
}

// The effective priority is the base priority plus at most one adjustment: the first whose key
// matches the bundle identifier. Later matches are ignored, so with 1 and 2 both matching, the
// result is 1 or 2 depending on their order, and never 3.
TEST(JsonNewsFeed, EffectivePriorityAddsTheFirstMatchingAdjustmentOnce)
{
    // The limits serve the two saturation rows. Adding 5 to max - 1 would pass the largest value
    // by 4, so the result stays at max; min + 1 with -5 stops at min in the same way. Plain signed
    // addition would overflow, which is undefined behaviour.
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    const QString varnelle = QStringLiteral("org.example.Varnelle");
    struct Row {
        const char *name;
        qint64 priority;
        std::vector<std::pair<QString, qint64>> adjustments;
        QString bundleID;
        qint64 expected;
    } rows[] = {
        {"product key of the running program", 10,
         {{QStringLiteral("varnelle"), 5}, {QStringLiteral("org.example.Other"), -3}}, varnelle, 15},
        {"another program", 10, {{QStringLiteral("varnelle"), 5}, {QStringLiteral("org.example.Other"), -3}},
         QStringLiteral("org.example.Other"), 7},
        {"no adjustments", 10, {}, varnelle, 10},
        {"a bundle identifier applies to exactly that one", 10, {{QStringLiteral("org.example.Varnelle7"), 4}},
         varnelle, 10},
        {"matching keys are tried in document order", 0,
         {{QStringLiteral("varnelle:direct"), 1}, {QStringLiteral("varnelle"), 2}}, varnelle, 1},
        {"the other order", 0, {{QStringLiteral("varnelle"), 2}, {QStringLiteral("varnelle:direct"), 1}}, varnelle, 2},
        {"sum saturates upwards", max - 1, {{QStringLiteral("varnelle"), 5}}, varnelle, max},
        {"sum saturates downwards", min + 1, {{QStringLiteral("varnelle"), -5}}, varnelle, min},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A default display is enough, because only the priority and its adjustments are set for
        // the calculation under test.
        JsonNewsItem::Display display;
        display.priority = row.priority;
        display.priorityAdjustments = row.adjustments;
        EXPECT_EQ(display.effectivePriority(row.bundleID), row.expected);
    }
}

TEST(JsonTestGroup, ResolvedItemTakesTheGroupsIdentityAndRulesAndTheVariantsTexts)
{
    // The group is copied out of the decoded feed. The feed is a temporary that ends with this
    // statement, so a reference into it would dangle in the lines below.
    const JsonTestGroup group = JsonNewsFeed::decode(fullFeedDocument())->testGroups[0];
    const JsonNewsItem item = group.resolvedNewsItem(group.variants[0]);
    EXPECT_EQ(item.id, QStringLiteral("promo-group"));
    EXPECT_EQ(item.title, QStringLiteral("A"));
    EXPECT_EQ(item.body, QStringLiteral("Text A"));
    EXPECT_EQ(item.url, QStringLiteral("https://news.example.com/a.html"));
    // The channel belongs to the variant, like the title, body and page address. Category,
    // conditions and display come from the group, so all variants of a group are shown under the
    // same rules.
    EXPECT_EQ(item.channel, std::vector{JsonNewsItem::Channel::direct});
    EXPECT_EQ(item.category, group.category);
    EXPECT_EQ(item.conditions, group.conditions);
    EXPECT_EQ(item.display, group.display);
}

// The feed's integers read the same in every locale the program may run in: a whole number written with
// an exponent is taken, one with a fraction refused.
TEST(JsonNewsFeed, IntegersReadTheSameInEveryLocale)
{
    for (const char *locale : {"C", "de_DE.UTF-8"}) {
        SCOPED_TRACE(locale);
        const test::LocaleScope scope(locale);
        // If the locale could not be set, the round would prove nothing about it, so the test
        // stops instead of passing.
        ASSERT_TRUE(scope.isActive());
        // Both numbers contain a point and still are whole: 2.5e1 is 25 and 0.3e1 is 3. A
        // conversion that expects a comma would stop at the point and see 2 and 0.
        const auto feed = JsonNewsFeed::decode(
            replaced(replaced(fullFeedDocument(), R"("priority":10)", R"("priority":2.5e1)"), R"("max_impressions":3)",
                     R"("max_impressions":0.3e1)"));
        ASSERT_TRUE(feed);
        EXPECT_EQ(feed->items[0].display.priority, 25);
        EXPECT_EQ(feed->items[0].display.maxImpressions, 3);
        FeedDecodingError error;
        EXPECT_FALSE(JsonNewsFeed::decode(replaced(fullFeedDocument(), R"("priority":10)", R"("priority":1.5)"), &error));
        // The message is checked under each locale too: the number is written with a point even
        // where the locale would print 1,5.
        EXPECT_EQ(error.debugDescription, QStringLiteral("Parsed JSON number <1.5> does not fit in Int."));
    }
}

} // namespace
} // namespace varnelle
