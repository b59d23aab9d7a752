/*
 * Opens a movie or sound container through libavformat and copies its tags, duration, bit rates
 * and streams into a MediaFacts. Both readMediaFacts overloads turn their input into an open
 * QIODevice and hand it to readFromDevice, which gives libavformat that device through the
 * readPacket and seekDevice callbacks. FFmpeg is called through the function table that
 * FFmpegLibrary returns. The device and the deadline clock are lent to the library as plain
 * pointers, so they must outlive the format context.
 */
#include "metadata/readers/MediaFacts.h"

#include "metadata/readers/FFmpegLibrary.h"
#include "platform/FilePath.h"
#include "platform/Utf8Text.h"
#include "platform/files/ReadableFile.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>

namespace varnelle {

namespace {

// Only these demuxers may read a file: movie and sound containers. Playlists and other demuxers that
// open further files or URLs named inside a file are never used.
const char *const allowedDemuxers =
    "mov,mp4,m4a,3gp,3g2,mj2,mp3,wav,aiff,caf,amr,au,ac3,eac3,w64,aac,flac,ogg,matroska,webm,avi,mpeg,mpegts";

// A file that keeps the demuxer busy longer than this is given up.
constexpr qint64 deadlineMilliseconds = 10000;
constexpr int ioBufferSize = 64 * 1024;

// QIODevice::read gives 0 at the end and -1 on an error. Both become AVERROR_EOF, because
// libavformat does not accept 0 as an end mark.
int readPacket(void *opaque, uint8_t *buffer, int size)
{
    auto *device = static_cast<QIODevice *>(opaque);
    const qint64 count = device->read(reinterpret_cast<char *>(buffer), size);
    if (count <= 0)
        return AVERROR_EOF;
    return int(count);
}

// Returns the new position, or -1 when the move is refused. On a device of 1000 bytes, SEEK_END
// with -128 lands at 872. AVSEEK_SIZE asks for the size and moves nothing.
int64_t seekDevice(void *opaque, int64_t offset, int whence)
{
    auto *device = static_cast<QIODevice *>(opaque);
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return device->size();
    case SEEK_SET:
        break;
    case SEEK_CUR:
        offset += device->pos();
        break;
    case SEEK_END:
        offset += device->size();
        break;
    default:
        return -1;
    }
    // Past the end is refused here: a QBuffer would also print a warning for it.
    if (offset < 0 || offset > device->size() || !device->seek(offset))
        return -1;
    return offset;
}

// Installed as io_open, which libavformat calls when a demuxer wants a further resource.
int refuseNestedOpen(AVFormatContext *, AVIOContext **, const char *, int, AVDictionary **)
{
    return AVERROR(EPERM);
}

// A non-zero answer makes libavformat abandon its work. One clock covers opening and stream
// probing together.
int pastDeadline(void *opaque)
{
    return static_cast<QElapsedTimer *>(opaque)->hasExpired(deadlineMilliseconds) ? 1 : 0;
}

// An ID3v2 tag starts with "ID3" and its major version, so a fourth byte of 3 gives 3. The device
// is rewound because the demuxer must start at the first byte.
int id3VersionOf(QIODevice &device)
{
    device.seek(0);
    const QByteArray head = device.read(4);
    device.seek(0);
    if (head.size() == 4 && head.startsWith("ID3") && quint8(head[3]) >= 2 && quint8(head[3]) <= 4)
        return quint8(head[3]);
    return 0;
}

std::optional<MediaFacts> readFromDevice(QIODevice &device, const QString &fileName, bool withStreamDetails,
                                         const QString &shownName, QString *problem)
{
    if (device.size() <= 0)
        return std::nullopt;
    QString unavailable;
    const FFmpegFunctions *av = FFmpegLibrary::functions(&unavailable);
    // Only an unavailable library is reported through problem; the other failures return no value
    // silently.
    if (!av) {
        if (problem)
            *problem = QStringLiteral("\"%1\" cannot be read as a movie or sound file: %2.").arg(shownName, unavailable);
        return std::nullopt;
    }
    const int id3Version = id3VersionOf(device);

    auto *ioBuffer = static_cast<unsigned char *>(av->av_malloc(ioBufferSize));
    if (!ioBuffer)
        return std::nullopt;
    // From here on the buffer is reached through io->buffer, since libavformat may replace the one
    // it was given.
    AVIOContext *io = av->avio_alloc_context(ioBuffer, ioBufferSize, 0, &device, readPacket, nullptr, seekDevice);
    if (!io) {
        av->av_free(ioBuffer);
        return std::nullopt;
    }
    AVFormatContext *context = av->avformat_alloc_context();
    if (!context) {
        av->av_freep(&io->buffer);
        av->avio_context_free(&io);
        return std::nullopt;
    }
    QElapsedTimer clock;
    clock.start();
    context->pb = io;
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    context->io_open = refuseNestedOpen;
    context->interrupt_callback.callback = pastDeadline;
    context->interrupt_callback.opaque = &clock;

    AVDictionary *options = nullptr;
    av->av_dict_set(&options, "format_whitelist", allowedDemuxers, 0);
    av->av_dict_set(&options, "protocol_whitelist", "none", 0);
    // probesize counts bytes and analyzeduration microseconds, so about 5 MB and 5 seconds of
    // media.
    av->av_dict_set(&options, "probesize", "5000000", 0);
    av->av_dict_set(&options, "analyzeduration", "5000000", 0);
    // The name helps the probe guess formats without a signature; it is never opened.
    const QByteArray name = nativePath(fileName);
    const int opened = av->avformat_open_input(&context, name.constData(), nullptr, &options);
    // Options left unused stay in the dictionary, so it is freed on success and failure alike.
    av->av_dict_free(&options);
    if (opened < 0) {
        // avformat_open_input frees the context on failure; the custom I/O stays ours.
        av->av_freep(&io->buffer);
        av->avio_context_free(&io);
        return std::nullopt;
    }

    // The result is ignored: when probing fails, what the header gave is still reported.
    if (withStreamDetails)
        av->avformat_find_stream_info(context, nullptr);

    MediaFacts facts;
    facts.formatName = QString::fromUtf8(context->iformat ? context->iformat->name : "");
    const bool mp3 = facts.formatName == u"mp3";
    facts.id3Version = (mp3 || id3Version) ? id3Version : 0;
    const AVDictionaryEntry *entry = nullptr;
    while ((entry = av->av_dict_get(context->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)))
        facts.metadata.append({textFromUtf8(entry->key), textFromUtf8(entry->value)});
    // Durations count in millionths of a second: 12500000 becomes 12.5.
    if (context->duration != AV_NOPTS_VALUE && context->duration > 0)
        facts.durationSeconds = double(context->duration) / AV_TIME_BASE;
    facts.bitRate = context->bit_rate > 0 ? context->bit_rate : 0;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream *stream = context->streams[i];
        const AVCodecParameters *parameters = stream->codecpar;
        if (!parameters)
            continue;
        MediaFacts::Stream s;
        // Cover art arrives as a video stream marked as an attached picture; without this test a
        // song with a cover would count as a movie.
        s.isVideo = parameters->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC);
        s.isAudio = parameters->codec_type == AVMEDIA_TYPE_AUDIO;
        if (!s.isVideo && !s.isAudio)
            continue;
        s.width = parameters->width;
        s.height = parameters->height;
        s.bitRate = parameters->bit_rate;
        // The raw depth is 0 when unknown; the coded depth then takes its place.
        s.bitsPerSample = parameters->bits_per_raw_sample > 0 ? parameters->bits_per_raw_sample
                                                              : parameters->bits_per_coded_sample;
        if (parameters->codec_id != AV_CODEC_ID_NONE)
            s.codecName = QString::fromUtf8(av->avcodec_get_name(parameters->codec_id));
        facts.streams.append(s);
    }
    // The context is closed first because it still refers to io, then the buffer is freed, then io
    // itself.
    av->avformat_close_input(&context);
    av->av_freep(&io->buffer);
    av->avio_context_free(&io);
    return facts;
}

} // namespace

std::optional<MediaFacts> readMediaFacts(const QString &path, bool withStreamDetails, QString *problem)
{
    // Only regular files: a pipe or device would wait for data that may never come.
    QFile file;
    if (!openRegularFileForReading(file, path))
        return std::nullopt;
    // Without a slash lastIndexOf gives -1 and the whole path serves as the name.
    return readFromDevice(file, path.mid(path.lastIndexOf(u'/') + 1), withStreamDetails, path, problem);
}

std::optional<MediaFacts> readMediaFacts(const QByteArray &bytes, const QString &fileName, bool withStreamDetails,
                                         QString *problem)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    return readFromDevice(buffer, fileName, withStreamDetails, fileName, problem);
}

} // namespace varnelle
