#pragma once

#include <QByteArray>

#include <optional>

namespace varnelle {

// The parts of a HEIF/AVIF file (ISO base media boxes) the image readers need: the primary image's
// size, its Exif block (TIFF header onwards), its XMP packet and its ICC profile. Every offset and
// length is checked against the data; a malformed file gives no value.
struct HeifContents {
    std::optional<int> width;
    std::optional<int> height;
    QByteArray exif;
    QByteArray xmp;
    QByteArray iccProfile;
};

// True when the bytes begin with an "ftyp" box of a still-image HEIF or AVIF brand.
bool looksLikeHeif(const QByteArray &head);
std::optional<HeifContents> parseHeif(const QByteArray &file);

} // namespace varnelle
