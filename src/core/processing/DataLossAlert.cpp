/*
 * Puts a yes-or-no question in front of a file-changing run and remembers in the user defaults
 * when it is no longer wanted. Two early exits answer true without asking; otherwise the alert is
 * built, shown over the main window, and its button index decides the result.
 */
#include "core/processing/DataLossAlert.h"

#include "core/MainControllerInterface.h"
#include "platform/AppText.h"
#include "platform/defaults/UserDefaults.h"
#include "shell/controls/AlertPresenter.h"

#include <QCoreApplication>

namespace varnelle {

DataLossAlert &DataLossAlert::shared()
{
    static DataLossAlert *const alert = new DataLossAlert;
    return *alert;
}

bool DataLossAlert::show()
{
    UserDefaults &defaults = UserDefaults::standard();
    const QString key = QString::fromLatin1(showDataLossWarningDialogKey);
    // With no stored value the question is asked, so a fresh installation starts with the warning
    // on.
    if (!defaults.boolean(key).value_or(true))
        return true;
    MainControllerInterface *controller = MainControllerInterface::sharedInstance();
    QWidget *window = controller ? controller->mainWindowWidget() : nullptr;
    if (!window)
        return true;

    AlertPresenter::Alert alert;
    alert.style = AlertPresenter::Style::critical;
    alert.title = localized("This action changes the contents of the processed files, so there is a small potential for "
                            "data loss.");
    alert.text = localized("We recommend using this action only on copies of your original files and to keep backups in "
                           "case something goes wrong.\n\nPlease keep in mind that once you have overwritten meta-data, "
                           "the original values can no longer be retrieved.");
    alert.buttons = {localized("OK"), localized("Stop")};
    // Return goes on with the change the user has just asked for (the alert itself is the warning); Escape stops.
    alert.defaultButton = 0;
    // An index into buttons, as is defaultButton; reordering the buttons means changing both, and
    // the test for button 0 below.
    alert.escapeButton = 1;
    alert.suppressionText = localized("Do not show this message again");
    const AlertPresenter::Answer answer = AlertPresenter::present(alert, window);
    // Any answer other than OK counts as a stop.
    const bool proceed = answer.button == 0;
    // Saving the tick after Stop would make later calls return true unasked, turning a refusal
    // into consent.
    if (proceed && answer.suppressed) {
        defaults.setValue(key, false);
        defaults.synchronize();
    }
    return proceed;
}

} // namespace varnelle
