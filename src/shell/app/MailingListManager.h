#pragma once

#include <QString>

namespace varnelle {

class DefaultsStorageAPI;

// Invites the user to join the maker's mailing list from the sixth interactive launch on, at every such
// launch, until the user ticks "do not ask again". Main thread.
class MailingListManager {
public:
    static inline const QString launchCounterKey = QStringLiteral("mailing_list_launchCounter");
    static inline const QString haveShownKey = QStringLiteral("mailing_list_haveShown");

    // The standard user defaults; the subscription page is the build's setting.
    static MailingListManager &sharedInstance();
    // Registers the two defaults in the given store, which must outlive the manager.
    MailingListManager(DefaultsStorageAPI &defaults, QString subscriptionUrl);

    QString messageText() const { return m_messageText; }
    void setMessageText(const QString &text) { m_messageText = text; }
    QString informativeText() const { return m_informativeText; }
    void setInformativeText(const QString &text) { m_informativeText = text; }
    QString subscriptionUrl() const { return m_subscriptionUrl; }
    void setSubscriptionUrl(const QString &url) { m_subscriptionUrl = url; }
    bool forceActivationForTesting() const { return m_forceActivationForTesting; }
    void setForceActivationForTesting(bool force) { m_forceActivationForTesting = force; }

    // Once per launch, after the main window is shown. A session that shows no window (a droplet run)
    // neither counts nor is invited.
    void offerAtLaunch(bool interactiveSession);
    // Counts this launch; invites when five launches were counted before and the user has not said no.
    void doIt();
    // The invitation: "Join" opens the subscription page; the check box stops further invitations.
    void showJoinMailingListDialog();
    // Opens the subscription page in the web browser.
    void openMailingListLink();

private:
    DefaultsStorageAPI &m_defaults;
    QString m_messageText;
    QString m_informativeText;
    QString m_subscriptionUrl;
    bool m_forceActivationForTesting = false;
};

} // namespace varnelle
