/*
 * Filters a feed's items and test groups down to those that may be shown now, then puts them in
 * presentation order. A manual request has to pass only the general conditions, while an automatic
 * one must also clear the quiet periods, triggers, rollout dates and impression limits. Candidates
 * pass through the condition test, for groups also the variant choice, then a priority sort with
 * random ties, and in automatic mode the removal of mutually exclusive items. The evaluator keeps
 * no results itself: rollout dates and variant assignments go to the impression store, so a later
 * evaluator reaches the same decisions. The random source and clock can be replaced, which makes a
 * run repeatable.
 */
#include "news/NewsItemEvaluator.h"

#include "news/AppPresenceStore.h"
#include "news/CompanyProduct.h"
#include "news/NewsDays.h"
#include "news/NewsImpressionStore.h"

#include <algorithm>
#include <limits>
#include <map>
#include <random>

namespace varnelle {

namespace {

// The periods are compared with whole elapsed days using "less than": 13 whole days after the
// first launch is still quiet, 14 is not.
constexpr qint64 firstLaunchQuietDays = 14;
constexpr qint64 automaticPresentationSpacingDays = 180;
constexpr qint64 promotionMinimumSpacingDays = 365;

// One generator per thread, seeded on first use, so no lock is needed. The lower bound of 1 on n
// keeps the range valid, since the distribution must not get an upper end below 0.
qint64 defaultRandom(qint64 n)
{
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    return std::uniform_int_distribution<qint64>(0, std::max<qint64>(n, 1) - 1)(generator);
}

bool intersects(const QSet<QString> &a, const QSet<QString> &b)
{
    return a.intersects(b);
}

// False for an empty list, so an item that names no channel is shown in none.
bool contains(const std::vector<JsonNewsItem::Channel> &channels, JsonNewsItem::Channel channel)
{
    return std::find(channels.begin(), channels.end(), channel) != channels.end();
}

// The feature-signal tests of one key space; an empty list imposes nothing.
bool signalsPass(const QStringList &any, const QStringList &all, const QStringList &none, const QSet<QString> &used)
{
    // Example: with k1 and k2 in the any list and only k2 used, this test passes; the same two in
    // the all list fail, and k2 in the none list fails.
    if (!any.isEmpty() && std::none_of(any.begin(), any.end(), [&](const QString &k) { return used.contains(k); }))
        return false;
    if (!all.isEmpty() && !std::all_of(all.begin(), all.end(), [&](const QString &k) { return used.contains(k); }))
        return false;
    if (!none.isEmpty() && std::any_of(none.begin(), none.end(), [&](const QString &k) { return used.contains(k); }))
        return false;
    return true;
}

// The day from which a staged rollout counts: the item's own start date if it has one, otherwise
// the feed's date. Without either there is no anchor and passesAutomaticRules skips the staging.
std::optional<Date> rolloutAnchor(const JsonNewsItem::Conditions &conditions, const JsonNewsFeed &feed)
{
    if (conditions.notBefore)
        return conditions.notBefore->date;
    if (feed.databaseDate)
        return feed.databaseDate->date;
    return std::nullopt;
}

} // namespace

// Both stores are kept by reference, so they must outlive the evaluator.
NewsItemEvaluator::NewsItemEvaluator(JsonAppContext context, NewsImpressionStore &impressionStore,
                                     AppPresenceStore &presenceStore)
    : m_context(std::move(context)),
      m_impressionStore(impressionStore),
      m_presenceStore(presenceStore),
      m_randomSource(&defaultRandom),
      m_now(&Date::now)
{
}

qint64 NewsItemEvaluator::random(qint64 n)
{
    // Raised to 1 first because clamp needs its upper bound not to lie below the lower. With n =
    // 3, an answer of 5 becomes 2 and an answer of -1 becomes 0.
    n = std::max<qint64>(n, 1);
    // A source that answers outside 0...n-1 must not index past a list.
    return std::clamp<qint64>(m_randomSource(n), 0, n - 1);
}

// The gate for the whole automatic run, independent of single items. Set firstLaunchDate before
// asking for eligible items: while it is empty, the first-launch period is not applied.
bool NewsItemEvaluator::isAutomaticDisplaySuppressed(Date now)
{
    if (firstLaunchDate) {
        const auto days = wholeDaysBetween(*firstLaunchDate, now);
        // A day count that cannot be computed suppresses the display, so doubt leads to silence.
        if (!days || *days < firstLaunchQuietDays)
            return true;
    }
    if (const auto last = m_impressionStore.lastAutomaticPresentationDate()) {
        const auto days = wholeDaysBetween(*last, now);
        if (!days || *days < automaticPresentationSpacingDays)
            return true;
    }
    return false;
}

// Caps what the feed asks for: it can be stricter than these limits but not looser. A news item
// asking for 5 impressions gets 1 and keeps its own spacing. In the other categories 5 becomes 2,
// and a spacing of 30 days becomes 365, while 400 stays 400.
NewsItemEvaluator::EffectiveLimits NewsItemEvaluator::effectiveLimits(JsonNewsItem::Category category,
                                                                      const JsonNewsItem::Display &display)
{
    if (category == JsonNewsItem::Category::news)
        return {std::min<qint64>(display.maxImpressions, 1), display.minDaysBetweenImpressions};
    return {std::min<qint64>(display.maxImpressions, 2),
            std::max<qint64>(display.minDaysBetweenImpressions, promotionMinimumSpacingDays)};
}

// Stops at the first failed test. The id is the key for stored counts, dates and rollout starts;
// for a test group that is the group's id, not a variant's. Only the last step, the automatic
// rules, writes to the store.
bool NewsItemEvaluator::checkConditions(const QString &id, JsonNewsItem::Category category,
                                        const std::vector<JsonNewsItem::Channel> &channel,
                                        bool requiresInternetConnection, const JsonNewsItem::Conditions &conditions,
                                        const JsonNewsItem::Display &display, PresentationContext presentationContext,
                                        bool isInternetAvailable, std::optional<Date> rolloutAnchorDate,
                                        bool skipNotInstalledCheck)
{
    // For a group this list joins the channels of its active variants, so passing means that at
    // least one of them fits; resolveVariant then tests the single variants.
    if (!contains(channel, m_context.channel) || (requiresInternetConnection && !isInternetAvailable))
        return false;
    // The system and app version bounds are inclusive, and a missing bound imposes nothing.
    if (conditions.minMacOS && !(*conditions.minMacOS <= m_context.macOSVersion))
        return false;
    if (conditions.maxMacOS && !(m_context.macOSVersion <= *conditions.maxMacOS))
        return false;
    if (conditions.version.min && m_context.appVersion < *conditions.version.min)
        return false;
    if (conditions.version.max && m_context.appVersion > *conditions.version.max)
        return false;
    const JsonNewsItem::ProductConditions &products = conditions.products;
    // The feed names products, which are turned into bundle IDs before the comparison. An empty
    // list is skipped here, since testing it for membership would reject each app.
    if (!products.currentApp.isEmpty()
        && !company_products::resolveBundleIDs(products.currentApp).contains(m_context.bundleID))
        return false;
    if (!products.notCurrentApp.isEmpty()
        && company_products::resolveBundleIDs(products.notCurrentApp).contains(m_context.bundleID))
        return false;
    // Fetched once, so the two installation tests below judge the same set of apps.
    const QSet<QString> known = m_presenceStore.knownApps();
    if (!skipNotInstalledCheck && !products.notInstalled.isEmpty()
        && intersects(company_products::resolveBundleIDs(products.notInstalled), known))
        return false;
    if (!products.anyInstalled.isEmpty() && !intersects(company_products::resolveBundleIDs(products.anyInstalled), known))
        return false;
    if (!signalsPass(conditions.featureSignalsAny, conditions.featureSignalsAll, conditions.featureSignalsNone,
                     m_context.featureSignals))
        return false;
    if (!signalsPass(conditions.sharedFeatureSignalsAny, conditions.sharedFeatureSignalsAll,
                     conditions.sharedFeatureSignalsNone, m_context.sharedFeatureSignals))
        return false;
    // Read once and passed on, so the date window and the automatic rules judge the same moment.
    // Both ends are inclusive: an item is still allowed exactly at its expiry date.
    const Date now = m_now();
    if (conditions.notBefore && now < conditions.notBefore->date)
        return false;
    if (conditions.expires && conditions.expires->date < now)
        return false;
    // A manual request ends here: triggers, rollout, impression limits and already shown partners
    // do not hold it back, and no rollout date is drawn.
    if (presentationContext.isManual)
        return true;
    return passesAutomaticRules(id, category, conditions, display, presentationContext, rolloutAnchorDate, now);
}

// Runs after the general conditions, so a rollout date is drawn only for a candidate that already
// passed them and matches the trigger.
bool NewsItemEvaluator::passesAutomaticRules(const QString &id, JsonNewsItem::Category category,
                                             const JsonNewsItem::Conditions &conditions,
                                             const JsonNewsItem::Display &display,
                                             PresentationContext presentationContext,
                                             std::optional<Date> rolloutAnchorDate, Date now)
{
    const auto trigger = presentationContext.trigger;
    if (std::find(display.triggers.begin(), display.triggers.end(), trigger) == display.triggers.end())
        return false;
    // After finished processing only cross-selling may appear, even if an item of another category
    // lists this trigger.
    if (trigger == JsonNewsItem::Trigger::finishedProcessing && category != JsonNewsItem::Category::crossSell)
        return false;
    if (display.rolloutDays && *display.rolloutDays > 0 && rolloutAnchorDate) {
        std::optional<Date> rolloutDate = m_impressionStore.rolloutDate(id);
        if (!rolloutDate) {
            // The increment makes the last day reachable: with 7 rollout days the draw is from 0
            // to 7, so the start falls between the anchor and 7 days after it.
            const qint64 offset = random(saturatingIncrement(*display.rolloutDays));
            rolloutDate = addingDays(*rolloutAnchorDate, offset);
            // Stored before the comparison, so that later evaluations wait for the same date. A
            // new draw each time would soon hit an early day and defeat the staging. A stored date
            // also stays in force if the anchor or the number of days changes later.
            m_impressionStore.recordRolloutDate(*rolloutDate, id);
        }
        if (now < *rolloutDate)
            return false;
    }
    const EffectiveLimits limits = effectiveLimits(category, display);
    // With a limit of 2, counts of 0 and 1 pass and 2 fails. A limit of 0 or less blocks the item
    // altogether.
    if (m_impressionStore.impressionCount(id) >= limits.maxImpressions)
        return false;
    if (const auto last = m_impressionStore.lastShown(id)) {
        // An unknown number of days counts as 0, which blocks the item unless its spacing is 0 or
        // less.
        if (wholeDaysBetween(*last, now).value_or(0) < limits.minDaysBetweenImpressions)
            return false;
    }
    // One impression of a listed partner is enough to block this item, however long ago it was.
    // Only this item's own list is read; the partner is held back by this item only if it lists it
    // in turn.
    for (const QString &partner : conditions.mutuallyExclusiveWith)
        if (m_impressionStore.impressionCount(partner) != 0)
            return false;
    return true;
}

// Keeps a user on one variant across evaluations. The assignment is made even for a manual
// request, so opening the news by hand can settle which variant is shown automatically later.
std::optional<JsonNewsItem> NewsItemEvaluator::resolveVariant(const JsonTestGroup &group,
                                                              const std::vector<JsonTestGroup::Variant> &activeVariants,
                                                              const QSet<QString> &cancelledSet)
{
    if (const auto assigned = m_impressionStore.assignedVariant(group.id)) {
        if (!cancelledSet.contains(*assigned)) {
            const auto it = std::find_if(activeVariants.begin(), activeVariants.end(),
                                         [&](const JsonTestGroup::Variant &v) { return v.id == *assigned; });
            // A variant that merely left the feed keeps its assignment: the group shows nothing
            // until the feed withdraws that id or brings the variant back.
            if (it == activeVariants.end() || !contains(it->channel, m_context.channel))
                return std::nullopt;
            return group.resolvedNewsItem(*it);
        }
        // The assigned variant was withdrawn, so the old assignment goes first. If no candidate is
        // left below, the group stays unassigned and can draw again when one appears.
        m_impressionStore.clearVariantAssignment(group.id);
    }
    std::vector<const JsonTestGroup::Variant *> candidates;
    for (const JsonTestGroup::Variant &variant : activeVariants)
        if (contains(variant.channel, m_context.channel))
            candidates.push_back(&variant);
    if (candidates.empty())
        return std::nullopt;
    // Each candidate has the same chance. The list is not empty here, and random stays within 0
    // and size - 1, so the index is valid.
    const JsonTestGroup::Variant &chosen = *candidates[size_t(random(qint64(candidates.size())))];
    m_impressionStore.recordVariantAssignment(chosen.id, group.id);
    return group.resolvedNewsItem(chosen);
}

std::vector<JsonNewsItem> NewsItemEvaluator::sortedByPriority(const std::vector<JsonNewsItem> &items)
{
    // Ordered by descending key, so walking the map yields the highest priority first.
    std::map<qint64, std::vector<JsonNewsItem>, std::greater<>> groups;
    for (const JsonNewsItem &item : items)
        groups[item.display.effectivePriority(m_context.bundleID)].push_back(item);
    std::vector<JsonNewsItem> result;
    result.reserve(items.size());
    for (auto &[priority, group] : groups) {
        // A Fisher-Yates shuffle from the end. For three items, position 2 swaps with one of 0 to
        // 2, then position 1 with one of 0 to 1, which makes each order equally likely given a
        // uniform source.
        for (qint64 i = qint64(group.size()) - 1; i >= 1; --i) {
            const qint64 j = random(i + 1);
            if (j != i)
                std::swap(group[size_t(i)], group[size_t(j)]);
        }
        std::move(group.begin(), group.end(), std::back_inserter(result));
    }
    return result;
}

std::vector<JsonNewsItem> NewsItemEvaluator::sortedForPresentation(const std::vector<JsonNewsItem> &items,
                                                                   PresentationContext presentationContext)
{
    std::vector<JsonNewsItem> sorted = sortedByPriority(items);
    if (presentationContext.isManual)
        return sorted;
    // Cross-selling goes behind everything else whatever its priority: one with priority 9 follows
    // a news item with priority 1. The stable form keeps the priority order within both parts.
    std::stable_partition(sorted.begin(), sorted.end(), [](const JsonNewsItem &item) {
        return item.category != JsonNewsItem::Category::crossSell;
    });
    return sorted;
}

// Works only on the given list: a partner that is not in it excludes nothing. The result depends
// on the order, so the list must be sorted first.
std::vector<JsonNewsItem> NewsItemEvaluator::resolveMutualExclusions(const std::vector<JsonNewsItem> &items)
{
    QSet<QString> excluded;
    for (const JsonNewsItem &a : items) {
        // An item already dropped no longer drops others. If a removes b, and b lists c, then c
        // stays.
        if (excluded.contains(a.id))
            continue;
        for (const QString &b : a.conditions.mutuallyExclusiveWith) {
            if (excluded.contains(b))
                continue;
            const bool present = std::any_of(items.begin(), items.end(), [&](const JsonNewsItem &i) { return i.id == b; });
            if (!present)
                continue;
            // With a shown once and b never, a goes. With equal counts the listed partner b goes.
            if (m_impressionStore.impressionCount(b) < m_impressionStore.impressionCount(a.id))
                excluded.insert(a.id);
            else
                excluded.insert(b);
        }
    }
    std::vector<JsonNewsItem> result;
    for (const JsonNewsItem &item : items)
        if (!excluded.contains(item.id))
            result.push_back(item);
    return result;
}

// A manual list keeps mutually exclusive items side by side; only an automatic one is thinned out.
std::vector<JsonNewsItem> NewsItemEvaluator::ordered(std::vector<JsonNewsItem> candidates,
                                                     PresentationContext presentationContext)
{
    std::vector<JsonNewsItem> sorted = sortedForPresentation(candidates, presentationContext);
    if (presentationContext.isManual)
        return sorted;
    return resolveMutualExclusions(sorted);
}

std::vector<JsonNewsItem> NewsItemEvaluator::eligibleItems(const JsonNewsFeed &feed,
                                                           PresentationContext presentationContext,
                                                           bool isInternetAvailable, bool skipNotInstalledCheck)
{
    // Tested before the candidates, so a suppressed run draws no rollout dates and assigns no
    // variants.
    if (!presentationContext.isManual && isAutomaticDisplaySuppressed(m_now()))
        return {};
    const QSet<QString> cancelledSet(feed.cancelledItems.begin(), feed.cancelledItems.end());
    std::vector<JsonNewsItem> candidates;
    for (const JsonNewsItem &item : feed.items) {
        if (cancelledSet.contains(item.id))
            continue;
        if (checkConditions(item.id, item.category, item.channel, item.requiresInternetConnection, item.conditions,
                            item.display, presentationContext, isInternetAvailable,
                            rolloutAnchor(item.conditions, feed), skipNotInstalledCheck))
            candidates.push_back(item);
    }
    for (const JsonTestGroup &group : feed.testGroups) {
        std::vector<JsonTestGroup::Variant> active;
        std::vector<JsonNewsItem::Channel> channels;
        for (const JsonTestGroup::Variant &variant : group.variants) {
            if (cancelledSet.contains(variant.id))
                continue;
            active.push_back(variant);
            // Channels may repeat in the joined list, which is harmless because it is only
            // searched.
            channels.insert(channels.end(), variant.channel.begin(), variant.channel.end());
        }
        if (active.empty())
            continue;
        // The group must pass before a variant is resolved, otherwise a user could be assigned one
        // for a group that is not shown to them.
        if (!checkConditions(group.id, group.category, channels, group.requiresInternetConnection, group.conditions,
                             group.display, presentationContext, isInternetAvailable,
                             rolloutAnchor(group.conditions, feed), skipNotInstalledCheck))
            continue;
        if (auto item = resolveVariant(group, active, cancelledSet))
            candidates.push_back(std::move(*item));
    }
    return ordered(std::move(candidates), presentationContext);
}

// Passes no rollout anchor, so the automatic rules skip the staging even for an item with rollout
// days, and no rollout date is stored. The quiet periods and impression limits still apply.
std::vector<JsonNewsItem> NewsItemEvaluator::eligibleItems(const std::vector<JsonNewsItem> &items,
                                                           PresentationContext presentationContext,
                                                           bool isInternetAvailable, bool skipNotInstalledCheck)
{
    if (!presentationContext.isManual && isAutomaticDisplaySuppressed(m_now()))
        return {};
    std::vector<JsonNewsItem> candidates;
    for (const JsonNewsItem &item : items)
        if (checkConditions(item.id, item.category, item.channel, item.requiresInternetConnection, item.conditions,
                            item.display, presentationContext, isInternetAvailable, std::nullopt,
                            skipNotInstalledCheck))
            candidates.push_back(item);
    return ordered(std::move(candidates), presentationContext);
}

} // namespace varnelle
