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

// The system version the feed's conditions compare with: a fixed mapping of the running Linux
// kernel's release (uname's release, "6.1.0-13-amd64") to major.minor.patch, read up to the first
// character that is neither a digit nor a point. 0.0 when the release has fewer than two numbers.
JsonMacOSVersionString systemVersionFromLinuxRelease(const QString &release);
JsonMacOSVersionString runningSystemVersion();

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

// The build's short version: the first two numbers of its version ("7.0.0" -> "7.0").
QString applicationShortVersion();

} // namespace varnelle
