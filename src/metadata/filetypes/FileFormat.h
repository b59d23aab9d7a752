#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <span>

namespace varnelle {

// Whether the embedded-date writer takes a file for a photo (dates in EXIF) or a movie (dates in QuickTime
// and XMP). The writer decides by content (resources/scripts/WriterSupport.pm, isMovie): a movie is what
// ExifTool gives a "video/" or "audio/" type; everything else, documents too, is written like a photo.
// FileFormat_test checks the row of every media fixture against the writer's answer.
enum class FormatKind { photo, movie };

// The readers that take a format (MetadataReader's `supports` and the extraction script's list).
enum FormatReader : unsigned {
    imageReader = 1u << 0,      // ImageIOHelper (exiv2 and the image headers)
    movieReader = 1u << 1,      // AVKitHelper (libavformat)
    extractionReader = 1u << 2, // ExifToolHelper (extract.pl); the embedded dates are read from it
};

// What the program does with a format's embedded metadata.
enum FormatUse : unsigned {
    photoDatesReadOnly = 1u << 0, // EXIF dates shown and used as a source, never written
    movieDatesReadOnly = 1u << 1, // movie dates shown and used as a source, never written
    exifWritten = 1u << 2,        // EXIF dates and tags written
    quickTimeWritten = 1u << 3,   // the movie destination modes: QuickTime and XMP dates written
    movieTagsWritten = 1u << 4,   // tags written into a QuickTime file
    stripped = 1u << 5,           // every piece of metadata can be removed
};

// One file-name extension and everything the program knows about it. Every list of extensions
// (FileExtensionHelper, the readers, the extraction) is built from these rows: a new format is a row.
struct FileFormat {
    const char *extension; // lower case, without the dot
    FormatKind kind;
    unsigned readers; // FormatReader bits
    unsigned uses;    // FormatUse bits

    bool readBy(FormatReader reader) const { return (readers & reader) != 0; }
    bool has(FormatUse use) const { return (uses & use) != 0; }
    bool isWritten() const { return (uses & (exifWritten | quickTimeWritten | movieTagsWritten | stripped)) != 0; }
};

// The table, sorted by extension.
std::span<const FileFormat> fileFormats();
// The row of an extension (any case, without the dot); null for an extension the program does not know.
const FileFormat *fileFormat(const QString &extension);
// The row of a path's extension (the text after the last "." of its last component); null when none.
const FileFormat *fileFormatOfPath(const QString &path);
// The lower-case extensions of the rows that `test` accepts, in table order.
QStringList fileFormatExtensions(const std::function<bool(const FileFormat &)> &test);

} // namespace varnelle
