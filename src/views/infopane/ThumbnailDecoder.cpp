/*
 * Picks a decoder by MIME type: video types go through FFmpeg for the first frame it delivers, the
 * rest through Qt's image readers, with the picture embedded in the file as the fallback. Both
 * ways check the size the file declares, where it gives one, before decoding, and shrink the
 * result with fittedSize(). Failure comes back as a null image. The FFmpeg objects sit in small
 * owner structs, whose destructors release them on the many early returns.
 */
#include "views/infopane/ThumbnailDecoder.h"

#include "metadata/readers/FFmpegLibrary.h"
#include "metadata/readers/ImageFacts.h"
#include "platform/FilePath.h"
#include "platform/Log.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImageReader>
#include <QMimeDatabase>

#include <mutex>

namespace varnelle {

namespace {

// The demuxers a movie picture is taken from; playlists and other formats that open further files are
// not among them.
constexpr const char *movieDemuxers = "mov,mp4,m4a,3gp,3g2,mj2,avi,matroska,webm,mpeg,mpegts,flv,asf";

// FFmpeg polls this during blocking input work, and a nonzero answer makes it give up. The time
// check in the packet loop cannot interrupt a call that is still running.
int pastMovieDeadline(void *opaque)
{
    return static_cast<QElapsedTimer *>(opaque)->hasExpired(ThumbnailDecoder::movieTimeLimitMs) ? 1 : 0;
}

bool sizeIsAcceptable(int width, int height)
{
    // Multiplied in 64 bits because 100,000 × 100,000 would overflow an int. The limit itself
    // passes: 8000 × 8000 is exactly 64,000,000.
    return width > 0 && height > 0 && qint64(width) * qint64(height) <= ThumbnailDecoder::maximumSourcePixels;
}

struct FormatContext {
    const FFmpegFunctions &av;
    AVFormatContext *context = nullptr;
    // A failed open frees the context and nulls the pointer; closing a null context does nothing,
    // so this destructor fits both outcomes.
    ~FormatContext() { av.avformat_close_input(&context); }
};
struct CodecContext {
    const FFmpegFunctions &av;
    AVCodecContext *context = nullptr;
    ~CodecContext() { av.avcodec_free_context(&context); }
};
struct Packet {
    // Has to stay ahead of packet, whose initializer calls through it. The allocation may give
    // null, which movieThumbnail() checks.
    const FFmpegFunctions &av;
    AVPacket *packet = av.av_packet_alloc();
    ~Packet() { av.av_packet_free(&packet); }
};
struct Frame {
    const FFmpegFunctions &av;
    AVFrame *frame = av.av_frame_alloc();
    ~Frame() { av.av_frame_free(&frame); }
};

QImage convertFrame(const FFmpegFunctions &av, const AVFrame *frame, const QSize &maxSize)
{
    // The decoded frame can differ in size from what the container declared, so it is checked on
    // its own.
    if (!sizeIsAcceptable(frame->width, frame->height))
        return {};
    const QSize target = ThumbnailDecoder::fittedSize(QSize(frame->width, frame->height), maxSize);
    if (target.isEmpty())
        return {};
    SwsContext *scaler = av.sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), target.width(),
                                        target.height(), AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler)
        return {};
    QImage image(target, QImage::Format_RGB32);
    // RGB32 is a single packed plane, so only the first pointer and stride are used. The stride
    // comes from the image, since its lines may be longer than their pixels.
    uint8_t *planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    const int rows = av.sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    av.sws_freeContext(scaler);
    return rows > 0 ? image : QImage();
}

} // namespace

QSize ThumbnailDecoder::fittedSize(const QSize &sourceSize, const QSize &maxSize)
{
    if (sourceSize.isEmpty() || maxSize.isEmpty())
        return {};
    if (sourceSize.width() <= maxSize.width() && sourceSize.height() <= maxSize.height())
        return sourceSize;
    // 4000 × 3000 within 100 × 100 becomes 100 × 75. A strip of 10000 × 10 would come out as 100 ×
    // 0, so each side is raised to at least 1.
    return sourceSize.scaled(maxSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QImage ThumbnailDecoder::thumbnail(const QString &path, const QSize &maxSize)
{
    if (maxSize.isEmpty())
        return {};
    static const QMimeDatabase mimeTypes;
    const QMimeType type = mimeTypes.mimeTypeForFile(path);
    if (type.name().startsWith(QLatin1String("video/")))
        return movieThumbnail(path, maxSize);
    // Whatever is not a video is tried as an image, unknown types included.
    return imageThumbnail(path, maxSize);
}

QImage ThumbnailDecoder::imageThumbnail(const QString &path, const QSize &maxSize)
{
    QImageReader reader(path);
    // A JPEG named .png is still read, because the suffix does not decide.
    reader.setDecideFormatFromContent(true);
    if (reader.canRead())
        return readFitted(reader, maxSize);
    // No image reader here for this format (HEIF without its plugin, camera raw): the picture the file
    // carries inside it, when there is one.
    return embeddedPreviewThumbnail(path, maxSize);
}

QImage ThumbnailDecoder::embeddedPreviewThumbnail(const QString &path, const QSize &maxSize)
{
    QByteArray encoded = readEmbeddedPreview(path);
    if (encoded.isEmpty())
        return {};
    // The buffer works on encoded without owning it, so the array has to outlive both buffer and
    // reader; the order of declaration sees to that.
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        return {};
    return readFitted(reader, maxSize);
}

QImage ThumbnailDecoder::readFitted(QImageReader &reader, const QSize &maxSize)
{
    // The limit is a setting of the whole process, not of this reader, so it is set once, before
    // the first read here.
    static std::once_flag limitSet;
    std::call_once(limitSet, [] { QImageReader::setAllocationLimit(allocationLimitMegabytes); });
    reader.setAutoTransform(true);
    // The header's claim is checked before anything is allocated for it.
    const QSize declared = reader.size();
    if (declared.isValid() && !sizeIsAcceptable(declared.width(), declared.height()))
        return {};
    if (declared.isValid()) {
        // size() is the stored size, while read() also applies the turn. For a 100 × 50 box, a
        // 4000 × 3000 picture with a quarter turn is decoded at 50 × 37 and comes out as 37 × 50.
        QSize target = fittedSize(declared, maxSize);
        // A picture turned by its orientation tag is fitted the other way round.
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            target = fittedSize(declared, maxSize.transposed());
        if (target.isEmpty())
            return {};
        reader.setScaledSize(target);
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Catches readers that could not tell the size beforehand or did not deliver the requested
    // one.
    const QSize fitted = fittedSize(image.size(), maxSize);
    if (fitted != image.size())
        image = image.scaled(fitted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage ThumbnailDecoder::movieThumbnail(const QString &path, const QSize &maxSize)
{
    QString problem;
    const FFmpegFunctions *loaded = FFmpegLibrary::functions(&problem);
    if (!loaded) {
        systemLog(QStringLiteral("No picture of \"%1\": %2.").arg(path, problem));
        return {};
    }
    const FFmpegFunctions &av = *loaded;
    FormatContext format{av};
    // Allocated by hand rather than by the open call, so that the deadline callback is in place
    // while the file is being opened.
    format.context = av.avformat_alloc_context();
    if (!format.context)
        return {};
    QElapsedTimer clock;
    clock.start();
    format.context->interrupt_callback.callback = pastMovieDeadline;
    format.context->interrupt_callback.opaque = &clock;
    AVDictionary *options = nullptr;
    av.av_dict_set(&options, "format_whitelist", movieDemuxers, 0);
    // Whatever addresses the movie contains, the demuxer may open local files only.
    av.av_dict_set(&options, "protocol_whitelist", "file", 0);
    av.av_dict_set(&options, "probesize", "5000000", 0);
    // "file:" keeps a name with a colon from being taken for another protocol.
    const QByteArray url = "file:" + nativePath(path);
    const int opened = av.avformat_open_input(&format.context, url.constData(), nullptr, &options);
    // The open call leaves the options it did not use in the dictionary, so it is freed on success
    // and failure alike.
    av.av_dict_free(&options);
    if (opened < 0)
        return {};
    if (av.avformat_find_stream_info(format.context, nullptr) < 0)
        return {};
    const AVCodec *decoder = nullptr;
    const int streamIndex = av.av_find_best_stream(format.context, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (streamIndex < 0 || !decoder)
        return {};
    const AVCodecParameters *parameters = format.context->streams[streamIndex]->codecpar;
    if (!sizeIsAcceptable(parameters->width, parameters->height))
        return {};

    CodecContext codec{av};
    codec.context = av.avcodec_alloc_context3(decoder);
    if (!codec.context || av.avcodec_parameters_to_context(codec.context, parameters) < 0)
        return {};
    // One frame does not need more, and frame threading would make the decoder hold back pictures
    // before giving out the first.
    codec.context->thread_count = 1;
    if (av.avcodec_open2(codec.context, decoder, nullptr) < 0)
        return {};

    Packet packet{av};
    Frame frame{av};
    if (!packet.packet || !frame.frame)
        return {};
    // Packets of other streams count towards the limit too, so a long run of audio cannot stretch
    // the loop.
    for (int read = 0; read < moviePacketLimit && !clock.hasExpired(movieTimeLimitMs); ++read) {
        const bool atEnd = av.av_read_frame(format.context, packet.packet) < 0;
        if (atEnd) {
            av.avcodec_send_packet(codec.context, nullptr); // drain what the decoder holds back
        } else if (packet.packet->stream_index != streamIndex) {
            av.av_packet_unref(packet.packet);
            continue;
        } else {
            // The result is not looked at: a packet the decoder rejects yields no frame below, and
            // the next one is tried.
            av.avcodec_send_packet(codec.context, packet.packet);
            av.av_packet_unref(packet.packet);
        }
        if (av.avcodec_receive_frame(codec.context, frame.frame) == 0)
            return convertFrame(av, frame.frame, maxSize);
        // After draining, the one receive above was the last chance for a frame.
        if (atEnd)
            break;
    }
    return {};
}

} // namespace varnelle
