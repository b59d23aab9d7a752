#pragma once

#include "platform/defaults/KeyValueObservable.h"

#include <QObject>

namespace varnelle {

class UserDefaults;

// The user-defaults key that turns diagnostic lines (ov_log) on and off.
inline constexpr char kLoggerIsOnKey[] = "loggerIsOn";

// Keeps the process-wide logging switch (platform/Log.h) in step with "loggerIsOn": read at
// creation, read again at every change of the key, also a change made by another process while
// the application runs. Until one exists the switch stays off. Notifications, and so the switch's
// changes, come on the main thread.
class DebugManager : public QObject {
    Q_OBJECT
public:
    // defaults: the standard user defaults when null.
    explicit DebugManager(QObject *parent = nullptr, UserDefaults *defaults = nullptr);
    ~DebugManager() override;

    // Publishes this instance as the shared one.
    void awakeFromNib();
    // Null until awakeFromNib().
    static DebugManager *sharedDebugManager();

    // Sets the switch without touching the stored key; the next change of the key wins again.
    void setLoggerIsOn(bool on);

    // The start-up default: logging is on unless the user stored false.
    static void registerDefaults(UserDefaults *defaults = nullptr);

private:
    void observeValue();

    UserDefaults *m_defaults;
    KeyValueObservation m_observation;
};

} // namespace varnelle
