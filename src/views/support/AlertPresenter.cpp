/*
 * Shows an alert as a message box and answers which button was pressed. Callers go through
 * current(), which reads one atomic pointer and falls back to a shared message-box presenter while
 * that pointer is null.
 */
#include "views/support/AlertPresenter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <atomic>

namespace varnelle {

namespace {
std::atomic<AlertPresenter *> g_current{nullptr};
}

int AlertPresenter::show(const Alert &alert, QWidget *parent)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setText(alert.title);
    box.setInformativeText(alert.text);
    QList<QAbstractButton *> buttons;
    const QStringList titles = alert.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : alert.buttons;
    for (int i = 0; i < titles.size(); ++i) {
        QPushButton *button = box.addButton(titles[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        if (i == 0)
            box.setDefaultButton(button);
        buttons << button;
    }
    box.exec();
    // The list keeps the order of the titles, so 0 is the default button; -1 comes back when no
    // listed button was clicked.
    return int(buttons.indexOf(box.clickedButton()));
}

void AlertPresenter::beep()
{
    QApplication::beep();
}

AlertPresenter &AlertPresenter::current()
{
    static AlertPresenter messageBoxes;
    AlertPresenter *presenter = g_current.load();
    return presenter ? *presenter : messageBoxes;
}

// No ownership is taken: the presenter must stay alive for as long as it is current.
void AlertPresenter::setCurrent(AlertPresenter *presenter)
{
    g_current.store(presenter);
}

} // namespace varnelle
