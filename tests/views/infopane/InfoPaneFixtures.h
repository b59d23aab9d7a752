#pragma once

// Small files made by real tools in the test's own folder: a JPEG with EXIF, IPTC and GPS (exiftool), a
// PNG, movies and an MP3 (ffmpeg), a text file, and the traps: a damaged JPEG, an empty file and a PNG
// whose header claims 100,000 × 100,000 pixels.

#include "support/MediaFixtures.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QtEndian>

namespace varnelle::test {

inline QImage testPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(40, 120, 200));
    painter.fillRect(QRect(0, 0, width / 2, height / 2), QColor(230, 180, 40));
    return image;
}

inline QString makeExifJpeg(const TempDir &dir, const QString &name = QStringLiteral("photo.jpg"))
{
    const QString path = dir.filePath(name);
    if (!testPicture(320, 240).save(path, "JPEG"))
        return {};
    const int rc = runProgram(QStringLiteral("exiftool"),
                              {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                               QStringLiteral("-DateTimeOriginal=2021:03:04 05:06:07"),
                               QStringLiteral("-ExifVersion=0232"), QStringLiteral("-IPTC:Keywords=harbour"),
                               QStringLiteral("-IPTC:City=Lisbon"), QStringLiteral("-GPSLatitude=38.7"),
                               QStringLiteral("-GPSLatitudeRef=N"), QStringLiteral("-GPSLongitude=9.1"),
                               QStringLiteral("-GPSLongitudeRef=W"), path});
    return rc == 0 ? path : QString();
}

// A movie of one second from ffmpeg's test pattern, with its creation time; empty when it cannot be made.
inline QString makePatternMovie(const TempDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    return makeMovie(path, QStringLiteral("2020-05-06T07:08:09Z"), QStringLiteral("testsrc=size=320x240:rate=10:duration=1"))
               ? path
               : QString();
}

inline QString makeMp3(const TempDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("song.mp3"));
    const int rc = runProgram(QStringLiteral("ffmpeg"),
                              {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                               QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=duration=1"),
                               QStringLiteral("-metadata"), QStringLiteral("title=Harbour Song"), path});
    return rc == 0 ? path : QString();
}

inline std::uint32_t crc32Of(const QByteArray &bytes)
{
    std::uint32_t crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= std::uint8_t(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A real PNG whose header (with a correct checksum) claims 100,000 × 100,000 pixels.
inline QString makePngBomb(const TempDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("bomb.png"));
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        testPicture(8, 8).save(&buffer, "PNG");
    }
    // Signature (8), IHDR length (4), "IHDR" (4), width, height, ...; the CRC covers type and data (17 bytes).
    qToBigEndian<quint32>(100000, png.data() + 16);
    qToBigEndian<quint32>(100000, png.data() + 20);
    qToBigEndian<quint32>(crc32Of(png.mid(12, 17)), png.data() + 29);
    return writeFile(path, png) ? path : QString();
}

} // namespace varnelle::test
