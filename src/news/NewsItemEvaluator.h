#pragma once

#include "news/JsonAppContext.h"
#include "news/JsonNewsFeed.h"
#include "platform/Date.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace varnelle {

class AppPresenceStore;
class NewsImpressionStore;

// Decides which feed items may be shown now and in which order. Made afresh for each evaluation and
// used on the main thread; what lasts is written into the impression store (rollout starts, variant
// assignments).
class NewsItemEvaluator {
public:
    struct PresentationContext {
        bool isManual = true;
        JsonNewsItem::Trigger trigger = JsonNewsItem::Trigger::launch; // automatic presentation only

        static PresentationContext automatic(JsonNewsItem::Trigger trigger) { return {false, trigger}; }
        static PresentationContext manual() { return {true, JsonNewsItem::Trigger::launch}; }
    };

    struct EffectiveLimits {
        qint64 maxImpressions = 0;
        qint64 minDaysBetweenImpressions = 0;
        bool operator==(const EffectiveLimits &) const = default;
    };

    // A uniform integer from 0 to n - 1 (n >= 1).
    using RandomSource = std::function<qint64(qint64 n)>;

    NewsItemEvaluator(JsonAppContext context, NewsImpressionStore &impressionStore, AppPresenceStore &presenceStore);

    std::optional<Date> firstLaunchDate;

    void setRandomSource(RandomSource source) { m_randomSource = std::move(source); }
    // The current time; the system clock unless replaced.
    void setClock(std::function<Date()> now) { m_now = std::move(now); }
    const JsonAppContext &context() const { return m_context; }

    // The feed's eligible items, test groups resolved to this user's variant, in presentation order.
    std::vector<JsonNewsItem> eligibleItems(const JsonNewsFeed &feed, PresentationContext presentationContext,
                                            bool isInternetAvailable, bool skipNotInstalledCheck);
    // The same for a plain list: no withdrawn ids, no test groups, no staged rollouts.
    std::vector<JsonNewsItem> eligibleItems(const std::vector<JsonNewsItem> &items,
                                            PresentationContext presentationContext, bool isInternetAvailable,
                                            bool skipNotInstalledCheck);

    // Within 14 whole days of the first launch or 180 of the last automatic presentation.
    bool isAutomaticDisplaySuppressed(Date now);

    // The test of one candidate: an item, or a test group with the channels of its active variants.
    bool checkConditions(const QString &id, JsonNewsItem::Category category,
                         const std::vector<JsonNewsItem::Channel> &channel, bool requiresInternetConnection,
                         const JsonNewsItem::Conditions &conditions, const JsonNewsItem::Display &display,
                         PresentationContext presentationContext, bool isInternetAvailable,
                         std::optional<Date> rolloutAnchorDate, bool skipNotInstalledCheck);

    // This user's item for a group that passed its conditions; draws and records a variant when none
    // is assigned (or the assigned one was withdrawn).
    std::optional<JsonNewsItem> resolveVariant(const JsonTestGroup &group,
                                               const std::vector<JsonTestGroup::Variant> &activeVariants,
                                               const QSet<QString> &cancelledSet);

    std::vector<JsonNewsItem> sortedForPresentation(const std::vector<JsonNewsItem> &items,
                                                    PresentationContext presentationContext);
    // Highest effective priority first; items of equal priority shuffled with the random source.
    std::vector<JsonNewsItem> sortedByPriority(const std::vector<JsonNewsItem> &items);
    // Of two mutually exclusive items, drops the one shown more often (the listing item on a tie).
    std::vector<JsonNewsItem> resolveMutualExclusions(const std::vector<JsonNewsItem> &items);

    static EffectiveLimits effectiveLimits(JsonNewsItem::Category category, const JsonNewsItem::Display &display);

private:
    qint64 random(qint64 n);
    bool passesAutomaticRules(const QString &id, JsonNewsItem::Category category, const JsonNewsItem::Conditions &conditions,
                              const JsonNewsItem::Display &display, PresentationContext presentationContext,
                              std::optional<Date> rolloutAnchorDate, Date now);
    std::vector<JsonNewsItem> ordered(std::vector<JsonNewsItem> candidates, PresentationContext presentationContext);

    JsonAppContext m_context;
    NewsImpressionStore &m_impressionStore;
    AppPresenceStore &m_presenceStore;
    RandomSource m_randomSource;
    std::function<Date()> m_now;
};

} // namespace varnelle
