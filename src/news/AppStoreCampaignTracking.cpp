#include "news/AppStoreCampaignTracking.h"

#include "news/NewsSettings.h"

#include <QTextBoundaryFinder>
#include <QUrlQuery>

namespace varnelle {

namespace {

// The first `count` characters as the user sees them (grapheme clusters), never a split character.
QString firstCharacters(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (seen < count) {
        if (finder.toNextBoundary() < 0)
            return text;
        ++seen;
    }
    return text.left(finder.position());
}

// The host is the store's host itself or one of its subdomains. A name that merely ends with the
// same letters ("evilapps.example.com") is another site.
bool isStoreHost(const QString &host, const QString &storeHost)
{
    const QString h = host.toLower();
    const QString s = storeHost.toLower();
    if (s.isEmpty() || h.isEmpty())
        return false;
    return h == s || h.endsWith(QLatin1Char('.') + s);
}

} // namespace

QUrl AppStoreCampaignTracking::trackedURL(const QUrl &url, const QString &campaignToken, const QString &storeHost,
                                          const QString &providerToken)
{
    const QString host = storeHost.isEmpty() ? QString::fromUtf8(news_settings::appStoreWebHost) : storeHost;
    const QString token = providerToken.isEmpty() ? QString::fromUtf8(news_settings::appStoreProviderToken)
                                                  : providerToken;
    if (!url.isValid() || !isStoreHost(url.host(), host))
        return url;
    // Query values here are taken as already encoded, so a "%" of the token is encoded first; an empty
    // token still gives "ct=".
    QString campaign = firstCharacters(campaignToken, 40);
    campaign.replace(QLatin1Char('%'), QStringLiteral("%25"));
    if (campaign.isNull())
        campaign = QLatin1String("");
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("pt"), token);
    query.addQueryItem(QStringLiteral("ct"), campaign);
    query.addQueryItem(QStringLiteral("mt"), QStringLiteral("12"));
    QUrl tracked(url);
    tracked.setQuery(query);
    return tracked.isValid() ? tracked : url;
}

} // namespace varnelle
