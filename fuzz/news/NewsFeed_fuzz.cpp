// libFuzzer target for the news feed reader: any bytes either fail with a reason or give a feed that,
// written again, reads back equal and writes the same bytes. The same bytes taken as one text exercise
// the version and day parsers, whose text forms must read back to the same values, and the measure of a
// news page, which must answer in one pass whatever the markup.
#include "news/FeedValueTypes.h"
#include "news/JsonNewsFeed.h"
#include "news/JsonNode.h"
#include "news/NewsPageView.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    varnelle::FeedDecodingError error;
    const std::optional<varnelle::JsonNewsFeed> feed = varnelle::JsonNewsFeed::decode(bytes, &error);
    if (!feed) {
        if (error.debugDescription.isEmpty())
            __builtin_trap(); // a failure always says why
    } else {
        const QByteArray encoded = feed->encode();
        const std::optional<varnelle::JsonNewsFeed> again = varnelle::JsonNewsFeed::decode(encoded);
        if (!again || *again != *feed || again->encode() != encoded)
            __builtin_trap();
        for (const varnelle::JsonNewsItem &item : feed->items)
            (void)item.display.effectivePriority(QStringLiteral("org.example.Varnelle"));
    }

    if (const std::optional<varnelle::JsonNode> node = varnelle::parseJson(bytes)) {
        // Written text is JSON again.
        if (!varnelle::parseJson(varnelle::serializeJson(*node)))
            __builtin_trap();
    }

    const QString text = QString::fromUtf8(bytes);
    (void)varnelle::NewsPageView::refusalOf(text);
    if (const auto version = varnelle::JsonAppVersion::fromString(text)) {
        if (varnelle::JsonAppVersion::fromString(version->description()) != version)
            __builtin_trap();
    }
    if (const auto system = varnelle::JsonMacOSVersionString::fromString(text)) {
        if (varnelle::JsonMacOSVersionString::fromString(system->description()) != system)
            __builtin_trap();
    }
    if (const auto day = varnelle::JsonDateOnly::fromString(text)) {
        if (varnelle::JsonDateOnly::fromString(day->description()) != day)
            __builtin_trap();
    }
    return 0;
}
