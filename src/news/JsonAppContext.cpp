/*
 * Builds the description of the running application that feed conditions are matched against, and
 * derives the user agent texts from it. current collects the build and system values and hands
 * them to make, which refuses unusable parts; userAgent and newsPageUserAgent then work on a
 * finished context. One table links presentation sources with their texts in both directions.
 */
#include "news/JsonAppContext.h"

#include "news/RawValueTable.h"
#include "platform/BuildSettings.h"
#include "shell/text/Versions.h"

#include <array>

namespace varnelle {

namespace {

// These texts end up in the page user agent, so a changed text changes what is sent. A new enum
// case needs a row here and a larger size.
constexpr RawValueTable<NewsPagePresentationSource, 6> sourceTexts{{
    {NewsPagePresentationSource::manual, "manual"},
    {NewsPagePresentationSource::launch, "launch"},
    {NewsPagePresentationSource::postUpdate, "post_update"},
    {NewsPagePresentationSource::finishedProcessing, "finished_processing"},
    {NewsPagePresentationSource::nextLaunchShowFirstEligible, "next_launch_show_first_eligible"},
    {NewsPagePresentationSource::nextLaunchShowItem, "next_launch_show_item"},
}};

} // namespace

QString rawValue(NewsPagePresentationSource source)
{
    return rawValueIn(sourceTexts, source);
}

std::optional<NewsPagePresentationSource> newsPagePresentationSourceFromRawValue(const QString &text)
{
    return caseForRawValueIn(sourceTexts, text);
}

NewsPagePresentationSource newsPagePresentationSource(JsonNewsItem::Trigger trigger)
{
    switch (trigger) {
    case JsonNewsItem::Trigger::launch: return NewsPagePresentationSource::launch;
    case JsonNewsItem::Trigger::postUpdate: return NewsPagePresentationSource::postUpdate;
    case JsonNewsItem::Trigger::finishedProcessing: return NewsPagePresentationSource::finishedProcessing;
    }
    // Reached only by a value outside the three cases; without a default label the compiler can
    // warn when a trigger is added.
    return NewsPagePresentationSource::manual;
}

std::optional<JsonAppContext> JsonAppContext::current(JsonNewsItem::Channel channel,
                                                      const QSet<QString> &featureSignals,
                                                      const QSet<QString> &sharedFeatureSignals)
{
    return make(QString::fromUtf8(build::appId), applicationShortVersion(), runningSystemVersion(), channel,
                featureSignals, sharedFeatureSignals);
}

std::optional<JsonAppContext> JsonAppContext::make(const QString &bundleID, const QString &shortVersion,
                                                   const JsonMacOSVersionString &system,
                                                   JsonNewsItem::Channel channel, const QSet<QString> &featureSignals,
                                                   const QSet<QString> &sharedFeatureSignals)
{
    if (bundleID.isEmpty())
        return std::nullopt;
    // The parsed version is kept rather than the text, so userAgent writes the form that
    // description gives.
    const auto version = JsonAppVersion::fromString(shortVersion);
    if (!version)
        return std::nullopt;
    return JsonAppContext{bundleID, *version, system, channel, featureSignals, sharedFeatureSignals};
}

QString JsonAppContext::userAgent() const
{
    return QStringLiteral("AppNews/1/") + bundleID + QLatin1Char('/') + appVersion.description() + QLatin1Char('/')
           + macOSVersion.description();
}

QString JsonAppContext::newsPageUserAgent(NewsPagePresentationSource source) const
{
    // For postUpdate this adds "/post_update" to the feed user agent.
    return userAgent() + QLatin1Char('/') + rawValue(source);
}

} // namespace varnelle
