/*
 * Turns a delay and a piece of work into a single-shot Qt timer, and returns a closure that
 * cancels it.
 */
#include "news/NewsScheduler.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace varnelle {

NewsScheduler mainQueueNewsScheduler()
{
    return [](double seconds, std::function<void()> work) -> NewsCancel {
        auto *timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, work = std::move(work)] {
            timer->deleteLater();
            work();
        });
        timer->start(int(std::max(0.0, seconds) * 1000.0));
        // The timer deletes itself after firing, which clears the guard, so a late cancel touches
        // no freed timer.
        QPointer<QTimer> guard(timer);
        return [guard] {
            if (guard) {
                guard->stop();
                guard->deleteLater();
            }
        };
    };
}

} // namespace varnelle
