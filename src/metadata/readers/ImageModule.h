#pragma once

#include <QByteArray>

// The exiv2 side of the image readers. exiv2 (and the expat it needs) is large and slow to load, and most runs
// of the programs never read an image (a droplet setting modification dates), so it lives in a module of its
// own, readers/exiv2/Exiv2Module.cpp built as "varnelle-exiv2.so", opened by ImageFacts.cpp at the first
// image read (platform/modules/OwnModule.h). The module links Qt Core and exiv2 only; file checks, HEIF
// boxes and header facts stay in the program. Every function catches exiv2's exceptions itself.
namespace varnelle {

// Declared only: ImageFacts.cpp, which fills the facts, opens the module through this table.
struct ImageFacts;

inline constexpr const char *imageModuleName = "varnelle-exiv2";
inline constexpr const char *imageModuleEntry = "varnelle_image_module";
// Raised whenever the table or ImageFacts changes, so that a stale module is refused, not called.
inline constexpr int imageModuleInterface = 1;

struct ImageModuleFunctions {
    int interface;
    // A picture file by its native path (exiv2 opens it by name): the EXIF, IPTC and XMP values, pixel size,
    // MIME type, and the ICC profile exiv2 found (empty when none). False when exiv2 reads no picture there.
    bool (*readFile)(const QByteArray &nativePath, ImageFacts &facts, QByteArray &iccProfile);
    // The same for the bytes of a file.
    bool (*readBytes)(const QByteArray &bytes, ImageFacts &facts, QByteArray &iccProfile);
    // A bare EXIF block (TIFF header first) or XMP packet, as HEIF files carry them; their values are
    // added to `facts`. False when exiv2 failed on damaged data; XMP that does not parse adds nothing.
    bool (*decodeExif)(const QByteArray &exif, ImageFacts &facts);
    bool (*decodeXmp)(const QByteArray &xmp, ImageFacts &facts);
    // The largest preview a picture file carries, encoded; and the thumbnail of a bare EXIF block. Empty
    // when there is none. Neither returns more than `maximumBytes`.
    QByteArray (*largestPreview)(const QByteArray &nativePath, qint64 maximumBytes);
    QByteArray (*exifThumbnail)(const QByteArray &exif, qint64 maximumBytes);
};

} // namespace varnelle

extern "C" {
using VarnelleImageModuleEntry = const varnelle::ImageModuleFunctions *(*)();
}
