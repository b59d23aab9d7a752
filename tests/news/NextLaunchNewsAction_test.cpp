#include "news/NextLaunchNewsAction.h"

#include "NewsTestSupport.h"
#include "platform/defaults/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// Tests write the action and read the result under the raw keys, which lets them plant values of
// the wrong type or shape.
const QString actionKey = QString::fromLatin1(NextLaunchNewsActionStore::actionKey);
const QString resultKey = QString::fromLatin1(NextLaunchNewsActionStore::resultKey);

// Builds the complete dictionary expected in the defaults. It is compared as a whole, so an extra
// or missing key fails the row. The time must match the clock set in the test, and a null kind
// leaves the key out, as for a malformed action.
QVariantMap result(const char *status, const char *kind, const char *message)
{
    QVariantMap map{{"status", status}, {"message", message}, {"handledAt", "2025-03-01T09:30:00Z"}};
    if (kind)
        map.insert("kind", kind);
    return map;
}

// With none the controller gets an empty handler; the other two give it one that reports the
// outcome at once.
enum class Refresh { none, succeeds, fails };

} // namespace

// Together the rows fix the order of the checks: a malformed action is cleared and recorded as
// invalid even while news is suppressed, and the channel decides before the refresh handler is
// considered, so mas gives unsupported_channel although a handler is there.
TEST(NextLaunchNewsActionController, CarriesOutTheStoredActionOnceAndRecordsTheOutcome)
{
    struct Row {
        const char *name;
        // A variant rather than a map, so that a row can also store a plain string where a
        // dictionary belongs.
        QVariant stored; // invalid: nothing stored
        bool suppressed;
        JsonNewsItem::Channel channel;
        Refresh refresh;
        bool withItems;
        QVariantMap expectedResult; // empty: nothing recorded
        // Whether the action is still stored afterwards. Only the suppressed row expects that,
        // which leaves the action for a later launch; the other rows expect the entry to be gone,
        // failures included.
        bool expectedKept;
        const char *expectedShown;
        // True for each well-formed action that was not suppressed, even if it showed nothing or
        // its refresh failed. With nothing stored, a malformed action or suppression, the
        // automatic news may go ahead.
        bool expectedSkip;
    };
    const auto direct = JsonNewsItem::Channel::direct;
    const auto mas = JsonNewsItem::Channel::mas;
    const QVariantMap first{{"kind", "showFirstEligible"}};
    const char *malformed = "pending next-launch action was malformed and has been cleared";
    // The version rows differ by type: the integer 2 makes the action invalid, the integer 1 is
    // accepted, and the text "2" is ignored as if no version were given. An itemID is trimmed
    // before use, so "  wanted \n" finds "wanted", while one that is blank after trimming counts
    // as malformed.
    const Row rows[] = {
        {"nothing stored", QVariant(), false, direct, Refresh::none, true, {}, false, nullptr, false},
        {"not a dictionary", QVariant("showFirstEligible"), false, direct, Refresh::none, true,
         result("invalid", nullptr, malformed), false, nullptr, false},
        {"empty dictionary", QVariantMap{}, false, direct, Refresh::none, true, result("invalid", nullptr, malformed), false,
         nullptr, false},
        {"integer 2 as version", QVariantMap{{"kind", "showFirstEligible"}, {"version", qint64(2)}}, false, direct,
         Refresh::none, true, result("invalid", nullptr, malformed), false, nullptr, false},
        {"text \"2\" as version is ignored",
         QVariantMap{{"kind", "showFirstEligible"}, {"version", "2"}}, false, direct, Refresh::none, true,
         result("executed", "showFirstEligible", "displayed next-launch news item first"), false, "first", true},
        {"integer 1 as version", QVariantMap{{"kind", "showFirstEligible"}, {"version", qint64(1)}}, false, direct,
         Refresh::none, true, result("executed", "showFirstEligible", "displayed next-launch news item first"), false,
         "first", true},
        {"unknown kind", QVariantMap{{"kind", "showAll"}}, false, direct, Refresh::none, true,
         result("invalid", nullptr, malformed), false, nullptr, false},
        {"kind that is no text", QVariantMap{{"kind", qint64(1)}}, false, direct, Refresh::none, true,
         result("invalid", nullptr, malformed), false, nullptr, false},
        {"no eligible item", first, false, direct, Refresh::none, false,
         result("no_eligible_item", "showFirstEligible", "no eligible news item was available for next-launch display"),
         false, nullptr, true},
        {"showItem with a padded id", QVariantMap{{"kind", "showItem"}, {"itemID", "  wanted \n"}}, false, direct,
         Refresh::none, true, result("executed", "showItem", "displayed requested next-launch item wanted"), false, "wanted",
         true},
        {"showItem with a blank id", QVariantMap{{"kind", "showItem"}, {"itemID", " \n\t"}}, false, direct, Refresh::none,
         true, result("invalid", nullptr, malformed), false, nullptr, false},
        {"showItem that names nothing", QVariantMap{{"kind", "showItem"}, {"itemID", "gone"}}, false, direct, Refresh::none,
         true,
         result("item_not_found", "showItem", "requested next-launch item could not be resolved in the active feed"), false,
         nullptr, true},
        {"suppressed keeps the entry", QVariantMap{{"kind", "showItem"}, {"itemID", "wanted"}}, true, direct, Refresh::none,
         true,
         result("suppressed", "showItem",
                "pending next-launch action was not executed because doNotAutomaticallyFetchOrShowNews is enabled"),
         true, nullptr, false},
        {"malformed while suppressed is still cleared", QVariantMap{{"kind", "nope"}}, true, direct, Refresh::none,
         true, result("invalid", nullptr, malformed), false, nullptr, false},
        {"refresh in the App Store channel", QVariantMap{{"kind", "refreshDatabase"}}, false, mas, Refresh::succeeds, true,
         result("unsupported_channel", "refreshDatabase",
                "database refresh next-launch actions are supported only in direct-sale builds"),
         false, nullptr, true},
        {"refresh without a handler", QVariantMap{{"kind", "refreshDatabase"}}, false, direct, Refresh::none, true,
         result("unsupported_channel", "refreshDatabase", "database refresh next-launch action could not be executed in this build"),
         false, nullptr, true},
        {"refresh succeeds", QVariantMap{{"kind", "refreshDatabase"}}, false, direct, Refresh::succeeds, true,
         result("executed", "refreshDatabase", "refreshed the news database from the website"), false, nullptr, true},
        {"refresh fails", QVariantMap{{"kind", "refreshDatabase"}}, false, direct, Refresh::fails, true,
         result("fetch_failed", "refreshDatabase", "failed to refresh the news database from the website"), false, nullptr,
         true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own settings file, so no action or result carries over from the row
        // before.
        TempDir dir;
        UserDefaults defaults(dir.filePath("settings.plist"));
        // An invalid variant means that the key is not written at all, which differs from storing
        // an empty dictionary: that one is reported as malformed.
        if (row.stored.isValid())
            defaults.setValue(actionKey, row.stored);
        QStringList shown;
        NextLaunchNewsActionController::RefreshHandler refresh;
        if (row.refresh != Refresh::none)
            refresh = [ok = row.refresh == Refresh::succeeds](std::function<void(bool)> done) { done(ok); };
        // The two item sources are kept apart on purpose. The list holds "first" and "second" for
        // showFirstEligible, while the lookup knows only "wanted" for showItem, so the id in shown
        // reveals which source was used.
        NextLaunchNewsActionController controller(
            row.channel, NextLaunchNewsActionStore(defaults),
            [&] { return row.withItems ? std::vector<JsonNewsItem>{plainItem("first"), plainItem("second")}
                                       : std::vector<JsonNewsItem>{}; },
            [](const QString &id) -> std::optional<JsonNewsItem> {
                if (id == QLatin1String("wanted"))
                    return plainItem(id);
                return std::nullopt;
            },
            [&](const JsonNewsItem &item, NextLaunchNewsActionKind) { shown << item.id; }, refresh);
        // The clock stands 0.4 seconds past the time in result(), so the recorded time must drop
        // the fraction.
        controller.setClock([] { return Date::fromQDateTime(QDateTime::fromString("2025-03-01T09:30:00.4Z", Qt::ISODate)); });
        int completions = 0;
        NextLaunchNewsActionHandlingResult handling;
        controller.handlePendingAction(row.suppressed, [&](NextLaunchNewsActionHandlingResult r) {
            ++completions;
            handling = r;
        });
        // The handler must have been called exactly once by the time handlePendingAction()
        // returns; nothing here waits for a later call.
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(handling.shouldSkipAutomaticNews, row.expectedSkip);
        // A missing result reads as an empty map, which is how the "nothing stored" row states
        // that nothing was recorded.
        EXPECT_EQ(defaults.dictionary(resultKey).value_or(QVariantMap{}), row.expectedResult);
        EXPECT_EQ(defaults.contains(actionKey), row.expectedKept);
        EXPECT_EQ(shown, row.expectedShown ? QStringList{row.expectedShown} : QStringList{});
    }
}

// The lookup receives a feed, an id and a channel, but no date, system or app version. "welcome"
// is therefore found in spite of the conditions it carries. A variant's id leads to an item with
// the id of its group: "promo-a" on direct gives "promo-group".
TEST(NextLaunchNewsAction, ActiveItemLooksOnlyAtIdsChannelsAndWithdrawals)
{
    const JsonNewsFeed feed = *JsonNewsFeed::decode(fullFeedDocument());
    struct Row {
        const char *name;
        QStringList cancelled;
        const char *id;
        JsonNewsItem::Channel channel;
        const char *expectedID; // nullptr: not found
    };
    const Row rows[] = {
        {"an item of the channel", {}, "welcome", JsonNewsItem::Channel::mas, "welcome"},
        {"a cancelled item", {"welcome"}, "welcome", JsonNewsItem::Channel::direct, nullptr},
        {"a variant of the channel stands for its group", {}, "promo-a", JsonNewsItem::Channel::direct, "promo-group"},
        {"a variant offered on the other channel only", {}, "promo-a", JsonNewsItem::Channel::mas, nullptr},
        {"a variant of a cancelled group", {"promo-group"}, "promo-b", JsonNewsItem::Channel::mas, nullptr},
        {"a group's own id is no variant", {}, "promo-group", JsonNewsItem::Channel::direct, nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        JsonNewsFeed copy = feed;
        // Replaces the document's own list, so a row's withdrawals are the only ones in force.
        copy.cancelledItems = row.cancelled;
        const std::optional<JsonNewsItem> item = activeItem(copy, QString::fromLatin1(row.id), row.channel);
        // Comparing optionals covers both a wrong id and an item found where none was expected.
        EXPECT_EQ(item ? std::optional<QString>(item->id) : std::nullopt,
                  row.expectedID ? std::optional<QString>(QString::fromLatin1(row.expectedID)) : std::nullopt);
    }
}
