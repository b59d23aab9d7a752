#pragma once

// What the benchmarks that press Apply in the real window share.

#include "app/ApplicationEntry.h"
#include "app/MainController.h"
#include "core/actions/ActionList.h"
#include "core/actions/BaseAction.h"
#include "core/actions/CompositeAction.h"
#include "core/engine/ProcessingEngine.h"
#include "core/model/FileList.h"
#include "platform/defaults/UserDefaults.h"
#include "shell/controls/AlertPresenter.h"
#include "views/perform/PerformWindow.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>
#include <cstdio>
#include <functional>
#include <vector>

namespace varnelle::bench {

// Any alert would be a question the benchmark did not expect: it answers the first button and counts.
struct CountingAlerts : AlertPresenter {
    Answer ask(const Alert &alert, QWidget *) override
    {
        std::fprintf(stderr, "unexpected alert: %s\n", qPrintable(alert.title));
        ++count;
        return {0, false};
    }
    int count = 0;
};

inline bool spinUntil(const std::function<bool()> &condition, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::usleep(500);
    }
    return true;
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The real window on a folder whose files are the items (subfolders processed, folders left out, the summary
// on), with one action picked and set; Apply is pressed and timed to the summary on screen.
class ApplyBenchWindow {
public:
    // False, after saying why, when the list is not ready or the action is not in this build.
    bool open(const QString &folder, int fileCount, const QString &actionName, const QVariantMap &parameters)
    {
        m_fileCount = fileCount;
        UserDefaults::standard().setValue(
            QStringLiteral("actions"),
            QVariantMap{{QStringLiteral("KOLT global settings"),
                         QVariantMap{{QStringLiteral("processSubfolders"), qint64(1)},
                                     {QStringLiteral("processFolders"), qint64(0)},
                                     {QStringLiteral("showSummary"), qint64(1)}}}});
        m_running = startApplication({folder});
        spinUntil([&] { return m_running->controller && m_running->controller->hasFinishedInitializing(); }, 60000);
        MainController &controller = *m_running->controller;
        const int index = ActionList::sharedActionList().popUpMenuIndexForName(actionName);
        controller.actionPopUpButton()->setCurrentIndex(index);
        emit controller.actionPopUpButton()->activated(index);
        if (!waitUntilIdle()) {
            std::fprintf(stderr, "the list of %d files was not ready\n", fileCount);
            return false;
        }
        const ActionPtr action = controller.compositeAction()->getCurrentAction();
        auto *base = dynamic_cast<BaseAction *>(action.get());
        if (!base || action->actionName() != actionName) {
            std::fprintf(stderr, "the action \"%s\" is not in this build\n", qPrintable(actionName));
            return false;
        }
        for (auto it = parameters.begin(); it != parameters.end(); ++it)
            base->setParameterValue(it.value(), it.key());
        return true;
    }

    // Until every item is listed and Apply is enabled.
    bool waitUntilIdle()
    {
        MainController &controller = *m_running->controller;
        return spinUntil(
            [&] {
                const auto list = ProcessingEngine::shared().currentFileList();
                return list && int(list->files().size()) == m_fileCount && controller.okButton()->isEnabled()
                       && ProcessingEngine::shared().operationQueue().operationCount() == 0;
            },
            300000);
    }

    // Seconds from the press of Apply to the summary on screen (which it then closes).
    double applyToSummary(int round)
    {
        using Clock = std::chrono::steady_clock;
        MainController &controller = *m_running->controller;
        waitUntilIdle();
        Clock::time_point pressed, summary;
        QTimer watcher;
        watcher.setInterval(1);
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            PerformWindow *window = controller.getPerformWindow();
            if (window && window->isVisible() && !window->performViewController()->okButton()->isHidden()) {
                summary = Clock::now();
                watcher.stop();
                window->performViewController()->okButton()->click();
            }
        });
        watcher.start();
        pressed = Clock::now();
        controller.okButton()->click();
        if (controller.lastRunTotals().succeeded != m_fileCount)
            std::fprintf(stderr, "round %d: only %lld of %d files succeeded (failed %lld, skipped %lld, ignored %lld, "
                                 "handled %lld)\n",
                         round, static_cast<long long>(controller.lastRunTotals().succeeded), m_fileCount,
                         static_cast<long long>(controller.lastRunTotals().failed),
                         static_cast<long long>(controller.lastRunTotals().skipped),
                         static_cast<long long>(controller.lastRunTotals().ignored),
                         static_cast<long long>(controller.lastRunTotals().handled));
        return std::chrono::duration<double>(summary - pressed).count();
    }

    void close() { m_running.reset(); }

private:
    std::unique_ptr<RunningApplication> m_running;
    int m_fileCount = 0;
};

} // namespace varnelle::bench
