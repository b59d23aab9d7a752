/*
 * Takes one pending action from the user defaults, carries it out through callbacks the owner
 * supplies, and writes the outcome back as a dictionary. handlePendingAction() drives this:
 * fromDictionary() checks the stored map, the kind selects a callback, and remove() and record()
 * settle the result. Malformed and handled actions are removed so that they do not run again at
 * the next launch, while a suppressed one stays stored. activeItem() is a separate lookup that
 * finds an item or test variant in a feed by its id.
 */
#include "news/NextLaunchNewsAction.h"

#include "news/RawValueTable.h"
#include "platform/defaults/UserDefaults.h"

#include <QSet>

#include <cmath>

namespace varnelle {

namespace {

// Stored actions are matched against these texts, so changing one makes actions already stored
// under the old text malformed.
constexpr RawValueTable<NextLaunchNewsActionKind, 3> kindTexts{{
    {NextLaunchNewsActionKind::showFirstEligible, "showFirstEligible"},
    {NextLaunchNewsActionKind::showItem, "showItem"},
    {NextLaunchNewsActionKind::refreshDatabase, "refreshDatabase"},
}};

constexpr RawValueTable<NextLaunchNewsActionResultStatus, 7> statusTexts{{
    {NextLaunchNewsActionResultStatus::executed, "executed"},
    {NextLaunchNewsActionResultStatus::suppressed, "suppressed"},
    {NextLaunchNewsActionResultStatus::invalid, "invalid"},
    {NextLaunchNewsActionResultStatus::itemNotFound, "item_not_found"},
    {NextLaunchNewsActionResultStatus::noEligibleItem, "no_eligible_item"},
    {NextLaunchNewsActionResultStatus::unsupportedChannel, "unsupported_channel"},
    {NextLaunchNewsActionResultStatus::fetchFailed, "fetch_failed"},
}};

// The "version" value as a whole number, as a number bridged from a property list reads: integers,
// booleans (0 or 1) and doubles without a fraction. Text and anything else is no number.
std::optional<qint64> integerValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return value.toLongLong();
    case QMetaType::Double: {
        const double d = value.toDouble();
        // The bound lies just below 2^53 (about 9.007e15), up to which a double holds whole
        // numbers exactly. 1.0 gives 1; 1.5, infinity and NaN give nothing.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
            return qint64(d);
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

bool isString(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

} // namespace

QString rawValue(NextLaunchNewsActionKind kind)
{
    return rawValueIn(kindTexts, kind);
}

std::optional<NextLaunchNewsActionKind> nextLaunchNewsActionKindFromRawValue(const QString &text)
{
    return caseForRawValueIn(kindTexts, text);
}

QString rawValue(NextLaunchNewsActionResultStatus status)
{
    return rawValueIn(statusTexts, status);
}

std::optional<NextLaunchNewsAction> NextLaunchNewsAction::fromDictionary(const QVariantMap &dictionary)
{
    if (dictionary.isEmpty())
        return std::nullopt;
    // Only a readable number other than 1 is refused. A missing version, or one stored as text,
    // passes and is treated as version 1.
    if (const auto version = integerValue(dictionary.value(QStringLiteral("version"))); version && *version != 1)
        return std::nullopt;
    const QVariant kindValue = dictionary.value(QStringLiteral("kind"));
    if (!isString(kindValue))
        return std::nullopt;
    const std::optional<NextLaunchNewsActionKind> kind = nextLaunchNewsActionKindFromRawValue(kindValue.toString());
    if (!kind)
        return std::nullopt;
    std::optional<QString> itemID;
    const QVariant itemValue = dictionary.value(QStringLiteral("itemID"));
    if (isString(itemValue))
        itemID = itemValue.toString().trimmed();
    // Only showItem needs an id, and one made of blanks has been trimmed to empty by now. The
    // controller relies on this check when it dereferences itemID for that kind.
    if (*kind == NextLaunchNewsActionKind::showItem && (!itemID || itemID->isEmpty()))
        return std::nullopt;
    return NextLaunchNewsAction{1, *kind, itemID};
}

QVariantMap NextLaunchNewsActionResult::dictionaryRepresentation() const
{
    QVariantMap map;
    map.insert(QStringLiteral("status"), rawValue(status));
    map.insert(QStringLiteral("message"), message);
    // Flooring drops the fraction before the conversion, so 12.9 seconds becomes 12 and the text
    // does not run ahead of the moment it records.
    map.insert(QStringLiteral("handledAt"),
               Date(std::floor(handledAt.secondsSinceReferenceDate)).toQDateTime().toUTC().toString(Qt::ISODate));
    // A malformed action has no known kind, so its result leaves the key out.
    if (kind)
        map.insert(QStringLiteral("kind"), *kind);
    return map;
}

NextLaunchNewsActionController::NextLaunchNewsActionController(JsonNewsItem::Channel channel,
                                                               NextLaunchNewsActionStore store,
                                                               ItemsProvider manualNewsItemsProvider,
                                                               ItemResolver itemResolver, DisplayHandler displayHandler,
                                                               RefreshHandler refreshHandler)
    : m_channel(channel), m_store(store), m_itemsProvider(std::move(manualNewsItemsProvider)),
      m_itemResolver(std::move(itemResolver)), m_displayHandler(std::move(displayHandler)),
      m_refreshHandler(std::move(refreshHandler)), m_now([] { return Date::now(); })
{
}

void NextLaunchNewsActionController::remove()
{
    m_store.defaults().removeObject(QString::fromLatin1(NextLaunchNewsActionStore::actionKey));
}

// There is one result key, so each call replaces the result of the action before it.
void NextLaunchNewsActionController::record(NextLaunchNewsActionResultStatus status,
                                            std::optional<NextLaunchNewsActionKind> kind, const QString &message)
{
    NextLaunchNewsActionResult result{status, kind ? std::optional<QString>(rawValue(*kind)) : std::nullopt, message,
                                      m_now()};
    m_store.defaults().setValue(QString::fromLatin1(NextLaunchNewsActionStore::resultKey),
                                result.dictionaryRepresentation());
}

// Each path calls the completion once. Its flag is false when nothing was pending, the action was
// malformed or it was suppressed, and true once an action was taken up, even if its item was not
// found or its refresh failed.
void NextLaunchNewsActionController::handlePendingAction(bool isSuppressed, Completion completion)
{
    using Status = NextLaunchNewsActionResultStatus;
    using Kind = NextLaunchNewsActionKind;
    const QString key = QString::fromLatin1(NextLaunchNewsActionStore::actionKey);
    const QVariant stored = m_store.defaults().object(key);
    if (!stored.isValid()) {
        completion({false});
        return;
    }
    // A stored value that is not a map leaves this empty and so ends in the malformed branch
    // below. That branch comes before the suppression test, so bad data is cleared even while news
    // is suppressed.
    std::optional<NextLaunchNewsAction> action;
    if (stored.typeId() == QMetaType::QVariantMap)
        action = NextLaunchNewsAction::fromDictionary(stored.toMap());
    if (!action) {
        remove();
        record(Status::invalid, std::nullopt, QStringLiteral("pending next-launch action was malformed and has been cleared"));
        completion({false});
        return;
    }
    // The action is deliberately not removed here: a later call without suppression still finds it
    // and carries it out.
    if (isSuppressed) {
        record(Status::suppressed, action->kind,
               QStringLiteral("pending next-launch action was not executed because doNotAutomaticallyFetchOrShowNews is enabled"));
        completion({false});
        return;
    }
    switch (action->kind) {
    case Kind::showFirstEligible: {
        // A missing provider counts as an empty list. Only the first item is displayed, so the
        // provider's order decides which one it is.
        const std::vector<JsonNewsItem> items = m_itemsProvider ? m_itemsProvider() : std::vector<JsonNewsItem>{};
        if (!items.empty()) {
            m_displayHandler(items.front(), action->kind);
            remove();
            record(Status::executed, action->kind, QStringLiteral("displayed next-launch news item ") + items.front().id);
        } else {
            remove();
            record(Status::noEligibleItem, action->kind,
                   QStringLiteral("no eligible news item was available for next-launch display"));
        }
        break;
    }
    case Kind::showItem: {
        // A missing resolver and an id it cannot resolve both end as itemNotFound, and the action
        // is removed in either case rather than tried again.
        const std::optional<JsonNewsItem> item = m_itemResolver ? m_itemResolver(*action->itemID) : std::nullopt;
        if (item) {
            m_displayHandler(*item, action->kind);
            remove();
            record(Status::executed, action->kind, QStringLiteral("displayed requested next-launch item ") + *action->itemID);
        } else {
            remove();
            record(Status::itemNotFound, action->kind,
                   QStringLiteral("requested next-launch item could not be resolved in the active feed"));
        }
        break;
    }
    case Kind::refreshDatabase:
        if (m_channel != JsonNewsItem::Channel::direct) {
            remove();
            record(Status::unsupportedChannel, action->kind,
                   QStringLiteral("database refresh next-launch actions are supported only in direct-sale builds"));
            break;
        }
        // Records the same status as the wrong channel above; only the message tells the two
        // apart.
        if (!m_refreshHandler) {
            remove();
            record(Status::unsupportedChannel, action->kind,
                   QStringLiteral("database refresh next-launch action could not be executed in this build"));
            break;
        }
        // The action stays stored until the handler answers, so quitting during the refresh leaves
        // it for the next launch, whereas a reported failure removes it. The callback uses this
        // controller, which must therefore outlive the refresh.
        m_refreshHandler([this, completion](bool succeeded) {
            remove();
            if (succeeded)
                record(Status::executed, Kind::refreshDatabase, QStringLiteral("refreshed the news database from the website"));
            else
                record(Status::fetchFailed, Kind::refreshDatabase,
                       QStringLiteral("failed to refresh the news database from the website"));
            completion({true});
        });
        // Returns past the shared completion below, because the callback above calls it when the
        // refresh ends.
        return;
    }
    completion({true});
}

std::optional<JsonNewsItem> activeItem(const JsonNewsFeed &feed, const QString &matchingLaunchActionID,
                                       JsonNewsItem::Channel channel)
{
    // One set of cancelled ids serves for items, test groups and variants alike.
    const QSet<QString> cancelled(feed.cancelledItems.begin(), feed.cancelledItems.end());
    auto offered = [channel](const std::vector<JsonNewsItem::Channel> &channels) {
        return std::find(channels.begin(), channels.end(), channel) != channels.end();
    };
    // Plain items are searched first, so an item wins over a variant with the same id. A cancelled
    // item, or one for another channel, is passed over and the search goes on.
    for (const JsonNewsItem &item : feed.items)
        if (item.id == matchingLaunchActionID && !cancelled.contains(item.id) && offered(item.channel))
            return item;
    for (const JsonTestGroup &group : feed.testGroups) {
        // Cancelling a group withdraws all its variants, even those whose own ids are not
        // cancelled.
        if (cancelled.contains(group.id))
            continue;
        // The match is on the variant's id, not the group's, and the group then builds the item
        // from that variant.
        for (const JsonTestGroup::Variant &variant : group.variants)
            if (variant.id == matchingLaunchActionID && !cancelled.contains(variant.id) && offered(variant.channel))
                return group.resolvedNewsItem(variant);
    }
    // Unknown, cancelled and not offered in this channel all look the same to the caller.
    return std::nullopt;
}

} // namespace varnelle
