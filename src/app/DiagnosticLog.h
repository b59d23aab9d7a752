#pragma once

namespace varnelle {

class DebugManager;
class UserDefaults;

// Turns the diagnostic log on for the run, as loading the main interface does: registers "loggerIsOn"
// (on unless the user stored false), makes the one DebugManager that keeps the logging switch in step
// with that key for the rest of the run, and gives every log line the system log's prefix (time,
// process name and number). Call once, on the main thread, after the application object exists.
// defaults: the standard user defaults when null.
DebugManager &startDiagnosticLog(UserDefaults *defaults = nullptr);

} // namespace varnelle
