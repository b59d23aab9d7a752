/*
 * Counts interactive launches in the user defaults and, after enough of them, asks whether the
 * user wants to join a mailing list. offerAtLaunch() filters out sessions without a window, doIt()
 * counts and decides, and the dialog method acts on the answer. The counter and the opt-out mark
 * persist in the defaults store.
 */
#include "shell/app/MailingListManager.h"

#include "platform/AppText.h"
#include "platform/BuildSettings.h"
#include "shell/controls/AlertPresenter.h"
#include "shell/defaults/StandardUserDefaultsStorage.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

namespace varnelle {

MailingListManager &MailingListManager::sharedInstance()
{
    // Created on first use and never deleted, so no destructor runs at exit.
    static MailingListManager *shared =
        new MailingListManager(StandardUserDefaultsStorage::shared(), QString::fromUtf8(build::mailingListUrl));
    return *shared;
}

MailingListManager::MailingListManager(DefaultsStorageAPI &defaults, QString subscriptionUrl)
    : m_defaults(defaults),
      m_messageText(tr("Would you like to join our mailing list?")),
      m_informativeText(tr("Be the first to hear about exciting new products, updates & discounted upgrades. It is "
                           "easy to join our mailing list and just as easy to unsubscribe later.")),
      m_subscriptionUrl(std::move(subscriptionUrl))
{
    m_defaults.registerDefault(qint64(0), launchCounterKey);
    m_defaults.registerDefault(false, haveShownKey);
}

void MailingListManager::offerAtLaunch(bool interactiveSession)
{
    if (interactiveSession)
        doIt();
}

void MailingListManager::doIt()
{
    const qint64 launches = m_defaults.getInteger(launchCounterKey);
    // Stored before the dialog opens, so the launch counts even if the program ends while the
    // question is showing.
    m_defaults.store(launches + 1, launchCounterKey);
    const qint64 haveShown = m_defaults.getInteger(haveShownKey);
    // launches is the count before this launch: the first reads 0, the sixth reads 5 and invites.
    // The testing switch bypasses both the count and the opt-out.
    if ((launches >= 5 && haveShown == 0) || m_forceActivationForTesting)
        showJoinMailingListDialog();
}

void MailingListManager::showJoinMailingListDialog()
{
    AlertPresenter::Alert alert;
    alert.style = AlertPresenter::Style::informational;
    alert.title = m_messageText;
    alert.text = m_informativeText;
    alert.buttons = {tr("Join"), tr("Not Now")};
    // An index into buttons, like answer.button below; reordering the buttons means changing both.
    alert.escapeButton = 1;
    alert.suppressionText = tr("Do not show this message again");
    const AlertPresenter::Answer answer = AlertPresenter::current().ask(alert, nullptr);
    if (answer.button == 0)
        openMailingListLink();
    // Independent of the button: joining without ticking the box does not stop later invitations.
    if (answer.suppressed)
        m_defaults.store(qint64(1), haveShownKey);
}

void MailingListManager::openMailingListLink()
{
    AlertPresenter::openOrTell(QUrl(m_subscriptionUrl, QUrl::StrictMode));
}

} // namespace varnelle
