#pragma once

#include "platform/plain/PlistText.h"

#include <cstddef>
#include <optional>
#include <string>

namespace varnelle::droplet {

// A droplet's settings file as both programs read it: the droplet program before it hands a run over, the
// main program (droplet/DropletSettings.h) before it runs one. Without Qt: the droplet program links none.

// A droplet's settings file read: its dictionary, or a null root with the reason. Only a regular file of
// at most 16 MiB is read.
struct SettingsFileRead {
    plain::ParsedPlist settings;
    std::string error;
};
SettingsFileRead readSettingsFile(const std::string &path);
// Why host settings that take `storedSize` bytes as stored (absent: they cannot be stored) cannot be
// handed over; empty when they can.
std::string handOverSettingsSizeProblem(std::optional<std::size_t> storedSize);

} // namespace varnelle::droplet
