#pragma once

#include <QImage>
#include <QSize>
#include <QString>

class QImageReader;

namespace varnelle {

// Makes the picture of a file's content for the info pane: an image through Qt's image readers, a movie
// through its first video frame (libavformat/libavcodec). Runs on any thread. Whatever the file claims,
// the work is bounded: a picture larger than maximumSourcePixels is refused before anything is
// allocated, decoding memory is capped, and a movie gets at most movieTimeLimitMs and a fixed number of
// packets. A null image means "no content picture" (the caller keeps the icon).
class ThumbnailDecoder {
public:
    // 64 megapixels: every camera picture fits; a header that claims 100,000 × 100,000 does not.
    static constexpr qint64 maximumSourcePixels = 64LL * 1000 * 1000;
    static constexpr int allocationLimitMegabytes = 256;
    static constexpr int movieTimeLimitMs = 5000;
    static constexpr int moviePacketLimit = 600;

    // The picture fitted into maxSize (aspect ratio kept, never enlarged).
    static QImage thumbnail(const QString &path, const QSize &maxSize);
    // Through Qt's image readers; for a format they do not read, the preview embedded in the file.
    static QImage imageThumbnail(const QString &path, const QSize &maxSize);
    static QImage embeddedPreviewThumbnail(const QString &path, const QSize &maxSize);
    static QImage movieThumbnail(const QString &path, const QSize &maxSize);
    // The size a source of sourceSize gets within maxSize.
    static QSize fittedSize(const QSize &sourceSize, const QSize &maxSize);

private:
    // Reads the reader's picture fitted into maxSize, refusing a header that claims too many pixels.
    static QImage readFitted(QImageReader &reader, const QSize &maxSize);
};

} // namespace varnelle
