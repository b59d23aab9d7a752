#pragma once

#include <QString>
#include <QUrl>

namespace varnelle {

// A link clicked inside a news page or a product tile: only web and mail addresses leave the program,
// tagged with the campaign token when they lead to the App Store's pages, and open in the user's own
// programs. Any other scheme (file:, javascript:, data:, a custom handler) is refused with a log line
// that begins with `logPrefix`. Answers whether the link was handed on.
bool openNewsLink(const QUrl &link, const QString &campaignToken, const QString &logPrefix);

} // namespace varnelle
