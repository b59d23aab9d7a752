#pragma once

namespace varnelle::droplet {

// A droplet is a folder <Name> holding its settings file "Settings.plist" and a launcher <Name>.desktop
// whose command starts the droplet program with the settings file and the files dropped on it. The main
// program writes both; the droplet program reads the settings file; the main program reads the hand-over
// that the droplet program leaves in its settings domain. These keys are the format they share.
inline constexpr const char *settingsFileName = "Settings.plist";
inline constexpr const char *dropletSettingsKey = "Droplet Settings";
inline constexpr const char *defaultLocationKey = "default location";
inline constexpr const char *locationKeyKey = "location key";
inline constexpr const char *temporarySettingsKeyKey = "temporary settings key";
inline constexpr const char *hostApplicationSettingsKey = "Host Application Settings";
inline constexpr const char *compositeActionKey = "composite action";
inline constexpr const char *globalSettingsKey = "global settings";
// The hand-over: the host settings plus these.
inline constexpr const char *settingsPlistPathKey = "settings plist path";
inline constexpr const char *fileListKey = "file list";
// When the hand-over was written: one left behind (the main program was already running, or crashed)
// is recognised as old instead of being run at some later launch.
inline constexpr const char *handOverDateKey = "hand-over date";
// The defaults key of the hand-over and of the main program's path, in the main program's domain.
inline constexpr const char *handOverDefaultsKey = "droplet settings";
inline constexpr const char *locationDefaultsKey = "location";
// The droplet program, built beside the main program.
inline constexpr const char *dropletProgramName = "varnelle-droplet";

// The host settings a hand-over carries are a few kilobytes; more is not a droplet of ours.
inline constexpr long long maximumHandOverSettingsSize = 1024 * 1024;

} // namespace varnelle::droplet
