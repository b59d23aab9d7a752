#pragma once

#include "metadata/readers/MetadataReader.h"

namespace varnelle {

// Files what the file system says about any item under the fileSystem source: "creation_date" (where
// the file system keeps one), "modification_date", the integer "size" and its texts "size_in_bytes",
// "human_readable_size", "size_in_kb" and "size_in_mb" (rounded up).
class FileSystemReader : public MetadataReader {
public:
    static constexpr const char *modificationDateKey = "modification_date";
    static constexpr const char *sizeKey = "size";

    static FileSystemReader &shared();

    MetadataSource source() const override { return MetadataSource::fileSystem; }
    bool supports(const QString &) const override { return true; }
    // Nothing for an item whose attributes cannot be read.
    std::vector<ReaderValue> valuesFor(const QString &path) const override;
    // "modification_date" and "size" alone cost one status call (no extended attributes, no texts).
    std::optional<WrappedMetaDataValue> valueAloneFor(const QString &path, const QString &key) const override;
};

} // namespace varnelle
