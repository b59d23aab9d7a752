/*
 * Builds a page address in stages: path() joins the text, url() parses and checks it, and open()
 * either passes the checked address to AlertPresenter or logs and stops. path() relies on the
 * final slash that the constructor ensures.
 */
#include "shell/help/HelpManager.h"

#include "platform/BuildSettings.h"
#include "platform/Log.h"
#include "shell/controls/AlertPresenter.h"

#include <QDesktopServices>

namespace varnelle {

HelpManager &HelpManager::shared()
{
    static auto *instance = new HelpManager(QString::fromUtf8(build::manualUrl));
    return *instance;
}

HelpManager::HelpManager(const QString &urlRootPath) : m_urlRootPath(urlRootPath)
{
    if (!m_urlRootPath.endsWith(QLatin1Char('/')))
        m_urlRootPath += QLatin1Char('/');
}

QString HelpManager::path(HelpTopic topic) const
{
    return m_urlRootPath + rawValue(topic) + QStringLiteral(".html");
}

std::optional<QUrl> HelpManager::url(HelpTopic topic) const
{
    // A base without a scheme, such as "manual/", parses as a valid but relative URL, so both
    // tests are needed.
    const QUrl address(path(topic), QUrl::StrictMode);
    if (!address.isValid() || address.isRelative())
        return std::nullopt;
    return address;
}

void HelpManager::open(HelpTopic topic) const
{
    const std::optional<QUrl> address = url(topic);
    if (!address) {
        systemLog(QStringLiteral("The manual's address is not a web address: %1").arg(path(topic)));
        return;
    }
    AlertPresenter::openOrTell(*address);
}

void HelpManager::showHelpManual() const
{
    open(HelpTopic::Main);
}

} // namespace varnelle
