#include "droplet/core/DropletSettingsFile.h"

#include "droplet/core/DropletKeys.h"
#include "platform/plain/SmallFile.h"

namespace varnelle::droplet {

namespace {
std::string quotedPath(const std::string &text)
{
    return "\"" + text + "\"";
}
} // namespace

SettingsFileRead readSettingsFile(const std::string &path)
{
    // A settings file is a few kilobytes; anything far larger is not one of ours. Only a regular file is
    // read: a pipe or a device at the path would block or never end.
    const plain::SmallFile file = plain::readSmallRegularFile(path, plain::maximumSettingsFileSize);
    SettingsFileRead result;
    switch (file.outcome) {
    case plain::SmallFile::Outcome::read: break;
    case plain::SmallFile::Outcome::missing:
        result.error = "The settings file " + quotedPath(path) + " does not exist.";
        return result;
    case plain::SmallFile::Outcome::tooLarge:
        result.error = "The settings file " + quotedPath(path) + " is too large to be a droplet's.";
        return result;
    default:
        result.error = "The settings file " + quotedPath(path) + " cannot be read: " + file.reason;
        return result;
    }
    result.settings = plain::parsePropertyList(file.bytes);
    if (!result.settings.error.empty()) {
        result.error = "The settings file " + quotedPath(path) + " is damaged: " + result.settings.error;
        return result;
    }
    if (!plain::isDictionary(result.settings.node())) {
        result.settings.root.reset();
        result.error = "The settings file " + quotedPath(path) + " holds no dictionary.";
    }
    return result;
}

std::string handOverSettingsSizeProblem(std::optional<std::size_t> storedSize)
{
    // Measured as stored: the hand-over is copied into the main program's settings file.
    if (!storedSize)
        return "its settings hold a value that cannot be stored";
    if (*storedSize > std::size_t(maximumHandOverSettingsSize))
        return "its settings are larger than " + std::to_string(maximumHandOverSettingsSize) + " bytes";
    return {};
}

} // namespace varnelle::droplet
