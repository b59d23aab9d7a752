#pragma once

// The test's own reading of file dates: statx for the modification time, and a small decoder of the Mac
// attributes blob (AppleDouble v2 in user.org.netatalk.Metadata) for the creation date, so that the
// actions are checked against what is on disk, not against the program's own reader.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace varnelle {
struct Date;
}

namespace varnelle::test {

class TempDir;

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

// The whole Mac attributes blob as stored; nullopt when the item has none.
std::optional<QByteArray> rawMacAttributes(const QString &path);
// The bytes of one entry of the blob (9: Finder information, 14: AFP information), found through the
// entry table; nullopt when the blob or the entry is missing.
std::optional<QByteArray> macAttributesEntry(const QString &path, std::uint32_t id);

// Sets the modification time exactly (utimensat), leaving the access time alone.
bool setModificationTime(const QString &path, std::int64_t unixSeconds, std::uint32_t nanoseconds = 0);

// A file `name` in `dir` holding `content`, with a creation date in its Mac attributes when one is given
// and exactly this modification time; a step that fails fails the test.
QString makeDatedFile(const TempDir &dir, const QString &name, std::optional<Date> creation,
                      std::int64_t modificationSeconds, std::uint32_t modificationNanoseconds = 0,
                      const QByteArray &content = {});

} // namespace varnelle::test
