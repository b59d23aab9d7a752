/*
 * Opens FFmpeg's four shared libraries at run time and gives out one table of function pointers
 * for the whole process. The first call of functions() runs load() under a mutex and keeps the
 * outcome, whether table or error text; later calls read it without locking. Sonames set by
 * useSonamesForTesting() count only before that first call, because they are read just once.
 */
#include "metadata/readers/FFmpegLibrary.h"

#include "platform/modules/OwnModule.h"

#include <QByteArray>

#include <atomic>
#include <mutex>

namespace varnelle {

namespace {

// The fields names, functions and problem are written with the mutex held and before tried becomes
// true. Nothing here writes them afterwards, which is what allows functions() to read them without
// the lock and to give out a pointer into this object.
struct SharedFFmpeg {
    std::mutex mutex;
    std::atomic<bool> tried{false};
    std::optional<FFmpegSonames> names;
    std::optional<FFmpegFunctions> functions;
    QString problem;
};

SharedFFmpeg &sharedFFmpeg()
{
    static SharedFFmpeg shared;
    return shared;
}

QString sonameOf(const char *library, int major)
{
    return QStringLiteral("lib%1.so.%2").arg(QLatin1String(library)).arg(major);
}

} // namespace

FFmpegSonames FFmpegSonames::compiledAgainst()
{
    return {sonameOf("avutil", LIBAVUTIL_VERSION_MAJOR), sonameOf("avcodec", LIBAVCODEC_VERSION_MAJOR),
            sonameOf("avformat", LIBAVFORMAT_VERSION_MAJOR), sonameOf("swscale", LIBSWSCALE_VERSION_MAJOR)};
}

std::optional<FFmpegFunctions> FFmpegLibrary::load(const FFmpegSonames &names, QString *problem)
{
    struct Opened {
        const char *library;
        const QString &soname;
        void *handle = nullptr;
    };
    Opened opened[] = {{"avutil", names.avutil}, {"avcodec", names.avcodec}, {"avformat", names.avformat},
                       {"swscale", names.swscale}};
    for (Opened &library : opened) {
        QString why;
        library.handle = openSystemLibrary(library.soname, &why);
        if (!library.handle) {
            *problem = QStringLiteral("FFmpeg's library %1 could not be loaded (%2)").arg(library.soname, why);
            return std::nullopt;
        }
    }
    const auto handleOf = [&](const char *library) -> void * {
        for (const Opened &candidate : opened)
            if (qstrcmp(candidate.library, library) == 0)
                return candidate.handle;
        return nullptr;
    };
    FFmpegFunctions table;
    // Missing functions are collected instead of stopping at the first, so that the message names
    // them all.
    QStringList missing;
#define VARNELLE_FFMPEG_RESOLVE(library, name)                                                             \
    table.name = reinterpret_cast<decltype(table.name)>(ownModuleSymbol(handleOf(#library), #name, {}, nullptr));\
    if (!table.name)                                                                                       \
        missing << QStringLiteral(#name);
    VARNELLE_FFMPEG_FUNCTIONS(VARNELLE_FFMPEG_RESOLVE)
#undef VARNELLE_FFMPEG_RESOLVE
    if (!missing.isEmpty()) {
        *problem = QStringLiteral("FFmpeg's libraries (%1, %2, %3, %4) lack %5")
                       .arg(names.avutil, names.avcodec, names.avformat, names.swscale,
                            missing.join(QStringLiteral(", ")));
        return std::nullopt;
    }
    return table;
}

const FFmpegFunctions *FFmpegLibrary::functions(QString *problem)
{
    SharedFFmpeg &shared = sharedFFmpeg();
    if (!shared.tried.load(std::memory_order_acquire)) {
        const std::lock_guard lock(shared.mutex);
        // Asks again under the lock: a thread that waited here while another one loaded must not
        // load a second time. The mutex already gives the ordering, so a relaxed read is enough.
        if (!shared.tried.load(std::memory_order_relaxed)) {
            shared.functions = load(shared.names.value_or(FFmpegSonames::compiledAgainst()), &shared.problem);
            // The libraries write warnings about damaged files to standard error by default.
            if (shared.functions)
                shared.functions->av_log_set_level(AV_LOG_QUIET);
            // This has to come last. The release pairs with the acquire above, so a thread that
            // sees true also sees the finished table or the error text. A failed load sets it too
            // and is not tried again.
            shared.tried.store(true, std::memory_order_release);
        }
    }
    if (shared.functions)
        return &*shared.functions;
    if (problem)
        *problem = shared.problem;
    return nullptr;
}

bool FFmpegLibrary::loadTried()
{
    return sharedFFmpeg().tried.load(std::memory_order_acquire);
}

bool FFmpegLibrary::useSonamesForTesting(const FFmpegSonames &names)
{
    SharedFFmpeg &shared = sharedFFmpeg();
    const std::lock_guard lock(shared.mutex);
    // Once loading has been tried, new names would have no effect, and the caller is told so.
    if (shared.tried.load(std::memory_order_relaxed))
        return false;
    shared.names = names;
    return true;
}

} // namespace varnelle
