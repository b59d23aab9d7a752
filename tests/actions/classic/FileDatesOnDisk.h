#pragma once

// The test's own reading of file dates: statx for the modification time, and a small decoder of the Mac
// attributes blob (AppleDouble v2 in user.org.netatalk.Metadata) for the creation date, so that the
// actions are checked against what is on disk, not against the program's own reader.

#include <QString>

#include <cstdint>
#include <optional>

namespace varnelle::test {

struct ModificationTime {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
};

std::optional<ModificationTime> statxModificationTime(const QString &path);

// What the blob says about the creation date.
struct BlobCreationDate {
    bool blobPresent = false;
    bool notSet = false;              // the "not set" marker
    std::int64_t unixSeconds = 0;     // when set
};
BlobCreationDate blobCreationDate(const QString &path);

// Sets the modification time exactly (utimensat), leaving the access time alone.
bool setModificationTime(const QString &path, std::int64_t unixSeconds, std::uint32_t nanoseconds = 0);

} // namespace varnelle::test
