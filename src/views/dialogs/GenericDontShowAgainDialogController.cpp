/*
 * Shows one of a fixed set of notes and turns the answer into a button code. The constructor looks
 * up the texts by name, run passes them to the shared alert presenter and records the code and the
 * check box, and runUnlessSuppressed puts a settings key around both. The choice and the check-box
 * state mean something only after run has returned. Buttons are matched to codes by position, so
 * the order in the content matters.
 */
#include "views/dialogs/GenericDontShowAgainDialogController.h"

#include "platform/AppText.h"
#include "platform/defaults/UserDefaults.h"
#include "shell/controls/AlertPresenter.h"

#include <QCoreApplication>
#include <QWidget>

namespace varnelle {

GenericDontShowAgainDialogController::Content GenericDontShowAgainDialogController::contentFor(const QString &windowNibName)
{
    // The name must match exactly, case included.
    if (windowNibName == QLatin1String(dropletInformation))
        return {appText("About Droplets"),
                appText("A droplet applies the current action, with the settings it has now, to every file you drop "
                        "on it. Keep it on the desktop or in a folder; the main window is not needed to use it.\n\n"
                        "To change a droplet's settings later, open it without dropping any files."),
                {{appText("Save Droplet"), ok}, {appText("Cancel"), cancel}, {appText("Help"), help}},
                cancel};
    if (windowNibName == QLatin1String(dropletEditModeInformation))
        return {appText("Editing a Droplet"),
                appText("You opened a droplet without files, so its settings are shown for editing. Change the "
                        "action and its settings, then click Save to store them in the droplet.\n\n"
                        "Your own settings are not changed."),
                {{appText("Continue"), ok}, {appText("Quit"), cancel}, {appText("Help"), help}},
                // Escape dismisses the note, as Continue does; quitting takes the button.
                ok};
    // qFatal does not return, so no content is needed after it. A new dialog needs its own branch
    // above.
    qFatal("no dialog is named \"%s\"", qUtf8Printable(windowNibName));
}

GenericDontShowAgainDialogController::GenericDontShowAgainDialogController(const QString &windowNibName, QWidget *parent)
    : m_content(contentFor(windowNibName)), m_parent(parent)
{
}

int GenericDontShowAgainDialogController::run()
{
    AlertPresenter::Alert alert;
    alert.style = AlertPresenter::Style::informational;
    alert.title = m_content.title;
    alert.text = m_content.text;
    // The escape index is the position just appended: Cancel gives 1 for the droplet note,
    // Continue gives 0 for the editing note. If no code matches, the alert keeps its own initial
    // escape setting.
    for (const Button &button : m_content.buttons) {
        alert.buttons << button.title;
        if (button.code == m_content.escapeCode)
            alert.escapeButton = int(alert.buttons.size()) - 1;
    }
    alert.defaultButton = 0;
    alert.suppressionText = appText("Do not show this message again");
    const AlertPresenter::Answer answer = AlertPresenter::current().ask(alert, m_parent);
    // A position outside the list, negative included, becomes none; the range is checked before
    // the cast to size_t, which would turn a negative number into a huge one.
    m_choice = answer.button >= 0 && answer.button < int(m_content.buttons.size())
                   ? m_content.buttons[size_t(answer.button)].code
                   : int(none);
    m_checkBoxState = answer.suppressed;
    return m_choice;
}

std::optional<int> GenericDontShowAgainDialogController::runUnlessSuppressed(const QString &windowNibName,
                                                                              const QString &suppressionKey,
                                                                              QWidget *parent)
{
    return runUnlessSuppressed(windowNibName, suppressionKey, UserDefaults::standard(), parent);
}

std::optional<int> GenericDontShowAgainDialogController::runUnlessSuppressed(const QString &windowNibName,
                                                                              const QString &suppressionKey,
                                                                              UserDefaults &defaults, QWidget *parent)
{
    // Only the key's presence counts: a stored false also keeps the dialog from showing. To bring
    // the dialog back, the key has to be removed.
    if (defaults.contains(suppressionKey))
        return std::nullopt;
    GenericDontShowAgainDialogController dialog(windowNibName, parent);
    const int code = dialog.run();
    // Despite its name, the state is true when the user asked not to see the message again. It is
    // saved for any closing button, Cancel included; an unticked box leaves the key absent.
    if (dialog.showAgainCheckBoxState())
        defaults.setValue(suppressionKey, true);
    // A dialog closed without a button gives the value none, which differs from the empty result
    // of a dialog that was not shown.
    return code;
}

} // namespace varnelle
