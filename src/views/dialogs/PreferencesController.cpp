/*
 * Builds the settings window and keeps its update-interval pop-up in step with the stored setting.
 * The stored value is the one source: the pop-up is filled from it at construction and again when
 * its key is reported as changed, while a user's pick is written there first and then passed to
 * the updater. During the modal run a guarded pointer names the open window, so a second request
 * raises it instead of making another. The updater may be null; picks are then only stored.
 */
#include "views/dialogs/PreferencesController.h"

#include "platform/AppText.h"
#include "platform/defaults/UserDefaults.h"
#include "shell/app/SoftwareUpdater.h"
#include "shell/help/HelpActions.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace varnelle {

namespace {

// Reading, writing and observing all take the key from here, so they cannot drift apart.
QString intervalKey()
{
    return QString::fromLatin1(SoftwareUpdater::updateCheckIntervalKey);
}

// A QPointer becomes null when its window is destroyed, so openWindow cannot return a dangling
// pointer.
QPointer<PreferencesController> g_openWindow;

// An interval none of the choices names, as the pop-up shows it.
QString otherIntervalTitle(double seconds)
{
    // The largest unit that divides evenly wins: 172800 is 2 days, 90000 is 25 hours and 5400
    // stays in seconds. A fraction of a second is cut off in the title only.
    if (seconds >= 86400 && std::fmod(seconds, 86400) == 0)
        return QCoreApplication::translate("App", "Every %n day(s)", nullptr, int(seconds / 86400));
    if (seconds >= 3600 && std::fmod(seconds, 3600) == 0)
        return QCoreApplication::translate("App", "Every %n hour(s)", nullptr, int(seconds / 3600));
    return QCoreApplication::translate("App", "Every %n second(s)", nullptr, int(seconds));
}

} // namespace

const std::vector<PreferencesController::IntervalChoice> &PreferencesController::intervalChoices()
{
    // The macro only marks the titles for translation; appText is applied when the pop-up is
    // filled. A month counts as 30 days: 30 × 86400 = 2592000.
    static const std::vector<IntervalChoice> choices{
        {QT_TRANSLATE_NOOP("App", "Daily"), 86400},
        {QT_TRANSLATE_NOOP("App", "Weekly"), 604800},
        {QT_TRANSLATE_NOOP("App", "Monthly"), 2592000},
    };
    return choices;
}

PreferencesController::PreferencesController(SoftwareUpdater *updater, std::function<void()> showContextMenuInstallationHelp,
                                             QWidget *parent)
    : QDialog(parent), m_updater(updater), m_showContextMenuInstallationHelp(std::move(showContextMenuInstallationHelp))
{
    setObjectName(QStringLiteral("PreferencesWindow"));
    setWindowTitle(appText("Varnelle Preferences"));

    // The group boxes start without a parent; adding them to the dialog's layout below gives them
    // to the dialog, which then deletes them.
    auto *updates = new QGroupBox(appText("Software Update"));
    auto *updateRow = new QHBoxLayout(updates);
    updateRow->addWidget(new QLabel(appText("Check for updates:")));
    m_intervalPopUp = new QComboBox;
    m_intervalPopUp->setObjectName(QStringLiteral("updateIntervalPopUp"));
    updateRow->addWidget(m_intervalPopUp);
    updateRow->addStretch(1);
    m_checkNowButton = new QPushButton(appText("Check Now"));
    m_checkNowButton->setEnabled(m_updater != nullptr);
    updateRow->addWidget(m_checkNowButton);

    auto *service = new QGroupBox(appText("File Manager"));
    auto *serviceRow = new QHBoxLayout(service);
    auto *serviceText = new QLabel(appText("Varnelle can be offered in your file manager's \u201cOpen With\u201d menu."));
    serviceText->setWordWrap(true);
    serviceRow->addWidget(serviceText, 1);
    m_systemServiceButton = new QPushButton(appText("Show How\u2026"));
    serviceRow->addWidget(m_systemServiceButton);

    m_okButton = new QPushButton(appText("OK"));
    m_okButton->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_okButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(updates);
    layout->addWidget(service);
    layout->addStretch(1);
    layout->addLayout(buttons);
    setMinimumWidth(460);

    // The pop-up is filled once here and then follows the key. The callback uses this window, so
    // the observation must not outlive it and is held in a member.
    showStoredInterval();
    m_intervalObservation =
        UserDefaults::standard().observeKey(intervalKey(), [this](KeyValueObservable *, const QString &) { showStoredInterval(); });
    // The activated signal comes only from a user's choice, not from setCurrentIndex, so refilling
    // the pop-up does not write the setting back.
    connect(m_intervalPopUp, &QComboBox::activated, this, [this](int index) { intervalChosen(index); });
    connect(m_okButton, &QPushButton::clicked, this, [this] { ok(); });
    connect(m_checkNowButton, &QPushButton::clicked, this, [this] { checkForUpdatesNow(); });
    connect(m_systemServiceButton, &QPushButton::clicked, this, [this] { activateSystemService(); });
}

PreferencesController::~PreferencesController() = default;

void PreferencesController::showStoredInterval()
{
    // With no number stored, the pop-up shows the weekly choice, but nothing is written.
    const double stored = UserDefaults::standard().doubleValue(intervalKey()).value_or(604800);
    // Clearing and adding items changes the current index several times; the blocker keeps
    // listeners from seeing the half-filled states.
    const QSignalBlocker quiet(m_intervalPopUp);
    m_intervalPopUp->clear();
    int selected = -1;
    for (const IntervalChoice &choice : intervalChoices()) {
        // The count is read before the item is added, so it is that item's index: 604800 matches
        // with one item present and selects 1. Whole seconds of this size are exact as doubles, so
        // == is enough.
        if (double(choice.seconds) == stored)
            selected = m_intervalPopUp->count();
        m_intervalPopUp->addItem(appText(choice.title), double(choice.seconds));
    }
    // A value set elsewhere is shown as it is rather than replaced by a choice the user did not make.
    if (selected < 0) {
        // A stored 172800 becomes a fourth entry at index 3. It carries the stored value as its
        // data, so picking it writes the same number again.
        selected = m_intervalPopUp->count();
        m_intervalPopUp->addItem(otherIntervalTitle(stored), stored);
    }
    m_intervalPopUp->setCurrentIndex(selected);
}

void PreferencesController::intervalChosen(int index)
{
    // An index without an item gives an invalid variant, and the setting is left alone.
    const QVariant seconds = m_intervalPopUp->itemData(index);
    if (!seconds.isValid())
        return;
    // The number is taken out of the pop-up before it is stored, since storing it can lead to a
    // refill of the list.
    const double value = seconds.toDouble();
    // Whole numbers of seconds are kept as integers, as the start-up registers the default.
    if (value == std::floor(value))
        UserDefaults::standard().setValue(intervalKey(), qint64(value));
    else
        UserDefaults::standard().setValue(intervalKey(), value);
    // This must follow the write, because it reads the interval back from the settings.
    updateIntervalHasChanged();
}

void PreferencesController::run()
{
    // Set before exec, which returns only once the window is closed; otherwise a second request
    // during the modal loop would not find this window.
    g_openWindow = this;
    setWindowModality(Qt::ApplicationModal);
    exec();
    if (g_openWindow == this)
        g_openWindow = nullptr;
}

void PreferencesController::showPreferencesDialog(SoftwareUpdater *updater,
                                                  std::function<void()> showContextMenuInstallationHelp, QWidget *parent)
{
    // When a window is already open, the updater, callback and parent of this call are ignored.
    if (PreferencesController *open = openWindow()) {
        open->raise();
        open->activateWindow();
        return;
    }
    // The window lives on the stack, so this function returns only after it has closed.
    PreferencesController window(updater, std::move(showContextMenuInstallationHelp), parent);
    window.run();
}

PreferencesController *PreferencesController::openWindow()
{
    return g_openWindow.data();
}

void PreferencesController::ok()
{
    accept();
}

void PreferencesController::checkForUpdatesNow()
{
    // The window is gone before the check starts, so what the check shows is not hidden behind it.
    accept();
    // Accepting hides the window and asks the loop in run to end, but that loop cannot return
    // before this handler does, so the window object still exists when it is passed on.
    if (m_updater)
        m_updater->checkForUpdates(this);
}

void PreferencesController::updateIntervalHasChanged()
{
    const std::optional<double> seconds = UserDefaults::standard().doubleValue(intervalKey());
    // The round trip through float rounds to single precision. Whole numbers up to 16777216
    // survive it, so all three choices, 2592000 included, arrive unchanged.
    if (m_updater && seconds)
        m_updater->setUpdateCheckInterval(double(float(*seconds)));
}

void PreferencesController::activateSystemService()
{
    // Calling an empty std::function would throw, so without a callback the installation help is
    // opened instead.
    if (m_showContextMenuInstallationHelp)
        m_showContextMenuInstallationHelp();
    else
        helpActions::showHelpForInstallationURL();
}

} // namespace varnelle
