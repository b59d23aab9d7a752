#pragma once

#include "support/UiTestHelpers.h" // screenshotFolder

#include "news/NewsScheduler.h"

#include <QPixmap>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace varnelle::test {

// A scheduler whose time moves only when the test says so.
class ManualScheduler {
public:
    NewsScheduler scheduler();
    // Moves time on and runs the work that falls due, in order.
    void advance(double seconds);
    // Delays asked for so far, cancelled ones included.
    std::vector<double> requestedDelays() const;
    int pendingCount() const;

private:
    struct Entry {
        double dueAt;
        double delay;
        std::function<void()> work;
        bool done = false;
    };
    double m_now = 0;
    std::vector<std::shared_ptr<Entry>> m_entries;
};

// How many colours a sample of every fourth pixel holds: a drawn window has many, a blank one few.
int sampledColourCount(const QPixmap &picture);

} // namespace varnelle::test
