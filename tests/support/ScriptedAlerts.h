#pragma once

// An alert presenter for tests: it records every alert it is asked to show (on the main thread, where the
// program shows them) and answers from a script, in order. An alert with no scripted answer left gets the
// fallback answer. Header-only, for test programs that link the shell's widgets library.

#include "platform/queues/Queues.h"
#include "shell/controls/AlertPresenter.h"

#include <QStringList>

#include <deque>
#include <mutex>
#include <vector>

namespace varnelle::test {

class ScriptedAlerts : public AlertPresenter {
public:
    ScriptedAlerts() { AlertPresenter::setCurrent(this); }
    ~ScriptedAlerts() override { AlertPresenter::setCurrent(nullptr); }

    Answer ask(const Alert &alert, QWidget *parent) override
    {
        std::lock_guard lock(m_mutex);
        if (!isMainThread())
            offMainThread = true;
        alerts.push_back(alert);
        parents.push_back(parent);
        if (onAsk)
            onAsk(alert);
        if (script.empty())
            return fallback;
        const Answer answer = script.front();
        script.pop_front();
        return answer;
    }
    void beep() override { ++beeps; }
    void openHelp(const QUrl &url) override { helpOpened << url.toString(); }

    // Queues answers: the button index, and whether the check box is ticked.
    void answer(int button, bool suppressed = false) { script.push_back({button, suppressed}); }

    QStringList titles() const
    {
        std::lock_guard lock(m_mutex);
        QStringList result;
        for (const Alert &alert : alerts)
            result << alert.title;
        return result;
    }
    int count() const
    {
        std::lock_guard lock(m_mutex);
        return int(alerts.size());
    }

    std::vector<Alert> alerts;
    std::vector<QWidget *> parents;
    std::deque<Answer> script;
    Answer fallback{0, false};
    std::function<void(const Alert &)> onAsk;
    QStringList helpOpened;
    int beeps = 0;
    bool offMainThread = false;

private:
    mutable std::recursive_mutex m_mutex;
};

} // namespace varnelle::test
