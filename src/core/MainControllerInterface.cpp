/*
 * Holds the one controller pointer the core asks for, atomically and without owning it; it is null
 * until set.
 */
#include "core/MainControllerInterface.h"

#include <atomic>

namespace varnelle {

namespace {
std::atomic<MainControllerInterface *> g_sharedInstance{nullptr};
}

MainControllerInterface *MainControllerInterface::sharedInstance()
{
    return g_sharedInstance.load();
}

void MainControllerInterface::setSharedInstance(MainControllerInterface *controller)
{
    g_sharedInstance.store(controller);
}

} // namespace varnelle
