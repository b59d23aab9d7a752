#pragma once

#include <QString>
#include <QUrl>

namespace varnelle {

// Campaign parameters on links to the App Store's web pages, so that a download can be traced to the
// news item or tile that led to it. Every other link passes unchanged.
class AppStoreCampaignTracking {
public:
    AppStoreCampaignTracking() = delete;

    // Appends "pt" (provider token), "ct" (the token's first 40 characters) and "mt"=12 after the
    // link's own query items when its host is the store's web host or a subdomain of it.
    static QUrl trackedURL(const QUrl &url, const QString &campaignToken,
                           const QString &storeHost = QString(), const QString &providerToken = QString());
};

} // namespace varnelle
