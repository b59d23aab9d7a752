#pragma once

#include <QString>

#include <functional>
#include <variant>
#include <vector>

namespace varnelle {

class DefaultsStorageAPI;
class DateProviderAPI;

// When an item of a launch list runs.
struct LaunchTrigger {
    struct afterDays { qint64 days; };         // on that day counted from the first launch, once that day
    struct afterLaunches { qint64 launches; }; // when that many launches were counted before this one
    struct untilDefaultsKeyIsSet { QString defaultsKey; }; // once: true is stored under the key first
    struct firstLaunch {};
    struct everyTime {};
    using Value = std::variant<afterDays, afterLaunches, untilDefaultsKeyIsSet, firstLaunch, everyTime>;
};

struct LaunchListItem {
    LaunchTrigger::Value trigger;
    std::function<void()> function;
};

class LaunchManagerAPI {
public:
    virtual ~LaunchManagerAPI() = default;
    virtual void doIt() = 0;
};

// Runs functions at chosen launches, keeping its counters under three settings keys that begin with
// `defaultsKeyRoot`. The first launch time is stored when the manager first meets an empty store, so
// days count from the first launch across runs.
class LaunchManager : public LaunchManagerAPI {
public:
    static inline const QString launchCounterSuffix = QStringLiteral("LaunchCounter");
    static inline const QString firstLaunchSuffix = QStringLiteral("FirstLaunch");
    static inline const QString lastExecutedLaunchDaySuffix = QStringLiteral("LastExecutedLaunchDay");

    // The storage and the date provider must outlive the manager.
    LaunchManager(QString defaultsKeyRoot, std::vector<LaunchListItem> launchList,
                  DefaultsStorageAPI &defaultsStorageAPI, const DateProviderAPI &dateProviderAPI);

    virtual bool isFirstLaunch() const;
    virtual double timeIntervalSinceFirstLaunch() const;
    // Runs the list for this launch, then counts it. Once per launch.
    void doIt() override;

private:
    QString key(const QString &suffix) const { return m_defaultsKeyRoot + suffix; }

    const QString m_defaultsKeyRoot;
    const std::vector<LaunchListItem> m_launchList;
    DefaultsStorageAPI &m_defaults;
    const DateProviderAPI &m_dateProvider;
};

} // namespace varnelle
