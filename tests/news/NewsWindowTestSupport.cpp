/*
 * Lets window tests drive timers by hand and check that something was painted. Scheduled work
 * becomes an entry shared by the list and its cancel function, and advance() runs what is due.
 */
#include "NewsWindowTestSupport.h"

#include "platform/BuildSettings.h"

#include <QDir>
#include <QImage>
#include <QSet>

namespace varnelle::test {

NewsScheduler ManualScheduler::scheduler()
{
    return [this](double seconds, std::function<void()> work) -> NewsCancel {
        auto entry = std::make_shared<Entry>(Entry{m_now + seconds, seconds, std::move(work)});
        m_entries.push_back(entry);
        return [entry] { entry->done = true; };
    };
}

void ManualScheduler::advance(double seconds)
{
    m_now += seconds;
    // Work may schedule more work and grow the vector, hence the index and the copied pointer. New
    // work counts from the time already moved: after advance(10), a delay of 3 is due at 13.
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const std::shared_ptr<Entry> entry = m_entries[i];
        if (!entry->done && entry->dueAt <= m_now) {
            entry->done = true;
            entry->work();
        }
    }
}

std::vector<double> ManualScheduler::requestedDelays() const
{
    std::vector<double> delays;
    for (const auto &entry : m_entries)
        delays.push_back(entry->delay);
    return delays;
}

int ManualScheduler::pendingCount() const
{
    int count = 0;
    for (const auto &entry : m_entries)
        count += entry->done ? 0 : 1;
    return count;
}

int sampledColourCount(const QPixmap &picture)
{
    // A null picture gives 0.
    QSet<QRgb> colours;
    const QImage image = picture.toImage();
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

} // namespace varnelle::test
