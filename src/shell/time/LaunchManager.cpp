/*
 * Decides at each launch which functions of a list run, from a launch count and the days since the
 * first launch, both kept in the settings store. The constructor prepares the keys that the other
 * methods read. doIt tests the items in list order, runs the matching ones and writes the new
 * count and day last, so the items see the state the previous launch left.
 */
#include "shell/time/LaunchManager.h"

#include "shell/defaults/DefaultsStorageAPI.h"
#include "shell/time/DateProvider.h"

#include <cmath>

namespace varnelle {

LaunchManager::LaunchManager(QString defaultsKeyRoot, std::vector<LaunchListItem> launchList,
                             DefaultsStorageAPI &defaultsStorageAPI, const DateProviderAPI &dateProviderAPI)
    : m_defaultsKeyRoot(std::move(defaultsKeyRoot)), m_launchList(std::move(launchList)),
      m_defaults(defaultsStorageAPI), m_dateProvider(dateProviderAPI)
{
    m_defaults.registerDefault(qint64(0), key(launchCounterSuffix));
    // With -1 as the last day, an item for day 0 passes the lastDay != day test on the very first
    // launch.
    m_defaults.registerDefault(qint64(-1), key(lastExecutedLaunchDaySuffix));
    // Registered only, the first launch would move to the start of every run and no later day would come.
    if (!m_defaults.defined(key(firstLaunchSuffix)))
        m_defaults.store(m_dateProvider.currentTimeIntervalFromReferenceDate(), key(firstLaunchSuffix));
}

bool LaunchManager::isFirstLaunch() const
{
    return m_defaults.getInteger(key(launchCounterSuffix)) == 0;
}

double LaunchManager::timeIntervalSinceFirstLaunch() const
{
    return m_dateProvider.currentTimeIntervalFromReferenceDate() - m_defaults.getTimeInterval(key(firstLaunchSuffix));
}

void LaunchManager::doIt()
{
    // Rounded down to full days: 90000 seconds are 1.04 days and give day 1.
    const auto day = qint64(std::floor(timeIntervalSinceFirstLaunch() / 60 / 60 / 24));
    const qint64 lastDay = m_defaults.getInteger(key(lastExecutedLaunchDaySuffix));
    for (const LaunchListItem &item : m_launchList) {
        const qint64 counter = m_defaults.getInteger(key(launchCounterSuffix));
        bool runs = false;
        if (const auto *trigger = std::get_if<LaunchTrigger::afterDays>(&item.trigger)) {
            runs = trigger->days == day && lastDay != day;
        } else if (const auto *trigger = std::get_if<LaunchTrigger::afterLaunches>(&item.trigger)) {
            // The counter holds earlier launches only, so a value of 2 matches during the third
            // launch.
            runs = trigger->launches == counter;
        } else if (const auto *trigger = std::get_if<LaunchTrigger::untilDefaultsKeyIsSet>(&item.trigger)) {
            runs = !m_defaults.defined(trigger->defaultsKey);
            if (runs)
                m_defaults.store(true, trigger->defaultsKey);
        } else if (std::holds_alternative<LaunchTrigger::firstLaunch>(item.trigger)) {
            runs = counter == 0;
        } else {
            runs = true;
        }
        if (runs && item.function)
            item.function();
    }
    // Counted after the loop, so isFirstLaunch() still answers true to functions called during a
    // first launch.
    m_defaults.store(m_defaults.getInteger(key(launchCounterSuffix)) + 1, key(launchCounterSuffix));
    m_defaults.store(day, key(lastExecutedLaunchDaySuffix));
}

} // namespace varnelle
