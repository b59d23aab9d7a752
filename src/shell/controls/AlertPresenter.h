#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QWidget;

namespace varnelle {

// Every alert, question and beep of the program goes through here. The application shows message boxes;
// tests put a scripted presenter in place with setCurrent() that records each alert and answers it.
//
// ask() runs on the main thread. present() may be called from any thread: a worker (the processing loop)
// waits while the main thread asks, so its questions and error dialogs are modal over the windows the
// user sees, and the answer is in the worker's hands before it goes on.
class AlertPresenter {
public:
    enum class Style { informational, warning, critical };

    struct Alert {
        QString title;
        QString text;
        QStringList buttons;       // in order; none means one "OK"
        Style style = Style::warning;
        int defaultButton = 0;     // the one Return presses
        int escapeButton = -1;     // the one Escape presses; -1: the only one (help aside), else the
                                   // message box's choice (a lone second button): name it where that
                                   // would be wrong. Escape never presses help.
        QString suppressionText;   // not empty: a check box with this title under the text
        QUrl helpUrl;              // valid: a help button that opens it; the alert stays up
    };

    struct Answer {
        int button = -1;           // index into the buttons; -1 when the alert was closed otherwise
        bool suppressed = false;   // the check box was ticked
    };

    virtual ~AlertPresenter() = default;
    // Main thread: shows the alert modally over the parent (window-modal when there is one).
    virtual Answer ask(const Alert &alert, QWidget *parent);
    virtual void beep();
    // A help page, asked for by an alert's help button.
    virtual void openHelp(const QUrl &url);

    // The button pressed, for alerts that only inform.
    int show(const Alert &alert, QWidget *parent) { return ask(alert, parent).button; }

    // Any thread: asks on the main thread and waits for the answer.
    static Answer present(const Alert &alert, QWidget *parent = nullptr);
    // Any thread: queues the alert for the main thread and returns at once; the answer is not used.
    static void presentLater(const Alert &alert, QWidget *parent = nullptr);
    // Main thread: runs `then` once every alert queued with presentLater() has been answered: at once
    // when none waits. Something about to end the program waits so for the alerts that say why.
    static void afterQueuedAlerts(std::function<void()> then);

    // Main thread: opens a web address in the browser, or a local folder or file in the file manager; when
    // nothing can open it, an alert names it, or `named` when given (the item a folder was opened to
    // show), so that the user can open it by hand. False then.
    static bool openOrTell(const QUrl &url, const QString &named = QString());

    // A title as a button shows it, every "&" in it drawn as written.
    static QString buttonTitle(QString title);
    // Main thread: the window an alert meant for the parent belongs to: the modal dialog the parent shows
    // (a window of its own, up now), else the parent.
    static QWidget *ownerFor(QWidget *parent);

    static AlertPresenter &current();
    // nullptr puts the message-box presenter back.
    static void setCurrent(AlertPresenter *presenter);
};

} // namespace varnelle
