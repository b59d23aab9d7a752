#include "app/DiagnosticLog.h"

#include "platform/Log.h"
#include "shell/logging/DebugManager.h"

namespace varnelle {

DebugManager &startDiagnosticLog(UserDefaults *defaults)
{
    useSystemLogLinePrefix();
    DebugManager::registerDefaults(defaults);
    // Lives for the whole run: the switch must follow the key until the process ends.
    static DebugManager *manager = nullptr;
    if (!manager) {
        manager = new DebugManager(nullptr, defaults);
        manager->awakeFromNib();
    }
    return *manager;
}

} // namespace varnelle
