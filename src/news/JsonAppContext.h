#pragma once

#include "news/FeedValueTypes.h"
#include "news/JsonNewsFeed.h"

#include <QSet>
#include <QString>

#include <optional>

namespace varnelle {

// The occasion on which a news page is shown; the last component of the page's user agent.
enum class NewsPagePresentationSource {
    manual,
    launch,
    postUpdate,
    finishedProcessing,
    nextLaunchShowFirstEligible,
    nextLaunchShowItem,
};

QString rawValue(NewsPagePresentationSource source);
std::optional<NewsPagePresentationSource> newsPagePresentationSourceFromRawValue(const QString &text);
NewsPagePresentationSource newsPagePresentationSource(JsonNewsItem::Trigger trigger);

// The running application as the feed's conditions see it, and the source of its user agents.
struct JsonAppContext {
    QString bundleID;
    JsonAppVersion appVersion;
    JsonMacOSVersionString macOSVersion;
    JsonNewsItem::Channel channel = JsonNewsItem::Channel::direct;
    QSet<QString> featureSignals;
    QSet<QString> sharedFeatureSignals;

    // This program's context: its identifier and short version (major.minor of the build's version)
    // and the running system. None when the identifier is empty or the version does not parse.
    static std::optional<JsonAppContext> current(JsonNewsItem::Channel channel, const QSet<QString> &featureSignals,
                                                 const QSet<QString> &sharedFeatureSignals);
    // The same from given parts.
    static std::optional<JsonAppContext> make(const QString &bundleID, const QString &shortVersion,
                                              const JsonMacOSVersionString &system, JsonNewsItem::Channel channel,
                                              const QSet<QString> &featureSignals,
                                              const QSet<QString> &sharedFeatureSignals);

    // "AppNews/1/<bundle id>/<app version>/<system version>", sent with feed requests.
    QString userAgent() const;
    // The feed user agent, "/" and the source's raw value.
    QString newsPageUserAgent(NewsPagePresentationSource source) const;
};

} // namespace varnelle
