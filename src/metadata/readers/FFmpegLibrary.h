#pragma once

// FFmpeg's libraries are not linked: they pull in about a hundred further libraries, which would all be
// loaded before the first window shows, though most runs never read a movie. They are opened (dlopen)
// at the first movie or sound file, by the sonames of the headers this program was compiled with, and
// the few functions used are called through the table below. The headers are used for types only.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <QString>
#include <QStringList>

#include <optional>

namespace varnelle {

// Every FFmpeg function the program calls, with the library it lives in.
#define VARNELLE_FFMPEG_FUNCTIONS(F)                                                                       \
    F(avutil, av_log_set_level)                                                                            \
    F(avutil, av_malloc)                                                                                   \
    F(avutil, av_free)                                                                                     \
    F(avutil, av_freep)                                                                                    \
    F(avutil, av_dict_set)                                                                                 \
    F(avutil, av_dict_get)                                                                                 \
    F(avutil, av_dict_free)                                                                                \
    F(avutil, av_frame_alloc)                                                                              \
    F(avutil, av_frame_free)                                                                               \
    F(avcodec, avcodec_get_name)                                                                           \
    F(avcodec, avcodec_alloc_context3)                                                                     \
    F(avcodec, avcodec_free_context)                                                                       \
    F(avcodec, avcodec_parameters_to_context)                                                              \
    F(avcodec, avcodec_open2)                                                                              \
    F(avcodec, avcodec_send_packet)                                                                        \
    F(avcodec, avcodec_receive_frame)                                                                      \
    F(avcodec, av_packet_alloc)                                                                            \
    F(avcodec, av_packet_free)                                                                             \
    F(avcodec, av_packet_unref)                                                                            \
    F(avformat, avio_alloc_context)                                                                        \
    F(avformat, avio_context_free)                                                                         \
    F(avformat, avformat_alloc_context)                                                                    \
    F(avformat, avformat_open_input)                                                                       \
    F(avformat, avformat_find_stream_info)                                                                 \
    F(avformat, avformat_close_input)                                                                      \
    F(avformat, av_find_best_stream)                                                                       \
    F(avformat, av_read_frame)                                                                             \
    F(swscale, sws_getContext)                                                                             \
    F(swscale, sws_scale)                                                                                  \
    F(swscale, sws_freeContext)

struct FFmpegFunctions {
#define VARNELLE_FFMPEG_FIELD(library, name) decltype(&::name) name = nullptr;
    VARNELLE_FFMPEG_FUNCTIONS(VARNELLE_FFMPEG_FIELD)
#undef VARNELLE_FFMPEG_FIELD
};

// The sonames opened, one per library, in the order they are opened.
struct FFmpegSonames {
    QString avutil;
    QString avcodec;
    QString avformat;
    QString swscale;
    // Those of the headers compiled against (libavformat.so.59 and so on on Debian 12).
    static FFmpegSonames compiledAgainst();
};

class FFmpegLibrary {
public:
    // The process's one table, loaded at the first call from any thread and kept until the end; the
    // libraries' own messages are silenced. Null when the libraries cannot be loaded: *problem (when
    // given) then says which library or function failed, the same at every call.
    static const FFmpegFunctions *functions(QString *problem = nullptr);
    // Whether the table was loaded (or loading was tried) in this process.
    static bool loadTried();
    // Opens the named libraries and resolves every function; nullopt with the reason in *problem.
    // Libraries opened stay open.
    static std::optional<FFmpegFunctions> load(const FFmpegSonames &names, QString *problem);
    // Tests only: the libraries functions() is to open, before its first call; false after it.
    static bool useSonamesForTesting(const FFmpegSonames &names);
};

} // namespace varnelle
