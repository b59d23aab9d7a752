#pragma once

#include "metadata/MetadataSource.h"
#include "metadata/readers/ReaderValue.h"
#include "metadata/store/MetadataStorage.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace varnelle {

// One source that is read on demand: which source it fills, which files it reads, and the values it
// has for one file. Readers keep no state between calls and are used from several threads at once.
class MetadataReader {
public:
    virtual ~MetadataReader() = default;

    virtual MetadataSource source() const = 0;
    // Whether files of this name are read at all (decided from the name, without touching the file).
    virtual bool supports(const QString &path) const = 0;
    // The values for a file in filing order; nothing for a file it does not support or cannot read.
    virtual std::vector<ReaderValue> valuesFor(const QString &path) const = 0;

    // One key's value for a file, for a caller that needs that key alone (a sort), read without the
    // rest of valuesFor's work and equal to what valuesFor gives for it; None when the file has no
    // such value. Nothing when the reader reads no key alone (the default): the caller then fetches
    // every value.
    virtual std::optional<WrappedMetaDataValue> valueAloneFor(const QString &path, const QString &key) const;

    // The values for a file as the store files them (valuesFor, wrapped).
    std::vector<std::pair<QString, WrappedMetaDataValue>> storedValuesFor(const QString &path) const;
    // Files the values for a file under the reader's source, in one batch.
    void retrieveAndStoreAllTagsFor(const QString &path, MetadataStorage &storage) const;
    // The same into the shared store.
    void retrieveAndStoreAllTagsFor(const QString &path) const;
};

} // namespace varnelle
