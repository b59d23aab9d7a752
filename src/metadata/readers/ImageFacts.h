#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace varnelle {

// One embedded value of an image, in a form free of the decoding library's types.
struct ImageValue {
    enum class Kind {
        text,    // texts holds one element
        texts,   // a list (an XMP bag or sequence, a repeated IPTC dataset)
        numbers, // numbers holds every component; integral says whether they are whole by type
        data,    // bytes of an undefined or binary value
    };
    Kind kind = Kind::data;
    QStringList texts;
    std::vector<double> numbers;
    bool integral = false;
    QByteArray data;
};

// What the image readers know about one image file: its embedded EXIF, IPTC and XMP values under the
// usual "Exif.Photo.FNumber" / "Iptc.Application2.Keywords" / "Xmp.dc.subject" names, and the facts of
// its header.
struct ImageFacts {
    QHash<QString, ImageValue> values;
    std::optional<int> pixelWidth;
    std::optional<int> pixelHeight;
    std::optional<int> bitsPerComponent;
    std::optional<bool> hasAlpha;
    QString colorModel;     // "RGB", "Gray", "CMYK" or empty
    QString profileName;    // the ICC profile's description
    QString mimeType;
    // Resolution in dots per inch: from EXIF (inch or centimetre units), else from the JFIF density or
    // the PNG pHYs chunk; none where the file only gives an aspect ratio.
    std::optional<double> dotsPerInchWidth;
    std::optional<double> dotsPerInchHeight;

    const ImageValue *value(const char *key) const;
};

// Reads a file; no value when it is no image the readers understand or cannot be read, and for every
// image when the exiv2 module cannot be opened (ImageModule.h; the reason is logged once). Never throws.
std::optional<ImageFacts> readImageFacts(const QString &path);
// The same for bytes in memory (the fuzz targets use it).
std::optional<ImageFacts> readImageFacts(const QByteArray &bytes);

// The largest picture a file carries inside it (an EXIF thumbnail, a camera's preview), as the encoded
// bytes (normally JPEG); empty when there is none. For files whose own picture no decoder here reads
// (HEIF without an image plugin, camera raw). Never throws.
QByteArray readEmbeddedPreview(const QString &path);

// The description text of an ICC profile ("desc" tag, version 2 or 4 form); empty when there is none.
QString iccProfileDescription(const QByteArray &profile);

} // namespace varnelle
