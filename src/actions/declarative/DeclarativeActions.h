#pragma once

namespace varnelle {

// Makes the actions of this library available in the action registry (and so in the window's action
// pop-up), each under a name that has no factory yet. Call on the main thread before the first action is
// created; calling again changes nothing.
void registerDeclarativeActions();

} // namespace varnelle
