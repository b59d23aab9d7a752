// libFuzzer target for the movie and sound reader: any bytes, demuxed by libavformat under the reader's
// demuxer list and deadline, must give facts or nothing, and the facts must map to store values.
#include "metadata/readers/AVKitHelper.h"
#include "metadata/readers/MediaFacts.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // The first byte picks the name the probe sees, so name-guessed formats are reached too.
    static const char *const names[] = {"x.mp4", "x.mov", "x.mp3", "x.wav", "x.aiff", "x.caf", "x.m4a", "x"};
    const char *name = names[size ? data[0] % 8 : 0];
    if (const std::optional<varnelle::MediaFacts> facts = varnelle::readMediaFacts(bytes, QString::fromLatin1(name), size % 2 == 0))
        (void)varnelle::AVKitHelper::shared().extract(*facts);
    return 0;
}
