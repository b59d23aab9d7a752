/*
 * Reads the update feed on a schedule or on request and tells the user when it offers a newer
 * version. A single-shot timer leads to startCheck, whose network handlers gather the body and end
 * in replyFinished; finishCheck then plans the next check and reports. The time of the last check
 * and the interval live in the user defaults, so the schedule carries on across runs. A set
 * m_reply marks a check under way and keeps a second one from starting.
 */
#include "shell/app/SoftwareUpdater.h"

#include "platform/AppText.h"
#include "platform/BuildSettings.h"
#include "platform/Log.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/net/NetworkModule.h"
#include "shell/controls/AlertPresenter.h"
#include "shell/text/Versions.h"
#include "shell/time/Clock.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace varnelle {

namespace {

// Not tr(): inside the class that would be QObject::tr with the class as its context.
constexpr double defaultInterval = 604800;
// Timers take at most about 24 days; a longer wait is taken in steps.
constexpr double longestTimerSeconds = 24 * 24 * 60 * 60;

// QUrl keeps the scheme in lower case, so HTTPS in the address passes as well. Plain http is
// refused, and so is an empty address, which is not valid.
bool isAllowedFeedAddress(const QUrl &url)
{
    return url.isValid() && (url.scheme() == QLatin1String("https") || url.isLocalFile());
}

} // namespace

SoftwareUpdater::SoftwareUpdater(QString feedUrl, QString productPageUrl, QObject *parent)
    : QObject(parent), m_feedUrl(std::move(feedUrl)), m_productPageUrl(std::move(productPageUrl)),
      m_currentVersion(applicationShortVersion()), m_scheduleTimer(new QTimer(this))
{
    m_scheduleTimer->setSingleShot(true);
    // The timer can fire before a check is due, because long waits are cut to 24 days. With an
    // interval of 30 days (2592000 s) it first fires after 2073600 s, finds the check not due and
    // is set again for the remaining 518400 s.
    connect(m_scheduleTimer, &QTimer::timeout, this, [this] {
        const double last = UserDefaults::standard().doubleValue(QString::fromLatin1(lastCheckTimeKey)).value_or(0);
        const double interval =
            UserDefaults::standard().doubleValue(QString::fromLatin1(updateCheckIntervalKey)).value_or(defaultInterval);
        if (Clock::now() >= last + interval)
            startCheck(false);
        else
            scheduleNextCheck();
    });
}

// Destroying a check under way aborts it without a word.
SoftwareUpdater::~SoftwareUpdater() = default;

void SoftwareUpdater::awakeFromNib()
{
    UserDefaults &defaults = UserDefaults::standard();
    // Without a noted time the last check would count as made at 0, and the very first run would
    // check at once instead of waiting a full interval.
    if (!defaults.doubleValue(QString::fromLatin1(lastCheckTimeKey))) {
        defaults.setValue(QString::fromLatin1(lastCheckTimeKey), Clock::now());
        defaults.synchronize();
    }
    scheduleNextCheck();
}

void SoftwareUpdater::checkForUpdates(QObject *)
{
    startCheck(true);
}

void SoftwareUpdater::setUpdateCheckInterval(double seconds)
{
    UserDefaults::standard().setValue(QString::fromLatin1(updateCheckIntervalKey), seconds);
    UserDefaults::standard().synchronize();
    // Starting the timer again drops the earlier plan. If the last check was two days ago and the
    // interval becomes 86400 s, the wait is cut to 0 and the check comes as soon as the event loop
    // runs.
    scheduleNextCheck();
}

void SoftwareUpdater::scheduleNextCheck()
{
    const double last = UserDefaults::standard().doubleValue(QString::fromLatin1(lastCheckTimeKey)).value_or(0);
    // The floor of 60 seconds keeps an interval of zero or less from making checks follow one
    // another without a pause.
    const double interval = std::max(
        60.0, UserDefaults::standard().doubleValue(QString::fromLatin1(updateCheckIntervalKey)).value_or(defaultInterval));
    // The lower bound turns an overdue check into an immediate one. The upper bound keeps the
    // milliseconds within an int: 2073600 s is 2073600000 ms, below the limit of 2147483647.
    const double wait = std::clamp(last + interval - Clock::now(), 0.0, longestTimerSeconds);
    m_scheduleTimer->start(int(wait * 1000));
}

void SoftwareUpdater::startCheck(bool userInitiated)
{
    if (m_reply) {
        // A check is under way; one the user asks for meanwhile shows its outcome.
        m_userInitiated = m_userInitiated || userInitiated;
        return;
    }
    m_userInitiated = userInitiated;
    m_body.clear();
    m_tooLarge = false;
    // Noted at the start and not on success, so a failed check also waits a whole interval before
    // the schedule tries again.
    UserDefaults::standard().setValue(QString::fromLatin1(lastCheckTimeKey), Clock::now());
    UserDefaults::standard().synchronize();

    const QUrl url(m_feedUrl, QUrl::StrictMode);
    // Tested before the network module is asked for, so a refused address does not load it. This
    // path plans the next check and emits checkFinished itself, as it does not pass through
    // finishCheck.
    if (!isAllowedFeedAddress(url)) {
        ov_log("update check refused: the feed address is not https: %s", qUtf8Printable(url.toDisplayString()));
        if (m_userInitiated)
            showError(appText("The update feed's address is not a secure (https) address."));
        scheduleNextCheck();
        emit checkFinished();
        return;
    }
    // The network module is loaded at the first check, not with the program.
    QString moduleProblem;
    net::NetworkBackend *network = net::NetworkModule::backend(&moduleProblem);
    if (!network) {
        finishCheck(moduleProblem, std::nullopt);
        return;
    }
    net::HttpGetRequest request;
    request.url = url;
    request.transferTimeoutMs = 30000;
    request.userAgent = QStringLiteral("%1/%2").arg(QString::fromUtf8(build::appName), m_currentVersion);
    request.redirects = net::HttpGetRequest::Redirects::noLessSafe;
    net::HttpGetHandlers handlers;
    // Both handlers rely on m_reply, which is set only when get returns, so they must not be
    // called from inside get.
    handlers.readyRead = [this] {
        m_body += m_reply->readAll();
        if (m_body.size() > maximumFeedBytes && !m_tooLarge) {
            // Set before the abort, so that replyFinished knows the reason even if the abort calls
            // it directly; it also prevents a second abort. A body of exactly 1048576 bytes is
            // still accepted, one byte more is not.
            m_tooLarge = true;
            m_reply->abort();
        }
    };
    handlers.finished = [this] { replyFinished(); };
    m_reply = network->get(request, std::move(handlers));
}

void SoftwareUpdater::replyFinished()
{
    // Moving the reply out empties m_reply, so isChecking() is already false and a new check can
    // start while the outcome is shown. The local pointer keeps the reply alive for the reads
    // below.
    const std::unique_ptr<net::HttpGet> reply = std::move(m_reply);
    if (!m_tooLarge)
        m_body += reply->readAll();
    // The last read can take the body over the limit without readyRead having seen it, so the size
    // is tested once more.
    if (m_body.size() > maximumFeedBytes)
        m_tooLarge = true;

    std::optional<std::vector<UpdateFeedItem>> items;
    QString problem;
    if (m_tooLarge)
        problem = appText("The update feed is larger than an update feed can be.");
    else if (!reply->succeeded())
        problem = reply->errorText();
    else if (!(items = parseUpdateFeed(m_body)))
        problem = appText("The update feed could not be read.");
    finishCheck(problem, items);
}

// An empty problem means success, and items must then hold a value, as it is read without a test.
// A list with no valid update is not a problem: it counts as nothing newer.
void SoftwareUpdater::finishCheck(const QString &problem, const std::optional<std::vector<UpdateFeedItem>> &items)
{
    const bool userInitiated = m_userInitiated;
    m_body.clear();
    // Planned before any alert, so the schedule does not depend on when the user answers.
    scheduleNextCheck();

    if (!problem.isEmpty()) {
        ov_log("update check failed: %s", qUtf8Printable(problem));
        if (userInitiated)
            showError(problem);
    } else {
        const std::optional<UpdateFeedItem> best = bestValidUpdate(*items);
        // Descending means that the feed's version is the higher one: 7.2 against a running 7.1 is
        // announced, an equal version is not. Without a newer version a scheduled check stays
        // silent.
        if (best && compareVersion(best->versionString, m_currentVersion) == VersionOrder::descending)
            showUpdateFound(*best);
        else if (userInitiated)
            showNoUpdate();
    }
    emit checkFinished();
}

void SoftwareUpdater::showUpdateFound(const UpdateFeedItem &item)
{
    const QString product = QString::fromUtf8(build::appName);
    AlertPresenter::Alert alert;
    alert.style = AlertPresenter::Style::informational;
    alert.title = appText("A new version of %1 is available!").arg(product);
    // The three values go into one arg call, which fills the places in a single pass; a percent
    // sign in the feed's version text is therefore not taken for a place.
    alert.text = appText("%1 %2 is now available; you have %3. Updates are not installed from within the program: the "
                    "product page has the new version.")
                     .arg(product, item.versionString, m_currentVersion);
    alert.buttons = {appText("Open Product Page"), appText("Later")};
    // Escape counts as Later, so only a deliberate press of the first button opens the page.
    alert.escapeButton = 1;
    if (AlertPresenter::current().ask(alert, nullptr).button == 0)
        AlertPresenter::openOrTell(QUrl(m_productPageUrl, QUrl::StrictMode));
}

void SoftwareUpdater::showNoUpdate()
{
    AlertPresenter::Alert alert;
    alert.style = AlertPresenter::Style::informational;
    alert.title = appText("You're up to date!");
    alert.text = appText("%1 %2 is currently the newest version available.")
                     .arg(QString::fromUtf8(build::appName), m_currentVersion);
    AlertPresenter::current().ask(alert, nullptr);
}

void SoftwareUpdater::showError(const QString &details)
{
    AlertPresenter::Alert alert;
    alert.style = AlertPresenter::Style::warning;
    alert.title = appText("Update Error!");
    alert.text = appText("An error occurred in retrieving update information. Please try again later.") + QStringLiteral("\n\n")
                 + details;
    AlertPresenter::current().ask(alert, nullptr);
}

} // namespace varnelle
