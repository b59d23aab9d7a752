// The application's tests start its engine, info pane and extraction: their threads are stopped at the
// end of the run the way the program stops them, not left running while the statics go.
#include "app/ApplicationEntry.h"
#include "support/TestSupport.h"

namespace {
[[maybe_unused]] const bool g_appEndOfRunRegistered = varnelle::test::registerEndOfRun(&varnelle::shutDownBackgroundWork);
} // namespace
