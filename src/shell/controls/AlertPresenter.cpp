#include "shell/controls/AlertPresenter.h"

#include "platform/queues/Queues.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <atomic>
#include <vector>

namespace varnelle {

namespace {
std::atomic<AlertPresenter *> g_current{nullptr};

// Alerts queued with presentLater() and not yet answered, and what waits for them. Main thread only,
// except the count, which presentLater() raises on the caller's thread.
std::atomic<int> g_queuedAlerts{0};
std::vector<std::function<void()>> &waitingForQueuedAlerts()
{
    static std::vector<std::function<void()>> waiting;
    return waiting;
}

QMessageBox::Icon iconFor(AlertPresenter::Style style)
{
    switch (style) {
    case AlertPresenter::Style::informational:
        return QMessageBox::Information;
    case AlertPresenter::Style::warning:
        return QMessageBox::Warning;
    case AlertPresenter::Style::critical:
        return QMessageBox::Critical;
    }
    return QMessageBox::Warning;
}
} // namespace

QString AlertPresenter::buttonTitle(QString title)
{
    // A button takes "&" for the mark of its shortcut key; a title's own "&" ("Copy & Launch") is shown.
    return title.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QWidget *AlertPresenter::ownerFor(QWidget *parent)
{
    // A window showing a modal dialog of its own (Apply's progress sheet) passes its alerts on to that
    // dialog. An alert modal to the window alone would block the dialog too, as a window of the window it
    // blocks: the window manager hands the keyboard to the alert, the toolkit to the dialog's blocked
    // window, and no key reaches either.
    QWidget *modal = QApplication::activeModalWidget();
    if (!parent || !modal || modal == parent || !modal->isVisible())
        return parent;
    for (QWidget *owner = modal->parentWidget(); owner; owner = owner->parentWidget())
        if (owner == parent)
            return modal;
    return parent;
}

AlertPresenter::Answer AlertPresenter::ask(const Alert &alert, QWidget *parent)
{
    parent = ownerFor(parent);
    QMessageBox box(parent);
    if (parent)
        box.setWindowModality(Qt::WindowModal);
    box.setIcon(iconFor(alert.style));
    // Titles and texts name files, and a file's name may look like markup ("<i>", "&lt;"): every text
    // is shown as written.
    box.setTextFormat(Qt::PlainText);
    box.setText(alert.title);
    // The window says what it is about, in the window list and to whoever looks for it by its title.
    box.setWindowTitle(alert.title);
    box.setInformativeText(alert.text);
    if (auto *informative = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    QList<QAbstractButton *> buttons;
    const QStringList titles = alert.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : alert.buttons;
    for (int i = 0; i < titles.size(); ++i)
        buttons << box.addButton(buttonTitle(titles[i]), i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    if (auto *button = qobject_cast<QPushButton *>(buttons.value(alert.defaultButton)))
        box.setDefaultButton(button);
    QAbstractButton *help = nullptr;
    if (alert.helpUrl.isValid())
        help = box.addButton(QCoreApplication::translate("App", "Help"), QMessageBox::HelpRole);
    // The message box counts the help button among the alert's: an alert with one button of its own would
    // leave Escape without effect.
    const int escape = alert.escapeButton >= 0 ? alert.escapeButton : buttons.size() == 1 ? 0 : -1;
    if (QAbstractButton *button = buttons.value(escape))
        box.setEscapeButton(button);
    QCheckBox *suppression = nullptr;
    if (!alert.suppressionText.isEmpty()) {
        suppression = new QCheckBox(alert.suppressionText);
        box.setCheckBox(suppression);
    }
    // A message box closes on any button; the help button opens its page and the question comes back.
    for (;;) {
        box.exec();
        if (!help || box.clickedButton() != help)
            break;
        openHelp(alert.helpUrl);
    }
    return {int(buttons.indexOf(box.clickedButton())), suppression && suppression->isChecked()};
}

void AlertPresenter::beep()
{
    QApplication::beep();
}

void AlertPresenter::openHelp(const QUrl &url)
{
    openOrTell(url);
}

bool AlertPresenter::openOrTell(const QUrl &url, const QString &named)
{
    if (QDesktopServices::openUrl(url))
        return true;
    Alert alert;
    alert.style = Style::warning;
    if (url.isLocalFile()) {
        const QString path = named.isEmpty() ? url.toLocalFile() : named;
        alert.title = QCoreApplication::translate("App", "\"%1\" could not be opened.").arg(path);
        // The path on a line of its own: wrapped into the sentence, it would be broken after its first "/".
        alert.text = QCoreApplication::translate("App", "No file manager could be started. You can open it by hand:\n%1")
                         .arg(path);
    } else {
        const QString address = url.toString();
        alert.title = QCoreApplication::translate("App", "The page %1 could not be opened.").arg(address);
        alert.text = QCoreApplication::translate("App", "No web browser could be started. You can open the address "
                                                        "by hand: %1")
                         .arg(address);
    }
    alert.buttons = {QCoreApplication::translate("App", "OK")};
    present(alert);
    return false;
}

AlertPresenter::Answer AlertPresenter::present(const Alert &alert, QWidget *parent)
{
    QPointer<QWidget> guardedParent(parent);
    Answer answer;
    runOnMainThreadSync([&] { answer = current().ask(alert, guardedParent.data()); });
    return answer;
}

void AlertPresenter::presentLater(const Alert &alert, QWidget *parent)
{
    QPointer<QWidget> guardedParent(parent);
    g_queuedAlerts.fetch_add(1);
    runOnMainThreadAsync([alert, guardedParent] {
        current().ask(alert, guardedParent.data());
        if (g_queuedAlerts.fetch_sub(1) != 1)
            return;
        std::vector<std::function<void()>> waiting;
        waiting.swap(waitingForQueuedAlerts());
        for (const std::function<void()> &then : waiting)
            then();
    });
}

void AlertPresenter::afterQueuedAlerts(std::function<void()> then)
{
    if (g_queuedAlerts.load() == 0)
        then();
    else
        waitingForQueuedAlerts().push_back(std::move(then));
}

AlertPresenter &AlertPresenter::current()
{
    static AlertPresenter messageBoxes;
    AlertPresenter *presenter = g_current.load();
    return presenter ? *presenter : messageBoxes;
}

void AlertPresenter::setCurrent(AlertPresenter *presenter)
{
    g_current.store(presenter);
}

} // namespace varnelle
