/*
 * Checks how the update feed is read and how one item is chosen from it. Two comparisons are kept
 * apart: compareVersion orders the versions of feed items, and standardCompareVersion orders
 * system versions. The later tests build on these: an item has to support the system before its
 * version counts, and the newest of the remaining items wins. The feed is parsed from a literal,
 * so no network is involved.
 */
#include "shell/update/UpdateFeed.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace varnelle;

namespace {

// Gives the order as a word, so that a failed comparison prints "ascending" and not a number.
const char *name(VersionOrder order)
{
    return order == VersionOrder::ascending ? "ascending" : order == VersionOrder::same ? "same" : "descending";
}

// Relies on ascending and descending being opposite numbers around a same of zero.
VersionOrder reversed(VersionOrder order)
{
    return VersionOrder(-int(order));
}

} // namespace

TEST(CompareVersion, OrdersFeedVersions)
{
    struct Row {
        const char *a;
        const char *b;
        VersionOrder expected;
    };
    // Parts compare as numbers, so 7.2 comes before 7.10 and b2 before b10. A letter suffix marks
    // something earlier than the plain version: 7.1a3, 7.1b1, 7.1, in that order. It does not
    // outweigh the main number, so 7.0a1 still follows 6.9.
    const Row rows[] = {
        {"7.2", "7.10", VersionOrder::ascending},
        {"7.1", "7.1b2", VersionOrder::descending},
        {"7.1b2", "7.1", VersionOrder::ascending},
        {"7.1b2", "7.1b10", VersionOrder::ascending},
        {"7.1a3", "7.1b1", VersionOrder::ascending},
        {"7.1", "7.1", VersionOrder::same},
        {"6.9", "7.0a1", VersionOrder::ascending},
        {"10.0", "9.99", VersionOrder::descending},
        // Versions not of the feed's form never crash and sit below every version of that form.
        {"7", "7.0", VersionOrder::ascending},
        {"7.x", "1.0", VersionOrder::ascending},
        {"", "0.0", VersionOrder::ascending},
        {"", "", VersionOrder::same},
        {"7", "7.x", VersionOrder::ascending},
        {"7.1.2", "7.1.3", VersionOrder::ascending},
        {"7.1b", "7.1b", VersionOrder::same},
        {".", "a", VersionOrder::descending},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.a) + " vs " + row.b);
        EXPECT_STREQ(name(compareVersion(QString::fromUtf8(row.a), QString::fromUtf8(row.b))), name(row.expected));
    }
}

TEST(CompareVersion, IsOneOrderOverEveryPairAndTriple)
{
    // Mixes well-formed versions, malformed ones and two spellings of one number, because an order
    // pieced together from separate rules tends to break where the rules meet.
    const QStringList versions = {"", "7", "7.x", "7.1.2", "7.1.3", "7.1b", "7.1", "7.01", "7.1b2", "7.1b10",
                                  "7.1a3", "7.2", "7.10", "8.0a1", "a", ".", "b.a", "7_1"};
    for (const QString &a : versions) {
        for (const QString &b : versions) {
            SCOPED_TRACE((a + " vs " + b).toStdString());
            // Swapping the sides has to reverse the answer. For a version paired with itself this
            // demands "same", the only value that is its own reverse.
            EXPECT_EQ(compareVersion(a, b), reversed(compareVersion(b, a)));
            for (const QString &c : versions) {
                // If a is not after b, and b not after c, then a may not be after c. Without this,
                // the item picked as newest could depend on the order of the feed.
                if (compareVersion(a, b) != VersionOrder::descending && compareVersion(b, c) != VersionOrder::descending) {
                    EXPECT_NE(compareVersion(a, c), VersionOrder::descending) << c.toStdString();
                }
            }
        }
    }
}

TEST(StandardCompareVersion, OrdersSystemVersions)
{
    struct Row {
        const char *a;
        const char *b;
        VersionOrder expected;
    };
    // An extra number makes a version newer, even a zero, so 6.1.0 follows 6.1; extra letters make
    // it older, so 1.0b1 precedes 1.0. Within a part a number outranks letters, and leading zeros
    // do not count.
    const Row rows[] = {
        {"10.13", "10.13.6", VersionOrder::ascending},
        {"11.0", "10.15.7", VersionOrder::descending},
        {"1.0b1", "1.0", VersionOrder::ascending},
        {"1.0", "1.0b1", VersionOrder::descending},
        {"1.0.1", "1.0", VersionOrder::descending},
        {"6.1.0", "6.1", VersionOrder::descending},
        {"1.0", "1.0", VersionOrder::same},
        {"1.a", "1.b", VersionOrder::ascending},
        {"1.5", "1.a", VersionOrder::descending},
        {"1.", "1.5", VersionOrder::ascending},
        {"010", "10", VersionOrder::same},
        {"99999999999", "2147483647", VersionOrder::same}, // held at the 32-bit limit
        {"", "1", VersionOrder::ascending},
        {"", "", VersionOrder::same},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.a) + " vs " + row.b);
        EXPECT_STREQ(name(standardCompareVersion(QString::fromUtf8(row.a), QString::fromUtf8(row.b))),
                     name(row.expected));
    }
}

TEST(SplitVersionString, CutsRunsAndPeriods)
{
    // Neighbouring characters of one kind form one piece, but each period stands alone, so "1..2"
    // gives four pieces.
    EXPECT_EQ(splitVersionString("10.4.11"), QStringList({"10", ".", "4", ".", "11"}));
    EXPECT_EQ(splitVersionString("1.0b5"), QStringList({"1", ".", "0", "b", "5"}));
    EXPECT_EQ(splitVersionString("1..2"), QStringList({"1", ".", ".", "2"}));
    EXPECT_EQ(splitVersionString(""), QStringList());
    EXPECT_EQ(typeOfCharacter("."), 2);
    EXPECT_EQ(typeOfCharacter("7"), 0);
    EXPECT_EQ(typeOfCharacter("x"), 1);
}

TEST(HostSupportsItem, ComparesTheMinimumWithTheSystem)
{
    struct Row {
        std::optional<QString> minimum;
        const char *system;
        bool supported;
    };
    // A missing or empty minimum asks for nothing. A minimum of 6.1 accepts system 6.1.0 because
    // the longer version sorts after the shorter.
    const Row rows[] = {
        {std::nullopt, "0.0.0", true},
        {QString(), "0.0.0", true},
        {"10.15", "11.2.3", true},
        {"14.0", "13.6.1", false},
        {"6.1", "6.1.0", true},
        {"6.1.1", "6.1.0", false},
        {"5.10", "0.0.0", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.minimum.value_or("(none)").toStdString() + " on " + row.system);
        EXPECT_EQ(hostSupportsItem({"", "7.1", row.minimum}, QString::fromUtf8(row.system)), row.supported);
    }
}

TEST(BestValidUpdate, PicksTheNewestSupportedItem)
{
    struct Row {
        const char *name;
        std::vector<UpdateFeedItem> items;
        std::optional<QString> expectedTitle;
    };
    // Only a strictly newer item replaces the current best, so the first of two equal ones stays.
    // "9" is not of the feed's form and ranks below 7.1 despite its larger number.
    const Row rows[] = {
        {"empty feed", {}, std::nullopt},
        {"newest wins", {{"a", "7.1", {}}, {"b", "7.10", {}}, {"c", "7.2", {}}}, "b"},
        {"equal versions keep the first", {{"a", "7.2", {}}, {"b", "7.2", {}}}, "a"},
        {"unsupported newest is passed over", {{"a", "7.1", {}}, {"b", "8.0", QString("99.0")}}, "a"},
        {"nothing supported", {{"a", "7.1", QString("99.0")}}, std::nullopt},
        {"release after its beta", {{"a", "7.1b3", {}}, {"b", "7.1", {}}, {"c", "7.1a9", {}}}, "b"},
        {"malformed version never beats a real one", {{"a", "7.1", {}}, {"b", "9", {}}, {"c", "", {}}}, "a"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const auto best = bestValidUpdate(row.items, QStringLiteral("6.1.0"));
        // Compares optional titles, so a missing pick and a wrong pick both fail here without
        // reading an empty result.
        EXPECT_EQ(best ? std::optional<QString>(best->title) : std::nullopt, row.expectedTitle);
    }
}

TEST(ParseUpdateFeed, ReadsItemsAndRefusesOtherDocuments)
{
    // The text starts right after the opening bracket because an XML declaration has to be the
    // very first thing in a document. The items cover both elements that can carry the version,
    // markup nested in a description, and a minimum with spaces around it, which are trimmed. The
    // third item names no version and is left out.
    const QByteArray feed = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
  <channel>
    <title>Varnelle</title>
    <item><title>Varnelle 7.1</title><sparkle:version>7.1</sparkle:version>
      <description><p>nested <b>markup</b></p></description></item>
    <item><title>Varnelle 7.2</title><sparkle:shortVersionString>7.2</sparkle:shortVersionString>
      <sparkle:minimumSystemVersion> 6.1 </sparkle:minimumSystemVersion></item>
    <item><title>no version</title></item>
  </channel>
</rss>)";
    const auto items = parseUpdateFeed(feed);
    // Both checks stop the test, since the lines below read the result and its first two items.
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ((*items)[0], (UpdateFeedItem{"Varnelle 7.1", "7.1", std::nullopt}));
    EXPECT_EQ((*items)[1], (UpdateFeedItem{"Varnelle 7.2", "7.2", QString("6.1")}));

    // Well-formed, but not a feed. The next two are a document cut short and an empty one; all
    // three give no list at all, not an empty one.
    EXPECT_FALSE(parseUpdateFeed("<html><body>not a feed</body></html>"));
    EXPECT_FALSE(parseUpdateFeed("<rss><channel><item>"));
    EXPECT_FALSE(parseUpdateFeed(""));
}
