#pragma once

#include "metadata/readers/MetadataReader.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace varnelle {

struct ImageFacts;

// Files the image properties of a picture (dimensions, EXIF, IPTC, GPS, TIFF make and model) under the
// imageIO source with the "image_", "exif_", "iptc_", "gps_" and "tiff_" keys. Reads through exiv2 and
// the image headers.
class ImageIOHelper : public MetadataReader {
public:
    // How a property becomes a stored value: dates become dates, everything else text.
    enum class Transformation { date, integer, decimal, string };

    static ImageIOHelper &shared();
    ImageIOHelper();

    // Lower-case file-name extensions the reader accepts.
    const QStringList &supportedFileTypes() const { return m_supportedFileTypes; }

    MetadataSource source() const override { return MetadataSource::imageIO; }
    // By extension, whatever the case.
    bool supports(const QString &path) const override;

    // The values the reader would file for these facts, in the order of its tables.
    static std::vector<ReaderValue> extract(const ImageFacts &facts);
    // The values for a file: nothing for an unsupported extension or an unreadable image.
    std::vector<ReaderValue> valuesFor(const QString &path) const override;

private:
    QStringList m_supportedFileTypes;
};

} // namespace varnelle
