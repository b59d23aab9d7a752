#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace varnelle {

// Shows alerts and beeps. The application uses message boxes; tests put a scripted presenter in place
// with setCurrent() to see what would have been shown.
class AlertPresenter {
public:
    struct Alert {
        QString title;
        QString text;
        QStringList buttons; // first is the default
    };

    virtual ~AlertPresenter() = default;
    // Shows the alert modally over the parent; answers the index of the button pressed.
    virtual int show(const Alert &alert, QWidget *parent);
    virtual void beep();

    static AlertPresenter &current();
    // nullptr puts the message-box presenter back.
    static void setCurrent(AlertPresenter *presenter);
};

} // namespace varnelle
