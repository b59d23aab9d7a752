/*
 * Hands a clicked link to the desktop once its scheme and host pass; true means the link passed,
 * not that a program opened it.
 */
#include "news/NewsLinks.h"

#include "news/AppStoreCampaignTracking.h"
#include "platform/Log.h"

#include <QDesktopServices>

namespace varnelle {

bool openNewsLink(const QUrl &link, const QString &campaignToken, const QString &logPrefix)
{
    const QString scheme = link.scheme().toLower();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    if (!link.isValid() || (!web && scheme != QLatin1String("mailto")) || (web && link.host().isEmpty())) {
        // Dropping the user info and cutting at 200 characters keeps passwords and long data:
        // addresses out of the log.
        systemLog(logPrefix + QStringLiteral(": refused link with scheme \"%1\": %2")
                                  .arg(scheme, link.toDisplayString(QUrl::RemoveUserInfo).left(200)));
        return false;
    }
    QDesktopServices::openUrl(AppStoreCampaignTracking::trackedURL(link, campaignToken));
    return true;
}

} // namespace varnelle
