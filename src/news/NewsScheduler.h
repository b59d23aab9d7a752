#pragma once

#include <functional>

namespace varnelle {

// Runs work on the main thread after a delay; the answer cancels it (harmless once it ran). The news
// windows and the automatic presentation take their delays from one of these, so tests can move time
// on by hand instead of waiting.
using NewsCancel = std::function<void()>;
using NewsScheduler = std::function<NewsCancel(double seconds, std::function<void()> work)>;

// Qt's timers on the main thread.
NewsScheduler mainQueueNewsScheduler();

} // namespace varnelle
