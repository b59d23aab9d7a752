#pragma once

#include <QDialog>

#include "platform/defaults/KeyValueObservable.h"

#include <functional>
#include <vector>

class QComboBox;
class QPushButton;

namespace varnelle {

class SoftwareUpdater;

// The preferences window: how often updates are looked for, a button that looks now, and the help on
// offering the program in the file manager's menus. The interval is the update schedule's settings key
// (SoftwareUpdater::updateCheckIntervalKey); the pop-up shows it, also when it changes elsewhere, and a
// choice is stored there and handed to the updater at once. Runs application-modal. Main thread.
class PreferencesController : public QDialog {
    Q_OBJECT
public:
    struct IntervalChoice {
        const char *title;
        qint64 seconds;
    };
    static const std::vector<IntervalChoice> &intervalChoices();

    // `updater` may be null (the window then only stores the interval); an empty help callback opens
    // the manual's installation page.
    explicit PreferencesController(SoftwareUpdater *updater, std::function<void()> showContextMenuInstallationHelp = {},
                                   QWidget *parent = nullptr);
    ~PreferencesController() override;

    // Shows the window modally; returns once OK or Check Now closed it (or the window was closed).
    void run();
    // The "Preferences…" command: brings the window that is open to the front, else runs a new one.
    static void showPreferencesDialog(SoftwareUpdater *updater, std::function<void()> showContextMenuInstallationHelp,
                                      QWidget *parent);
    // The window now open, if any.
    static PreferencesController *openWindow();

    // The buttons' actions.
    void ok();
    void checkForUpdatesNow();
    void updateIntervalHasChanged();
    void activateSystemService();

    QComboBox *intervalPopUp() const { return m_intervalPopUp; }
    QPushButton *okButton() const { return m_okButton; }
    QPushButton *checkNowButton() const { return m_checkNowButton; }
    QPushButton *systemServiceButton() const { return m_systemServiceButton; }

private:
    void showStoredInterval();
    void intervalChosen(int index);

    SoftwareUpdater *m_updater;
    std::function<void()> m_showContextMenuInstallationHelp;
    QComboBox *m_intervalPopUp = nullptr;
    QPushButton *m_okButton = nullptr;
    QPushButton *m_checkNowButton = nullptr;
    QPushButton *m_systemServiceButton = nullptr;
    KeyValueObservation m_intervalObservation;
};

} // namespace varnelle
