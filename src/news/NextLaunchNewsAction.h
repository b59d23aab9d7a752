#pragma once

#include "news/JsonNewsFeed.h"
#include "platform/Date.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

namespace varnelle {

class UserDefaults;

// An instruction for the next start, left under "news.nextLaunchAction" by something outside the program.
enum class NextLaunchNewsActionKind { showFirstEligible, showItem, refreshDatabase };

QString rawValue(NextLaunchNewsActionKind kind);
std::optional<NextLaunchNewsActionKind> nextLaunchNewsActionKindFromRawValue(const QString &text);

struct NextLaunchNewsAction {
    qint64 version = 1;
    NextLaunchNewsActionKind kind = NextLaunchNewsActionKind::showFirstEligible;
    std::optional<QString> itemID;

    // None for an empty dictionary, a "version" integer other than 1, a missing or unknown "kind", or
    // "showItem" without a non-empty (trimmed) "itemID".
    static std::optional<NextLaunchNewsAction> fromDictionary(const QVariantMap &dictionary);
    bool operator==(const NextLaunchNewsAction &) const = default;
};

enum class NextLaunchNewsActionResultStatus {
    executed,
    suppressed,
    invalid,
    itemNotFound,
    noEligibleItem,
    unsupportedChannel,
    fetchFailed,
};

QString rawValue(NextLaunchNewsActionResultStatus status);

struct NextLaunchNewsActionResult {
    NextLaunchNewsActionResultStatus status = NextLaunchNewsActionResultStatus::invalid;
    std::optional<QString> kind;
    QString message;
    Date handledAt;

    // "status", "message", "handledAt" (ISO 8601 in UTC) and, when known, "kind".
    QVariantMap dictionaryRepresentation() const;
    bool operator==(const NextLaunchNewsActionResult &) const = default;
};

struct NextLaunchNewsActionHandlingResult {
    bool shouldSkipAutomaticNews = false;
    bool operator==(const NextLaunchNewsActionHandlingResult &) const = default;
};

// Where the instruction and its result live.
class NextLaunchNewsActionStore {
public:
    static constexpr const char *actionKey = "news.nextLaunchAction";
    static constexpr const char *resultKey = "news.lastLaunchActionResult";

    explicit NextLaunchNewsActionStore(UserDefaults &defaults) : m_defaults(defaults) {}
    UserDefaults &defaults() const { return m_defaults; }

private:
    UserDefaults &m_defaults;
};

// Carries out a pending instruction once at launch, removes it and records the outcome. Main thread.
class NextLaunchNewsActionController {
public:
    using ItemsProvider = std::function<std::vector<JsonNewsItem>()>;
    using ItemResolver = std::function<std::optional<JsonNewsItem>(const QString &itemID)>;
    using DisplayHandler = std::function<void(const JsonNewsItem &, NextLaunchNewsActionKind)>;
    using RefreshHandler = std::function<void(std::function<void(bool succeeded)>)>;
    using Completion = std::function<void(NextLaunchNewsActionHandlingResult)>;

    NextLaunchNewsActionController(JsonNewsItem::Channel channel, NextLaunchNewsActionStore store,
                                   ItemsProvider manualNewsItemsProvider, ItemResolver itemResolver,
                                   DisplayHandler displayHandler, RefreshHandler refreshHandler);

    // The time written as "handledAt"; the system clock unless replaced.
    void setClock(std::function<Date()> now) { m_now = std::move(now); }

    // Calls the completion exactly once: at once, or after a refresh from the refresh handler's completion.
    void handlePendingAction(bool isSuppressed, Completion completion);

private:
    void remove();
    void record(NextLaunchNewsActionResultStatus status, std::optional<NextLaunchNewsActionKind> kind,
                const QString &message);

    JsonNewsItem::Channel m_channel;
    NextLaunchNewsActionStore m_store;
    ItemsProvider m_itemsProvider;
    ItemResolver m_itemResolver;
    DisplayHandler m_displayHandler;
    RefreshHandler m_refreshHandler;
    std::function<Date()> m_now;
};

// The active item of the feed for an explicit request: an item or a test-group variant with that id,
// offered on the channel and not withdrawn. Category, conditions and limits are not looked at.
std::optional<JsonNewsItem> activeItem(const JsonNewsFeed &feed, const QString &matchingLaunchActionID,
                                       JsonNewsItem::Channel channel);

} // namespace varnelle
