/*
 * Checks which news items an evaluator picks, and in what order, for a fixed moment and a known
 * app. The bulk is a table: each row builds a feed, may alter the app and the stored history, and
 * names the ids it expects. One loop gives each row fresh stores in its own temporary directory,
 * applies the changes, runs the evaluation and compares the id lists. Clock and random source are
 * injected, so results do not depend on the day or on luck. A second test runs two evaluators over
 * the same stores to show that dates and variants drawn once are kept.
 */
#include "news/NewsItemEvaluator.h"

#include "news/AppPresenceStore.h"
#include "news/NewsDays.h"
#include "news/NewsImpressionStore.h"

#include "NewsTestSupport.h"
#include "support/TestSupport.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <limits>

namespace varnelle {
namespace {

using Channel = JsonNewsItem::Channel;
using Category = JsonNewsItem::Category;
using Trigger = JsonNewsItem::Trigger;
using Context = NewsItemEvaluator::PresentationContext;
using test::plainItem;
using test::utc;

// Noon rather than midnight matters for the day-only dates: a limit of 2025-06-15 is already
// twelve hours old, while one of 2025-06-16 is still twelve hours ahead.
const Date now = utc(2025, 6, 15, 12);

// The text must be a valid date, because the parse result is dereferenced without a check.
JsonDateOnly day(const char *text)
{
    return *JsonDateOnly::fromString(QString::fromUtf8(text));
}

// What a row sets up before the evaluation: the stores' history and the evaluator's inputs.
struct Scene {
    FileImpressionStore &impressions;
    FilePresenceStore &presence;
    NewsItemEvaluator &evaluator;

    // Backdates impressions by moving the impression store's own clock, which stays at that past
    // moment afterwards. The evaluator has a separate clock, so the evaluation still happens at
    // now. A failed ASSERT here returns from this function only, and the row is evaluated all the
    // same.
    void shown(const QString &id, qint64 daysAgo, int times = 1)
    {
        impressions.setClock([=] { return addingDays(now, -daysAgo); });
        for (int i = 0; i < times; ++i) {
            ASSERT_TRUE(impressions.recordImpression(id));
        }
    }
    void known(const char *bundleID) { presence.recordPresence(QString::fromUtf8(bundleID)); }
};

// Rows are filled by position, so the order of the fields is the format of the table: inserting or
// moving one shifts the meaning of the values in the rows. A row that sets a late field must also
// fill those before it, with {} standing for no setup or no app change.
struct Row {
    const char *name;
    // Required in every row: unlike setup and app, it is called without a test for emptiness.
    std::function<void(JsonNewsFeed &)> feed;
    std::vector<const char *> expected; // ids in presentation order
    Context context = Context::automatic(Trigger::launch);
    // Runs once the stores and the evaluator exist, so it can write history as well as set
    // evaluator properties such as firstLaunchDate.
    std::function<void(Scene &)> setup = {};
    // Runs before the evaluator is constructed from the app, so the evaluator starts out with the
    // changed values.
    std::function<void(JsonAppContext &)> app = {};
    bool internet = true;
    bool skipNotInstalledCheck = false;
    // Random answers; the default n - 1 keeps every order as it is.
    std::function<qint64(qint64)> random = [](qint64 n) { return n - 1; };
};

// Items "a", "b", ... (plain news items of priority 0) with a change to the named one.
std::function<void(JsonNewsFeed &)> items(std::initializer_list<const char *> ids,
                                          std::function<void(JsonNewsItem &)> change = {})
{
    // The ids are copied because the array behind an initializer_list ends with the calling
    // expression, while the returned function runs later, when the loop reaches the row.
    std::vector<QString> list;
    for (const char *id : ids)
        list.push_back(QString::fromUtf8(id));
    return [list, change](JsonNewsFeed &feed) {
        for (const QString &id : list) {
            JsonNewsItem item = plainItem(id);
            // The change is applied to every item of the list, which is why rows that mean only
            // one item compare its id inside the lambda.
            if (change)
                change(item);
            feed.items.push_back(item);
        }
    };
}

// The second step sees what the first has built, so a row can add items first and then set
// feed-wide values such as cancelledItems or databaseDate. Both functions are captured by value
// and outlive the call.
std::function<void(JsonNewsFeed &)> both(std::function<void(JsonNewsFeed &)> first,
                                         std::function<void(JsonNewsFeed &)> second)
{
    return [=](JsonNewsFeed &feed) {
        first(feed);
        second(feed);
    };
}

// Builds a group with the category, conditions and display of a plain item, so that only the
// variants and their channels differ between rows. What an evaluation yields for a group carries
// the group's id and not the variant's, hence expected lists name "g" and never "g1".
JsonTestGroup group(const QString &id, std::vector<std::pair<const char *, std::vector<Channel>>> variants)
{
    const JsonNewsItem base = plainItem(id);
    JsonTestGroup g{id, QStringLiteral("test"), base.category, false, base.conditions, base.display, {}};
    // The order of the variants is kept and matters to the tests: with two candidates, a draw of 0
    // stands for the first and a draw of 1 for the second.
    for (const auto &[variantID, channels] : variants)
        g.variants.push_back({QString::fromUtf8(variantID), QStringLiteral("t"), QStringLiteral("b"),
                              QStringLiteral("https://news.example.com/v.html"), channels});
    return g;
}

constexpr qint64 maxInt = std::numeric_limits<qint64>::max();

TEST(NewsItemEvaluator, RulesTable)
{
    const Context manual = Context::manual();
    // Limits mostly come in pairs, one row on each side of the boundary: 13 days after the first
    // launch gives nothing and 14 gives the item, likewise 179 and 180 days after an automatic
    // presentation. When a limit changes, both rows of its pair have to move.
    const Row rows[] = {
        // Eligibility
        {"plain item, automatic", items({"a"}), {"a"}},
        {"within 14 days of the first launch nothing is automatic", items({"a"}), {}, Context::automatic(Trigger::launch),
         [](Scene &s) { s.evaluator.firstLaunchDate = addingDays(now, -13); }},
        {"manual at the same moment lists it", items({"a"}), {"a"}, manual,
         [](Scene &s) { s.evaluator.firstLaunchDate = addingDays(now, -13); }},
        {"14 days after the first launch", items({"a"}), {"a"}, Context::automatic(Trigger::launch),
         [](Scene &s) { s.evaluator.firstLaunchDate = addingDays(now, -14); }},
        {"within 180 days of the last automatic presentation", items({"a"}), {}, Context::automatic(Trigger::launch),
         [](Scene &s) { ASSERT_TRUE(s.impressions.recordAutomaticPresentation(addingDays(now, -179))); }},
        {"180 days after it", items({"a"}), {"a"}, Context::automatic(Trigger::launch),
         [](Scene &s) { ASSERT_TRUE(s.impressions.recordAutomaticPresentation(addingDays(now, -180))); }},
        {"cancelled item", both(items({"a", "b"}), [](JsonNewsFeed &f) { f.cancelledItems = {QStringLiteral("a")}; }),
         {"b"}},
        {"direct-only item in an App Store build", items({"a"}, [](JsonNewsItem &i) { i.channel = {Channel::direct}; }),
         {}, Context::automatic(Trigger::launch), {}, [](JsonAppContext &c) { c.channel = Channel::mas; }},
        {"empty channel list", items({"a"}, [](JsonNewsItem &i) { i.channel = {}; }), {}, manual},
        {"needs the Internet while offline", items({"a"}, [](JsonNewsItem &i) { i.requiresInternetConnection = true; }),
         {}, manual, {}, {}, false},
        {"empty triggers: never automatic", items({"a"}, [](JsonNewsItem &i) { i.display.triggers = {}; }), {}},
        {"empty triggers: listed on request", items({"a"}, [](JsonNewsItem &i) { i.display.triggers = {}; }), {"a"},
         manual},
        {"not installed: present product excludes",
         items({"a"}, [](JsonNewsItem &i) { i.conditions.products.notInstalled = {QStringLiteral("geomarker")}; }), {},
         manual, [](Scene &s) { s.known("org.example.Geomarker5"); }},
        {"not installed skipped on request",
         items({"a"}, [](JsonNewsItem &i) { i.conditions.products.notInstalled = {QStringLiteral("geomarker")}; }),
         {"a"}, manual, [](Scene &s) { s.known("org.example.Geomarker5"); }, {}, true, true},
        {"any installed is never skipped",
         items({"a"}, [](JsonNewsItem &i) { i.conditions.products.anyInstalled = {QStringLiteral("geomarker")}; }), {},
         manual, {}, {}, true, true},
        {"any installed met",
         items({"a"}, [](JsonNewsItem &i) { i.conditions.products.anyInstalled = {QStringLiteral("geomarker:4")}; }),
         {"a"}, manual, [](Scene &s) { s.known("org.example.Geomarker4.store"); }},
        {"current app by product key",
         items({"a", "b"},
               [](JsonNewsItem &i) {
                   // The app under test is the direct build of org.example.Varnelle, so the key
                   // with the channel suffix matches for "a", while "b" asks for another product
                   // and drops out.
                   i.conditions.products.currentApp = {i.id == QLatin1String("a") ? QStringLiteral("varnelle:direct")
                                                                                   : QStringLiteral("geomarker")};
               }),
         {"a"}, manual},
        {"not the current app", items({"a"}, [](JsonNewsItem &i) {
             // A full bundle ID is accepted here as well as a product key.
             i.conditions.products.notCurrentApp = {QStringLiteral("org.example.Varnelle")};
         }), {}, manual},
        {"min system 14.0 admits 14.0", items({"a"}, [](JsonNewsItem &i) { i.conditions.minMacOS = {{14, 0, 0}}; }),
         {"a"}, manual, {}, [](JsonAppContext &c) { c.macOSVersion = {14, 0, 0}; }},
        {"min system 14.0 refuses 13.9", items({"a"}, [](JsonNewsItem &i) { i.conditions.minMacOS = {{14, 0, 0}}; }),
         {}, manual, {}, [](JsonAppContext &c) { c.macOSVersion = {13, 9, 0}; }},
        {"max system 14.6 admits 14.6.0", items({"a"}, [](JsonNewsItem &i) { i.conditions.maxMacOS = {{14, 6, 0}}; }),
         {"a"}, manual, {}, [](JsonAppContext &c) { c.macOSVersion = {14, 6, 0}; }},
        {"max system 14.6 refuses 14.6.1", items({"a"}, [](JsonNewsItem &i) { i.conditions.maxMacOS = {{14, 6, 0}}; }),
         {}, manual, {}, [](JsonAppContext &c) { c.macOSVersion = {14, 6, 1}; }},
        {"max version 7.05 admits 7.05b03",
         items({"a"}, [](JsonNewsItem &i) { i.conditions.version.max = JsonAppVersion::fromString(QStringLiteral("7.05")); }), {"a"},
         manual, {}, [](JsonAppContext &c) { c.appVersion = *JsonAppVersion::fromString(QStringLiteral("7.05b03")); }},
        {"max version 7.05 refuses 7.06a01",
         items({"a"}, [](JsonNewsItem &i) { i.conditions.version.max = JsonAppVersion::fromString(QStringLiteral("7.05")); }), {},
         manual, {}, [](JsonAppContext &c) { c.appVersion = *JsonAppVersion::fromString(QStringLiteral("7.06a01")); }},
        {"min version 7.05 refuses its beta",
         items({"a"}, [](JsonNewsItem &i) { i.conditions.version.min = JsonAppVersion::fromString(QStringLiteral("7.5")); }), {},
         manual, {}, [](JsonAppContext &c) { c.appVersion = *JsonAppVersion::fromString(QStringLiteral("7.05b03")); }},
        {"feature signals any/all/none", items({"a", "b", "c", "d"}, [](JsonNewsItem &i) {
             // The app reports the feature signal "used" but not "x". One match is enough for "a",
             // so it stays.
             if (i.id == QLatin1String("a"))
                 i.conditions.featureSignalsAny = {QStringLiteral("x"), QStringLiteral("used")};
             // Both signals are required and "x" is absent, so "b" is refused.
             if (i.id == QLatin1String("b"))
                 i.conditions.featureSignalsAll = {QStringLiteral("x"), QStringLiteral("used")};
             // The signal that must be absent is present, so "c" is refused.
             if (i.id == QLatin1String("c"))
                 i.conditions.featureSignalsNone = {QStringLiteral("used")};
             // Looked up among the shared signals, where the app reports "shared", so "d" stays.
             if (i.id == QLatin1String("d"))
                 i.conditions.sharedFeatureSignalsAll = {QStringLiteral("shared")};
         }), {"a", "d"}, manual},
        {"shared signals are their own key space", items({"a"}, [](JsonNewsItem &i) {
             // "used" exists only among the app's own feature signals. Were the two sets merged,
             // this item would wrongly pass.
             i.conditions.sharedFeatureSignalsAny = {QStringLiteral("used")};
         }), {}, manual},
        {"not before today admits from midnight UTC",
         items({"a"}, [](JsonNewsItem &i) { i.conditions.notBefore = day("2025-06-15"); }), {"a"}, manual},
        {"not before tomorrow", items({"a"}, [](JsonNewsItem &i) { i.conditions.notBefore = day("2025-06-16"); }), {},
         manual},
        {"expires today refuses for the rest of the day",
         items({"a"}, [](JsonNewsItem &i) { i.conditions.expires = day("2025-06-15"); }), {}, manual},
        {"expires tomorrow", items({"a"}, [](JsonNewsItem &i) { i.conditions.expires = day("2025-06-16"); }), {"a"},
         manual},
        // Automatic-only rules
        {"manual ignores triggers, counts, spacing, rollout and exclusions",
         items({"a", "b"},
               [](JsonNewsItem &i) {
                   // Several obstacles are stacked here, and a manual request has to pass them
                   // all: no trigger, a rollout far from complete, an exclusion list that even
                   // holds the item's own id, and three impressions of "a" only a day ago.
                   i.display.triggers = {};
                   i.display.rolloutDays = 1000;
                   i.conditions.notBefore = day("2025-06-01");
                   i.conditions.mutuallyExclusiveWith = {QStringLiteral("a"), QStringLiteral("b")};
               }),
         {"a", "b"}, manual, [](Scene &s) { s.shown(QStringLiteral("a"), 1, 3); }},
        {"end of processing: cross-sell with the trigger only", items({"news", "sell", "sell-no-trigger", "upgrade"},
                                                                      [](JsonNewsItem &i) {
             // Three of the four items have the right trigger, so "news" and "upgrade" can fail
             // only because of their category.
             i.display.triggers = {Trigger::finishedProcessing};
             i.display.maxImpressions = 2;
             if (i.id.startsWith(QLatin1String("sell")))
                 i.category = Category::crossSell;
             if (i.id == QLatin1String("upgrade"))
                 i.category = Category::upgrade;
             // Must come after the general assignment, which it overwrites. The id also starts
             // with "sell", so this item is a cross-sell that fails on its trigger alone.
             if (i.id == QLatin1String("sell-no-trigger"))
                 i.display.triggers = {Trigger::launch};
         }), {"sell"}, Context::automatic(Trigger::finishedProcessing)},
        {"news with max 5 is shown once at most", items({"a"}, [](JsonNewsItem &i) { i.display.maxImpressions = 5; }),
         {}, Context::automatic(Trigger::launch), [](Scene &s) { s.shown(QStringLiteral("a"), 400); }},
        {"promotion: second showing after 365 days", items({"p"}, [](JsonNewsItem &i) {
             // Together the promotion rows pin two bounds that override the item's own values. A
             // maximum of 5 is cut to two showings, and a gap of 30 days is raised to 365: day 365
             // passes and day 364 does not.
             i.category = Category::crossSell;
             i.display.maxImpressions = 5;
             i.display.minDaysBetweenImpressions = 30;
         }), {"p"}, Context::automatic(Trigger::launch), [](Scene &s) { s.shown(QStringLiteral("p"), 365); }},
        {"promotion: not after 364 days", items({"p"}, [](JsonNewsItem &i) {
             i.category = Category::upgrade;
             i.display.maxImpressions = 5;
             i.display.minDaysBetweenImpressions = 30;
         }), {}, Context::automatic(Trigger::launch), [](Scene &s) { s.shown(QStringLiteral("p"), 364); }},
        {"promotion: never a third time", items({"p"}, [](JsonNewsItem &i) {
             // The two impressions are 800 days old, so spacing cannot be the reason for the
             // refusal; only the cap of two showings can.
             i.category = Category::crossSell;
             i.display.maxImpressions = 5;
         }), {}, Context::automatic(Trigger::launch), [](Scene &s) { s.shown(QStringLiteral("p"), 800, 2); }},
        {"promotion with 400 days waits 400", items({"p"}, [](JsonNewsItem &i) {
             i.category = Category::crossSell;
             i.display.maxImpressions = 5;
             // The longer of the two gaps applies: 399 days would satisfy the floor of 365 but not
             // the item's own 400.
             i.display.minDaysBetweenImpressions = 400;
         }), {}, Context::automatic(Trigger::launch), [](Scene &s) { s.shown(QStringLiteral("p"), 399); }},
        {"an effective maximum of 0 excludes", items({"a"}, [](JsonNewsItem &i) {
             i.display.maxImpressions = 0;
         }), {}, Context::automatic(Trigger::launch)},
        {"rollout of 10 days drawn at 10: not yet on day 9", items({"a"}, [](JsonNewsItem &i) {
             // The default random source returns n - 1, the largest draw, which is 10 for a
             // rollout of 10 days. Counted from 6 June this gives midnight on 16 June, twelve
             // hours after now, so the item is held back.
             i.display.rolloutDays = 10;
             i.conditions.notBefore = day("2025-06-06");
         }), {}},
        {"rollout of 10 days drawn at 10: from day 10", items({"a"}, [](JsonNewsItem &i) {
             i.display.rolloutDays = 10;
             // One day earlier, the same draw gives midnight on 15 June, which has passed by noon.
             i.conditions.notBefore = day("2025-06-05");
         }), {"a"}},
        {"rollout anchored on the feed's date", both(items({"a"}, [](JsonNewsItem &i) { i.display.rolloutDays = 10; }),
                                                     [](JsonNewsFeed &f) { f.databaseDate = day("2025-06-06"); }),
         {}},
        {"no anchor: no staging", items({"a"}, [](JsonNewsItem &i) { i.display.rolloutDays = 10; }), {"a"}},
        {"a stored rollout date is kept", items({"a"}, [](JsonNewsItem &i) {
             i.display.rolloutDays = 10;
             // A fresh draw from this anchor would give 24 June and hold the item back. It is
             // listed only because the date stored by the setup, one day before now, takes
             // precedence.
             i.conditions.notBefore = day("2025-06-14");
         }), {"a"}, Context::automatic(Trigger::launch),
         [](Scene &s) { s.impressions.recordRolloutDate(addingDays(now, -1), QStringLiteral("a")); }},
        {"rollout of the 64-bit maximum stays staged", items({"a"}, [](JsonNewsItem &i) {
             // An inclusive range from 0 to this value has one more element than a qint64 can
             // count, and adding so many days to a date leaves the usual range. The item must stay
             // held back instead of wrapping round to a past date.
             i.display.rolloutDays = maxInt;
             i.conditions.notBefore = day("2025-06-01");
         }), {}},
        // Order
        {"higher priority first", items({"a", "b"}, [](JsonNewsItem &i) {
             // The feed lists "a" first, so the result shows that sorting by priority, 9 before 5,
             // overrides feed order.
             i.display.priority = i.id == QLatin1String("a") ? 5 : 9;
         }), {"b", "a"}},
        {"cross-sell after news when automatic", items({"sell", "news"}, [](JsonNewsItem &i) {
             i.display.maxImpressions = 2;
             if (i.id == QLatin1String("sell")) {
                 i.category = Category::crossSell;
                 // The high priority is deliberate: in an automatic presentation the category
                 // decides before the priority, so 100 still comes after 1. The manual row below
                 // uses the same priorities and gets the opposite order.
                 i.display.priority = 100;
             } else {
                 i.display.priority = 1;
             }
         }), {"news", "sell"}},
        {"cross-sell before news when asked", items({"sell", "news"}, [](JsonNewsItem &i) {
             if (i.id == QLatin1String("sell")) {
                 i.category = Category::crossSell;
                 i.display.priority = 100;
             } else {
                 i.display.priority = 1;
             }
         }), {"sell", "news"}, manual},
        {"equal priorities are shuffled with the random source", items({"a", "b", "c"}), {"b", "c", "a"}, manual, {}, {},
         true, false, [](qint64) { return qint64(0); }},
        {"priority plus adjustment saturates", items({"a", "b"}, [](JsonNewsItem &i) {
             // Both sums exceed the maximum: "a" reaches maxInt + 1 and "b" maxInt + 999. Clamped,
             // they are equal and the default draws keep the feed order. Wrapped round, or
             // computed in a wider type, "b" would be larger and come first.
             i.display.priority = i.id == QLatin1String("a") ? maxInt : maxInt - 1;
             i.display.priorityAdjustments = {{QStringLiteral("varnelle"), i.id == QLatin1String("a") ? 1 : 1000}};
         }), {"a", "b"}, manual},
        // Mutual exclusions
        {"exclusive partners, neither shown: the partner is dropped", items({"a", "b"}, [](JsonNewsItem &i) {
             // Only "a" names its partner, yet one side is enough to drop "b". With neither shown
             // before, the item that comes first in order stays.
             if (i.id == QLatin1String("a"))
                 i.conditions.mutuallyExclusiveWith = {QStringLiteral("b")};
         }), {"a"}},
        {"exclusive partners: the one shown before is dropped", items({"a", "b"}, [](JsonNewsItem &i) {
             // As a promotion with a maximum of 2, "a" is still allowed a second showing after 400
             // days. As plain news it would already fail on its count, and the row would say
             // nothing about exclusion.
             i.display.maxImpressions = 2;
             i.category = Category::upgrade;
             if (i.id == QLatin1String("a"))
                 i.conditions.mutuallyExclusiveWith = {QStringLiteral("b")};
         }), {"b"}, Context::automatic(Trigger::launch), [](Scene &s) { s.shown(QStringLiteral("a"), 400); }},
        {"once the partner was shown, never automatic", items({"a", "b"}, [](JsonNewsItem &i) {
             // "b" drops out because news is shown automatically once at most, and "a" because its
             // partner has been shown, although "a" itself never was.
             if (i.id == QLatin1String("a"))
                 i.conditions.mutuallyExclusiveWith = {QStringLiteral("b")};
         }), {}, Context::automatic(Trigger::launch), [](Scene &s) { s.shown(QStringLiteral("b"), 400); }},
        {"manual keeps both partners", items({"a", "b"}, [](JsonNewsItem &i) {
             if (i.id == QLatin1String("a"))
                 i.conditions.mutuallyExclusiveWith = {QStringLiteral("b")};
         }), {"a", "b"}, manual},
        // Test groups
        {"group: a direct build gets the direct variant",
         [](JsonNewsFeed &f) { f.testGroups = {group(QStringLiteral("g"), {{"g-mas", {Channel::mas}}, {"g-direct", {Channel::direct}}})}; },
         {"g"}, manual, {}, {}, true, false, [](qint64) { return qint64(0); }},
        {"group: all variants withdrawn, its own id is no withdrawal",
         [](JsonNewsFeed &f) {
             // Cancellation works on variant ids: "g" loses its only variant and yields nothing,
             // while "h" survives although its group id is on the list, because "h1" is not.
             f.testGroups = {group(QStringLiteral("g"), {{"g1", {Channel::direct}}}),
                             group(QStringLiteral("h"), {{"h1", {Channel::direct}}})};
             f.cancelledItems = {QStringLiteral("g1"), QStringLiteral("h")};
         },
         {"h"}, manual},
        {"group: an assigned variant no longer for this channel yields nothing",
         [](JsonNewsFeed &f) { f.testGroups = {group(QStringLiteral("g"), {{"g1", {Channel::mas}}, {"g2", {Channel::direct}}})}; },
         {}, manual, [](Scene &s) { s.impressions.recordVariantAssignment(QStringLiteral("g1"), QStringLiteral("g")); }},
        {"group: an assigned variant that left the feed yields nothing",
         [](JsonNewsFeed &f) { f.testGroups = {group(QStringLiteral("g"), {{"g2", {Channel::direct}}})}; },
         {}, manual, [](Scene &s) { s.impressions.recordVariantAssignment(QStringLiteral("gone"), QStringLiteral("g")); }},
        {"group: a withdrawn assignment is drawn again",
         [](JsonNewsFeed &f) {
             // Withdrawal is the case that releases an assignment: "g1" is cancelled, so the draw
             // falls to "g2". In the two rows before, the assigned variant has the wrong channel
             // or has left the feed, and the group yields nothing rather than switching.
             f.testGroups = {group(QStringLiteral("g"), {{"g1", {Channel::direct}}, {"g2", {Channel::direct}}})};
             f.cancelledItems = {QStringLiteral("g1")};
         },
         {"g"}, manual, [](Scene &s) { s.impressions.recordVariantAssignment(QStringLiteral("g1"), QStringLiteral("g")); }},
    };

    for (const Row &row : rows) {
        // Adds the row's name to any failure reported in this pass, since all rows share the same
        // assertion line.
        SCOPED_TRACE(row.name);
        // A new directory for each row keeps recorded impressions, rollout dates and assignments
        // from reaching the next one. It is declared before the stores that use its paths and is
        // therefore destroyed after them.
        test::TempDir dir;
        FileImpressionStore impressions(dir.filePath(QStringLiteral("news")));
        // The callback reports an empty set, so the products a row needs are those its setup
        // records through known().
        FilePresenceStore presence(dir.filePath(QStringLiteral("news")), dir.filePath(QStringLiteral("prefs")),
                                   [] { return QSet<QString>(); });
        // The baseline that rows without an app change rely on: a direct build of version 7.05
        // with one signal in each of the two sets.
        JsonAppContext app = *JsonAppContext::make(QStringLiteral("org.example.Varnelle"), QStringLiteral("7.05"),
                                                   {6, 1, 0}, Channel::direct, {QStringLiteral("used")},
                                                   {QStringLiteral("shared")});
        if (row.app)
            row.app(app);
        NewsItemEvaluator evaluator(app, impressions, presence);
        evaluator.setClock([] { return now; });
        // For three equal items, constant zeros turn a, b, c into b, c, a, which fits swapping
        // from the end: first c, b, a and then b, c, a. With n - 1 each place swaps with itself,
        // so the order stays.
        evaluator.setRandomSource(row.random);
        Scene scene{impressions, presence, evaluator};
        if (row.setup)
            row.setup(scene);
        JsonNewsFeed feed;
        row.feed(feed);

        std::vector<QString> ids;
        for (const JsonNewsItem &item :
             evaluator.eligibleItems(feed, row.context, row.internet, row.skipNotInstalledCheck))
            ids.push_back(item.id);
        std::vector<QString> expected;
        for (const char *id : row.expected)
            expected.push_back(QString::fromUtf8(id));
        // Compares the sequences element by element, so a wrong order fails just as a missing or
        // extra id does.
        EXPECT_EQ(ids, expected);
    }
}

TEST(NewsItemEvaluator, DrawsAndKeepsRolloutDatesAndVariants)
{
    test::TempDir dir;
    // Both evaluators below work on these stores, which are the only link between them: whatever
    // the second one keeps, it must have read from here.
    FileImpressionStore impressions(dir.path());
    FilePresenceStore presence(dir.path(), dir.path(), [] { return QSet<QString>(); });
    const JsonAppContext app = *JsonAppContext::make(QStringLiteral("org.example.Varnelle"), QStringLiteral("7.05"),
                                                     {6, 1, 0}, Channel::direct, {}, {});
    JsonNewsFeed feed;
    JsonNewsItem item = plainItem(QStringLiteral("a"));
    item.display.rolloutDays = 10;
    // The item has no notBefore date of its own, so this date anchors its rollout.
    feed.databaseDate = day("2025-06-01");
    feed.items = {item};
    feed.testGroups = {group(QStringLiteral("g"), {{"g1", {Channel::direct}}, {"g2", {Channel::direct}}})};

    // Records the bound of every request for a random number, which exposes the number and order
    // of the draws as well as their ranges. An additional or reordered draw in the evaluator fails
    // the comparison below.
    std::vector<qint64> asked;
    NewsItemEvaluator first(app, impressions, presence);
    first.setClock([] { return now; });
    first.setRandomSource([&](qint64 n) {
        asked.push_back(n);
        return n - 1;
    });
    // The returned items are not needed; the run matters for the draws it makes and for what it
    // stores.
    first.eligibleItems(feed, Context::automatic(Trigger::launch), true, false);
    EXPECT_EQ(asked, (std::vector<qint64>{11, 2, 2})) << "rollout 0...10, the variant, the shuffle of two";
    // The draw of 10 from the anchor of 1 June gives 11 June. That is before now, so the item is
    // eligible and takes part in the shuffle.
    EXPECT_EQ(impressions.rolloutDate(QStringLiteral("a")), addingDays(utc(2025, 6, 1), 10));
    // With two variants the draw is 2 - 1 = 1, the second one.
    EXPECT_EQ(impressions.assignedVariant(QStringLiteral("g")), QStringLiteral("g2"));

    // A later evaluation with another anchor and other draws keeps both.
    feed.databaseDate = day("2025-01-01");
    NewsItemEvaluator second(app, impressions, presence);
    second.setClock([] { return now; });
    // Zero would choose the opposite of everything drawn before: a rollout date equal to the new
    // anchor, 1 January, and the variant "g1". Unchanged values therefore prove that nothing was
    // drawn over them.
    second.setRandomSource([](qint64) { return qint64(0); });
    const auto result = second.eligibleItems(feed, Context::manual(), true, false);
    // Stops the test on a wrong size, because the next check indexes the result.
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0].id, QStringLiteral("g")) << "shuffled by the second random source";
    EXPECT_EQ(impressions.rolloutDate(QStringLiteral("a")), addingDays(utc(2025, 6, 1), 10));
    EXPECT_EQ(impressions.assignedVariant(QStringLiteral("g")), QStringLiteral("g2"));
}

} // namespace
} // namespace varnelle
