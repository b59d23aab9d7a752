#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

class QIODevice;

namespace varnelle {

// What the media readers know about a movie or sound file, read through libavformat.
struct MediaFacts {
    struct Stream {
        bool isVideo = false;
        bool isAudio = false;
        int width = 0;
        int height = 0;
        qint64 bitRate = 0;
        int bitsPerSample = 0;
        QString codecName;
    };

    QString formatName;                         // the demuxer's name ("mov,mp4,m4a,3gp,3g2,mj2", "mp3", ...)
    QList<QPair<QString, QString>> metadata;   // the container's tags in the demuxer's order and naming
    int id3Version = 0;                         // 2, 3 or 4 when the tags came from an ID3v2 tag; 0 otherwise
    std::optional<double> durationSeconds;
    qint64 bitRate = 0;
    QList<Stream> streams;
};

// Reads a regular file; no value when libavformat does not recognise it as a movie or sound file.
// withStreamDetails also probes the streams for durations and bit rates (decodes a few frames).
// Never writes to standard output or error, never opens another file or URL named inside the file,
// and gives up after a few seconds on a file that keeps the demuxer busy. FFmpeg's libraries are loaded
// at the first call (FFmpegLibrary.h); where they cannot be, no value and *problem names the file and
// the reason (left alone otherwise).
std::optional<MediaFacts> readMediaFacts(const QString &path, bool withStreamDetails, QString *problem = nullptr);
// The same for bytes in memory (the fuzz targets use it); the name only helps to guess the format.
std::optional<MediaFacts> readMediaFacts(const QByteArray &bytes, const QString &fileName, bool withStreamDetails,
                                         QString *problem = nullptr);

} // namespace varnelle
