#pragma once

#include "shell/update/UpdateFeed.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace varnelle::net {
class HttpGet;
}

namespace varnelle {

// Checks the update feed, on request and by the interval the user chose, and tells the user when a newer
// version that runs here is offered. Nothing is downloaded or installed: the user is sent to the product
// page. The feed is read over https only (or from a local file), never following a redirect to a less
// safe address, and a feed larger than maximumFeedBytes is refused. Nothing of the network is loaded before the
// first check. Main thread.
class SoftwareUpdater : public QObject {
    Q_OBJECT
public:
    // The settings keys of the schedule (the interval's default is registered by the main controller).
    static constexpr const char *updateCheckIntervalKey = "SUScheduledCheckInterval";
    static constexpr const char *lastCheckTimeKey = "SULastCheckTime";
    static constexpr qint64 maximumFeedBytes = 1024 * 1024;

    SoftwareUpdater(QString feedUrl, QString productPageUrl, QObject *parent = nullptr);
    ~SoftwareUpdater() override;

    // Starts the schedule: the first run only notes the time; later runs check once the interval since the
    // last check has passed.
    void awakeFromNib();
    // A check the user asked for: every outcome is shown.
    void checkForUpdates(QObject *sender);
    // Keeps the interval (seconds) and plans the next check by it.
    void setUpdateCheckInterval(double seconds);

    // The running version, compared with the feed's (the build's short version unless set).
    QString currentVersion() const { return m_currentVersion; }
    void setCurrentVersion(const QString &version) { m_currentVersion = version; }
    bool isChecking() const { return m_reply != nullptr; }

signals:
    // A check has ended, whatever its outcome.
    void checkFinished();

private:
    void startCheck(bool userInitiated);
    void replyFinished();
    // Reports the check's outcome: a problem, or the feed's items.
    void finishCheck(const QString &problem, const std::optional<std::vector<UpdateFeedItem>> &items);
    void scheduleNextCheck();
    void showUpdateFound(const UpdateFeedItem &item);
    void showNoUpdate();
    void showError(const QString &details);

    const QString m_feedUrl;
    const QString m_productPageUrl;
    QString m_currentVersion;
    // The check under way, through the network module (loaded at the first check).
    std::unique_ptr<net::HttpGet> m_reply;
    QByteArray m_body;
    bool m_tooLarge = false;
    bool m_userInitiated = false;
    QTimer *m_scheduleTimer = nullptr;
};

} // namespace varnelle
