/*
 * Writes libplist trees as XML and reads single values out of them, with dates held as string
 * nodes that begin with a marker. On the way out, the library's XML passes through two text
 * rewrites: marked strings become date elements, then carriage returns become references. On the
 * way in, textValue and valueAsText tell a date from a text by the same marker, so a caller must
 * pass the one the tree was built with.
 */
#include "platform/plain/PlistText.h"

#include <charconv>
#include <cstdio>
#include <random>
#include <utility>

#include <sys/random.h>

namespace varnelle::plain {

namespace {

// Turns the <string>marker…</string> elements the writer made for dates back into <date> elements.
std::string withMarkedTextsAsDates(std::string_view xml, std::string_view marker)
{
    // The start tag is part of the search, so a marker in the middle of a text, or in a dictionary
    // key, is left alone.
    const std::string opening = "<string>" + std::string(marker);
    constexpr std::string_view closing = "</string>";
    std::string result;
    result.reserve(xml.size());
    // Everything before `copied` is already in the result. The search resumes there, and the rest
    // is appended after the loop, unchanged when a closing tag is not found.
    std::size_t copied = 0;
    std::size_t at = 0;
    while ((at = xml.find(opening, copied)) != std::string_view::npos) {
        const std::size_t textStart = at + opening.size();
        const std::size_t textEnd = xml.find(closing, textStart);
        if (textEnd == std::string_view::npos)
            break;
        result += xml.substr(copied, at - copied);
        result += "<date>";
        result += xml.substr(textStart, textEnd - textStart);
        result += "</date>";
        copied = textEnd + closing.size();
    }
    result += xml.substr(copied);
    return result;
}

// The writer leaves a carriage return in a text as it is, which XML reads as a line feed.
std::string withCarriageReturnsAsReferences(std::string xml)
{
    if (xml.find('\r') == std::string::npos)
        return xml;
    std::string result;
    // A reference is four characters longer than the one it replaces, so 64 spare bytes take 16 of
    // them before the string must grow.
    result.reserve(xml.size() + 64);
    for (const char c : xml) {
        if (c == '\r')
            result += "&#13;";
        else
            result += c;
    }
    return result;
}

// The view points into the node's own buffer: it must not outlive the node or a change of its
// text.
std::string_view stringOf(plist_t node)
{
    uint64_t length = 0;
    const char *text = plist_get_string_ptr(node, &length);
    return text ? std::string_view(text, std::size_t(length)) : std::string_view();
}

} // namespace

std::string newDateMarker()
{
    uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, 0) != ssize_t(sizeof bits))
        bits = std::random_device{}() * 0x9E3779B97F4A7C15ull;
    // Four letters, sixteen zero-padded hexadecimal digits and the terminator make 21.
    char text[21];
    std::snprintf(text, sizeof text, "Date%016llx", static_cast<unsigned long long>(bits));
    return text;
}

bool isValidDay(int year, int month, int day)
{
    // The month must be in range before it indexes the table below.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2000 is a leap year and 1900 is not: both divide by 100, but only 2000 by 400.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= lengths[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::string dateText(const DateParts &date)
{
    char text[32];
    // Padding gives fixed widths, as in 2024-03-05T07:08:09Z. The fields are written without a
    // check of their ranges.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", date.year, date.month, date.day, date.hour,
                  date.minute, date.second);
    return text;
}

std::string xmlWithDates(plist_t node, std::string_view dateMarker)
{
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    if (!xml)
        return {};
    // The rewrite builds its own string, so the library's buffer can be freed right after it.
    std::string marked = withMarkedTextsAsDates(std::string_view(xml, length), dateMarker);
    plist_to_xml_free(xml);
    return withCarriageReturnsAsReferences(std::move(marked));
}

bool isDictionary(plist_t node)
{
    return node && plist_get_node_type(node) == PLIST_DICT;
}

plist_t dictionaryItem(plist_t dictionary, const char *key)
{
    // A null or non-dictionary argument gives null, so lookups can be nested without checking each
    // step.
    return isDictionary(dictionary) ? plist_dict_get_item(dictionary, key) : nullptr;
}

std::optional<std::string> textValue(plist_t node, std::string_view dateMarker)
{
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    const std::string_view text = stringOf(node);
    if (text.starts_with(dateMarker))
        return std::nullopt;
    return std::string(text);
}

std::optional<bool> booleanValue(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_BOOLEAN)
        return std::nullopt;
    uint8_t value = 0;
    plist_get_bool_val(node, &value);
    return value != 0;
}

std::string valueAsText(plist_t node, std::string_view dateMarker)
{
    if (!node)
        return {};
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
        const std::string_view text = stringOf(node);
        if (!text.starts_with(dateMarker))
            return std::string(text);
        // A date reads as its ISO text with milliseconds.
        std::string iso(text.substr(dateMarker.size()));
        // The fraction goes before the final Z: 2024-03-05T07:08:09Z becomes
        // 2024-03-05T07:08:09.000Z. This needs a marked text that has its date after the marker.
        iso.insert(iso.size() - 1, ".000");
        return iso;
    }
    case PLIST_BOOLEAN:
        // The case has already settled the type, so the optional holds a value here.
        return *booleanValue(node) ? "true" : "false";
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // The library keeps negative integers as their two's-complement bits.
        return std::to_string(static_cast<int64_t>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        char text[64];
        // Gives the shortest digits that read back as the same double, with a point whatever the
        // locale. No terminator is written, hence the end pointer.
        const auto end = std::to_chars(text, text + sizeof text, value).ptr;
        return std::string(text, end);
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char *bytes = plist_get_data_ptr(node, &length);
        // Built with the length because data may contain zero bytes.
        return bytes ? std::string(bytes, std::size_t(length)) : std::string();
    }
    default:
        return {};
    }
}

} // namespace varnelle::plain
