#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace varnelle {

// Where a metadata value came from. The raw values are stored and compared: keep them.
enum class MetadataSource : std::int64_t {
    none = 0,
    imageIO = 1,
    avKit = 2,
    exifTool = 3,
    spotlight = 4,
    fileSystem = 5,
    preview = 6,
};

inline constexpr std::array<MetadataSource, 7> allMetadataSources = {
    MetadataSource::none,      MetadataSource::imageIO,    MetadataSource::avKit,   MetadataSource::exifTool,
    MetadataSource::spotlight, MetadataSource::fileSystem, MetadataSource::preview,
};

inline std::optional<MetadataSource> metadataSourceFromRaw(std::int64_t raw)
{
    if (raw < 0 || raw > 6)
        return std::nullopt;
    return static_cast<MetadataSource>(raw);
}

// What the metadata layer needs of a scanned item: the path its values are filed under, and a way to
// tell it that a source's data has arrived. The list's node type implements this.
class MetadataNode {
public:
    virtual ~MetadataNode() = default;
    virtual QString absolutePath() const = 0;
    // May be called from any thread; returns at once (observers are told on the main thread).
    virtual void signalDataIsNowReady(MetadataSource source) = 0;
};

} // namespace varnelle
