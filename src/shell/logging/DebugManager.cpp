/*
 * Copies the stored logging key into the process-wide switch, at construction and again at each
 * change notice. The shared-instance pointer is separate: awakeFromNib() sets it and the
 * destructor clears it.
 */
#include "shell/logging/DebugManager.h"

#include "platform/Log.h"
#include "platform/defaults/UserDefaults.h"
#include "shell/defaults/StandardUserDefaultsStorage.h"

#include <atomic>

namespace varnelle {

namespace {
std::atomic<DebugManager *> g_sharedDebugManager{nullptr};
}

DebugManager::DebugManager(QObject *parent, UserDefaults *defaults)
    : QObject(parent), m_defaults(defaults ? defaults : &UserDefaults::standard())
{
    // Subscribes before the first read, so that no change can slip in between the two.
    m_observation = m_defaults->observeKey(QString::fromLatin1(kLoggerIsOnKey),
                                           [this](KeyValueObservable *, const QString &) { observeValue(); });
    observeValue();
}

DebugManager::~DebugManager()
{
    DebugManager *self = this;
    // Clears the pointer only if it still holds this object, so destroying an older instance
    // leaves a newer shared one in place.
    g_sharedDebugManager.compare_exchange_strong(self, nullptr);
}

void DebugManager::awakeFromNib()
{
    g_sharedDebugManager.store(this);
}

DebugManager *DebugManager::sharedDebugManager()
{
    return g_sharedDebugManager.load();
}

void DebugManager::setLoggerIsOn(bool on)
{
    ::varnelle::setLoggerIsOn(on);
}

void DebugManager::registerDefaults(UserDefaults *defaults)
{
    (defaults ? *defaults : UserDefaults::standard()).registerDefaults({{QString::fromLatin1(kLoggerIsOnKey), true}});
}

void DebugManager::observeValue()
{
    ::varnelle::setLoggerIsOn(defaultsBoolValue(m_defaults->object(QString::fromLatin1(kLoggerIsOnKey))));
}

} // namespace varnelle
