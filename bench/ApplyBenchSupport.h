#pragma once

// What the benchmarks that press Apply in the real window share.

#include "shell/controls/AlertPresenter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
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

} // namespace varnelle::bench
