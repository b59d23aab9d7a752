#pragma once

#include <cstdint>
#include <string>

namespace varnelle::plain {

// A small file read whole, for files whose size the program knows the order of (settings): only a regular
// file is read, and never more than `maximumBytes` — counted while reading through the open descriptor,
// not taken from a size that may change between the check and the read. Paths are native bytes.
struct SmallFile {
    enum class Outcome { read, missing, notRegularFile, unreadable, tooLarge };
    Outcome outcome = Outcome::missing;
    std::string bytes;  // Outcome::read only
    std::string reason; // otherwise: why, in a few words
};
SmallFile readSmallRegularFile(const std::string &path, std::int64_t maximumBytes);

// The descriptor of the regular file at `path`, opened for reading (close-on-exec); -1 with *outcome
// saying why not (and *error the errno, where there is one).
int openRegularFile(const std::string &path, SmallFile::Outcome *outcome, int *error);

// Settings files (a domain, a droplet's settings) are never larger than this.
inline constexpr std::int64_t maximumSettingsFileSize = 16 * 1024 * 1024;

// strerror's text for an errno value.
std::string errnoString(int error);

} // namespace varnelle::plain
