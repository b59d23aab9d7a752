#pragma once

#include "metadata/readers/MetadataReader.h"
#include "platform/Date.h"

#include <QString>

#include <optional>
#include <vector>

namespace varnelle {

// Files what a desktop metadata index would hold about a file, computed on demand from the file system,
// the MIME database, the image reader (exiv2), the media reader (libavformat) and the download origins
// kept in extended attributes: texts, lists of texts, numbers and dates under plain lower-case keys
// ("title", "pixelwidth", "contentcreationdate") and the spotlight source. Attributes no Linux source has
// (date added, download date, named location, layer names, participants, editors, version) are never filed.
class SpotlightHelper : public MetadataReader {
public:
    enum class RoundingPolicy { roundToOneDecimal, dontRound };

    static SpotlightHelper &shared();

    MetadataSource source() const override { return MetadataSource::spotlight; }
    // Every file: the index describes anything that exists.
    bool supports(const QString &) const override { return true; }
    // The embedded capture date (images: the original date in the system's time zone or with its
    // recorded offset; movies: the container's creation time) or the file's creation date; distantPast
    // for a missing file.
    Date getContentCreateDate(const QString &path) const;
    std::optional<QString> getItemCopyright(const QString &path) const;

    // The values for a file in filing order: texts, lists, numbers, dates. Empty for a missing file.
    std::vector<ReaderValue> valuesFor(const QString &path) const override;

    // A number as the index files it.
    static QString numberText(double value, RoundingPolicy policy);
};

} // namespace varnelle
